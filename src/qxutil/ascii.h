// ASCII case folding, as the runtime's case-insensitive comparisons do it
// without a locale: only A to Z fold onto a to z, every other byte must be
// equal (so a zero byte inside a compared run is a mismatch).
#pragma once

#include <cstdint>
#include <string_view>

namespace qx {

constexpr std::uint8_t foldAsciiLetter(std::uint8_t c) {
  return c >= 'A' && c <= 'Z' ? static_cast<std::uint8_t>(c - 'A' + 'a') : c;
}

// The bytes from `at` against the text, over exactly the text's length.
constexpr bool equalIgnoringAsciiCase(const std::uint8_t* at, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (foldAsciiLetter(at[i]) != foldAsciiLetter(static_cast<std::uint8_t>(text[i]))) return false;
  }
  return true;
}

// Two zero-terminated strings, whole.
constexpr bool equalIgnoringAsciiCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (foldAsciiLetter(static_cast<std::uint8_t>(*a)) != foldAsciiLetter(static_cast<std::uint8_t>(*b))) return false;
    if (*a == '\0') return true;
  }
}

}  // namespace qx
