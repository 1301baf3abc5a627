// Header patterns shared by the header rules and the driver rules.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "idfilcor/rules.h"
#include "qxutil/byteorder.h"

namespace qx::signatures {

// WPC: b[0..3] = FF 57 50 43; rules then select the format by bytes 8 to 13.
inline constexpr rules::Cond kWpc = rules::hex(0, "FF 57 50 43");

// BOBO: b[4..7] = "BOBO", a generation byte b[0] and a kind byte at an
// offset that the generation sets.
inline constexpr rules::Cond kBobo = rules::bytes(4, "BOBO");

inline std::optional<std::size_t> boboKindOffset(std::uint8_t generation) {
  switch (generation) {
    case 0x01: return 242;
    case 0x02: return 248;
    case 0x04: return 256;
    case 0x05: return 268;
    case 0x06: return 278;
    default: return std::nullopt;
  }
}

// The kind byte of a BOBO header, or nothing for a generation the rules do
// not know. The signature itself is not tested here.
inline std::optional<std::uint8_t> boboKind(std::span<const std::uint8_t> b) {
  const auto offset = boboKindOffset(b[0]);
  if (!offset) return std::nullopt;
  return b[*offset];
}

inline constexpr std::uint8_t kBoboWordProcessing = 0x01;
inline constexpr std::uint8_t kBoboSpreadsheet = 0x02;
inline constexpr std::uint8_t kBoboDatabase = 0x03;

// The Works bit-field word: w = le16(offset), M = (w >> 10) & 7, U = (w >> 13) & 7.
struct WorksBits {
  unsigned middle;
  unsigned upper;
};

inline WorksBits worksBits(std::span<const std::uint8_t> b, std::size_t offset) {
  const unsigned w = pcword(b.data() + offset);
  return {(w >> 10) & 7u, (w >> 13) & 7u};
}

}  // namespace qx::signatures
