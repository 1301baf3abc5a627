// How the test hosts report to CTest: one "FAIL: " line per fault, and a
// closing "PASS: " line only when there was none. Output is unbuffered so
// that a crash under the emulator still shows every line before it.
#pragma once

#include <cstdarg>
#include <cstdio>

namespace qxtest {

class Report {
 public:
  Report() { std::setvbuf(stdout, nullptr, _IONBF, 0); }

  __attribute__((format(__MINGW_PRINTF_FORMAT, 2, 3))) void fail(const char* format, ...) {
    ++failures_;
    std::va_list arguments;
    va_start(arguments, format);
    std::fputs("FAIL: ", stdout);
    std::vprintf(format, arguments);
    std::fputs("\n", stdout);
    va_end(arguments);
  }

  __attribute__((format(__MINGW_PRINTF_FORMAT, 2, 3))) void note(const char* format, ...) const {
    std::va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    std::fputs("\n", stdout);
    va_end(arguments);
  }

  int failures() const { return failures_; }

  // The program's exit status; prints the closing line when all held.
  __attribute__((format(__MINGW_PRINTF_FORMAT, 2, 3))) int finish(const char* format, ...) const {
    if (failures_ != 0) return 1;
    std::va_list arguments;
    va_start(arguments, format);
    std::fputs("PASS: ", stdout);
    std::vprintf(format, arguments);
    std::fputs("\n", stdout);
    va_end(arguments);
    return 0;
  }

 private:
  int failures_ = 0;
};

}  // namespace qxtest
