#include "escape.h"

#include <cstdint>
#include <cstdio>

namespace qxcli {
namespace {

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

void appendOctal(std::string& out, unsigned char c) {
  char code[5];
  std::snprintf(code, sizeof code, "\\%03o", c);
  out += code;
}

void appendUnicodeEscape(std::string& out, unsigned value) {
  char code[7];
  std::snprintf(code, sizeof code, "\\u%04x", value);
  out += code;
}

// The length of the valid UTF-8 sequence at text[at], or 0.
std::size_t utf8SequenceLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  std::size_t length;
  std::uint32_t value;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07u;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(i) & 0x3Fu);
  }
  const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
  const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
  if (overlong || surrogate || value > 0x10FFFF) return 0;
  return length;
}

}  // namespace

void appendForText(std::string& out, std::string_view text) {
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (isControl(c)) {
      appendOctal(out, c);
    } else {
      out += ch;
    }
  }
}

void appendForTsv(std::string& out, std::string_view text) {
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        if (isControl(c)) {
          appendOctal(out, c);
        } else {
          out += ch;
        }
    }
  }
}

void appendJsonString(std::string& out, std::string_view text) {
  out += '"';
  std::size_t at = 0;
  while (at < text.size()) {
    const auto c = static_cast<unsigned char>(text[at]);
    switch (c) {
      case '"': out += "\\\""; ++at; continue;
      case '\\': out += "\\\\"; ++at; continue;
      case '\n': out += "\\n"; ++at; continue;
      case '\t': out += "\\t"; ++at; continue;
      case '\r': out += "\\r"; ++at; continue;
      default: break;
    }
    if (c < 0x20 || c == 0x7F) {
      appendUnicodeEscape(out, c);
      ++at;
      continue;
    }
    const std::size_t length = utf8SequenceLength(text, at);
    if (length == 0) {
      appendUnicodeEscape(out, 0xDC00u + c);
      ++at;
      continue;
    }
    out.append(text, at, length);
    at += length;
  }
  out += '"';
}

}  // namespace qxcli
