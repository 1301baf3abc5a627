#include "idfilcor/html.h"

#include <string_view>

#include "idfilcor/explain.h"

namespace qx {
namespace {

// In the order they are tried at each position; each compared over its own
// length, without terminator.
constexpr std::string_view kTagWords[] = {"HTML", "/TITLE", "/FONT", "/CENTER", "/HEAD", "http:"};

constexpr std::int32_t kLastPosition = 254;  // "/CENTER" there reads up to b[260]

constexpr std::uint8_t foldAsciiLetter(std::uint8_t c) {
  return c >= 'A' && c <= 'Z' ? static_cast<std::uint8_t>(c - 'A' + 'a') : c;
}

// A bounded case-insensitive compare of the window from `at` with the word:
// only A to Z fold, every other byte must be equal (so a zero byte in the
// stretch is a mismatch).
bool wordAt(const Window& b, std::size_t at, std::string_view word) {
  for (std::size_t k = 0; k < word.size(); ++k) {
    if (foldAsciiLetter(b[at + k]) != foldAsciiLetter(static_cast<std::uint8_t>(word[k]))) return false;
  }
  return true;
}

}  // namespace

std::int16_t isHTML(const Window& b, std::int16_t count) {
  if (b[0] != 0x3C) return 0;
  const std::int32_t limit = count - 4;
  for (std::int32_t i = 1; i < limit && i <= kLastPosition; ++i) {
    for (const std::string_view word : kTagWords) {
      if (wordAt(b, static_cast<std::size_t>(i), word)) {
        noteDecision("HTML tag scan");
        return 393;
      }
    }
  }
  return 0;
}

}  // namespace qx
