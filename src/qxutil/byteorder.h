// Byte-order readers: raw bits from unaligned bytes; whether a value is
// signed is the caller's choice.
#pragma once

#include <cstdint>

namespace qx {

// Least significant byte first: 34 12 reads as 0x1234, whatever the host's own byte order.
inline std::uint16_t pcword(const void* at) {
  const auto* b = static_cast<const std::uint8_t*>(at);
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

inline std::uint32_t pclong(const void* at) {
  const auto* b = static_cast<const std::uint8_t*>(at);
  // Each byte is widened to unsigned before its shift; as an int, a top byte of 0x80 moved up by
  // 24 would reach the sign bit.
  return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
         (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

// Most significant byte first: 12 34 reads as 0x1234.
inline std::uint16_t macword(const void* at) {
  const auto* b = static_cast<const std::uint8_t*>(at);
  return static_cast<std::uint16_t>((b[0] << 8) | b[1]);
}

// The four-byte form of macword: 12 34 56 78 reads as 0x12345678.
inline std::uint32_t maclong(const void* at) {
  const auto* b = static_cast<const std::uint8_t*>(at);
  return (static_cast<std::uint32_t>(b[0]) << 24) | (static_cast<std::uint32_t>(b[1]) << 16) |
         (static_cast<std::uint32_t>(b[2]) << 8) | static_cast<std::uint32_t>(b[3]);
}

}  // namespace qx
