/*
 * Parses the text in two steps: windowOf cuts it into pieces and reads each offset, then
 * writePayload puts the bytes into the builder from there on. Malformed input throws
 * std::invalid_argument.
 */
#include "support/hex_window.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace qxtest {
namespace {

std::uint8_t hexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  throw std::invalid_argument("windowOf: not a hexadecimal digit in a piece");
}

// Writes one piece's payload at offset: hexadecimal pairs and quoted text.
void writePayload(WindowBuilder& w, std::size_t offset, std::string_view payload) {
  // The offset moves on with each byte written: "4: FF 'AB'" puts FF at 4, then 41 and 42 at 5 and
  // 6.
  std::size_t i = 0;
  while (i < payload.size()) {
    const char c = payload[i];
    // Spaces may stand between pairs but not within one: "F F" throws in hexDigit.
    if (c == ' ') {
      ++i;
    } else if (c == '\'') {
      const std::size_t end = payload.find('\'', i + 1);
      if (end == std::string_view::npos) throw std::invalid_argument("windowOf: unterminated text");
      const std::string_view text = payload.substr(i + 1, end - i - 1);
      w.text(offset, text);
      offset += text.size();
      i = end + 1;
    } else {
      if (i + 1 >= payload.size()) throw std::invalid_argument("windowOf: odd hexadecimal digit");
      const auto value = static_cast<std::uint8_t>(hexDigit(c) * 16 + hexDigit(payload[i + 1]));
      w.bytes(offset++, {value});
      i += 2;
    }
  }
}

}  // namespace

WindowBuilder windowOf(std::string_view pieces) {
  WindowBuilder w;
  while (!pieces.empty()) {
    // A piece ends at the next ';' outside quotes.
    std::size_t end = 0;
    // An unclosed quote carries the piece to the end of the text, where writePayload rejects it.
    bool quoted = false;
    while (end < pieces.size() && (quoted || pieces[end] != ';')) {
      if (pieces[end] == '\'') quoted = !quoted;
      ++end;
    }
    const std::string_view piece = pieces.substr(0, end);
    // Drops the ';' as well, so one at the very end leaves no empty piece.
    pieces.remove_prefix(end < pieces.size() ? end + 1 : end);
    // The first colon ends the offset, so later ones can stand in quoted text.
    const std::size_t colon = piece.find(':');
    if (colon == std::string_view::npos) throw std::invalid_argument("windowOf: a piece without an offset");
    const std::size_t offset = std::stoul(std::string(piece.substr(0, colon)));
    writePayload(w, offset, piece.substr(colon + 1));
  }
  return w;
}

}  // namespace qxtest
