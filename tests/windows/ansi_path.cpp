// qxid_ansi_path: paths with bytes beyond ASCII in the ANSI code page. The
// host makes the files itself with the ANSI file calls, a directory and a
// file named with accented letters beside an ASCII-named twin holding the
// same bytes, and every answer, by path and through a host stream, must be
// the twin's.
//
//   qxid_ansi_path DIRECTORY
#include <windows.h>

#include <string>

#include "module.h"
#include "report.h"

namespace {

using namespace qxtest;

// Rich text: recognised from its first bytes, so that a failed open cannot
// pass for the twin's answer.
constexpr char kContent[] = "{\\rtf1\\ansi\\deff0 {\\fonttbl}}\r\n";

bool writeFile(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, kContent, sizeof kContent - 1, &written, nullptr) && written == sizeof kContent - 1;
  return CloseHandle(file) && ok;
}

}  // namespace

int main(int argc, char** argv) {
  Report report;
  if (argc != 2) {
    report.fail("usage: qxid_ansi_path DIRECTORY");
    return 2;
  }
  // The names below are code page 1252: e9 is e acute, fc u diaeresis.
  if (GetACP() != 1252) {
    report.fail("the ANSI code page is %u, not 1252", GetACP());
    return 1;
  }
  const std::string base = argv[1];
  const std::string accented = base + "\\r\xe9sum\xe9s";
  CreateDirectoryA(base.c_str(), nullptr);
  CreateDirectoryA(accented.c_str(), nullptr);
  const std::string twin = base + "\\cafe.rtf";
  const std::string paths[] = {base + "\\caf\xe9.rtf", accented + "\\\xfc" "ber.rtf"};
  if (!writeFile(twin)) {
    report.fail("cannot write %s (error %lu)", twin.c_str(), GetLastError());
    return 1;
  }

  const Module module;
  if (!module.usable()) {
    report.fail("cannot load qxid.dll or it lacks an export (error %lu)", GetLastError());
    return 2;
  }
  const Answer expected = identify(module, twin.c_str());
  if (expected.result != QXID_RECOGNISED) {
    report.fail("the ASCII-named twin answered %s", expected.text().c_str());
    return 1;
  }
  for (const std::string& path : paths) {
    if (!writeFile(path)) {
      report.fail("cannot write %s (error %lu)", path.c_str(), GetLastError());
      continue;
    }
    for (const bool useStream : {false, true}) {
      const Answer answer = identify(module, path.c_str(), useStream);
      if (answer != expected) {
        report.fail("%s%s answered %s, its ASCII-named twin %s", path.c_str(), useStream ? " (host stream)" : "",
                    answer.text().c_str(), expected.text().c_str());
      }
    }
  }
  return report.finish("paths beyond ASCII in code page %u answered as their twin", GetACP());
}
