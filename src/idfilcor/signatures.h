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

struct BoboGeneration {
  std::uint8_t generation;
  std::uint16_t kindOffset;
};
inline constexpr BoboGeneration kBoboGenerations[] = {
    {0x01, 242}, {0x02, 248}, {0x04, 256}, {0x05, 268}, {0x06, 278},
};

inline std::optional<std::size_t> boboKindOffset(std::uint8_t generation) {
  for (const BoboGeneration& known : kBoboGenerations) {
    if (known.generation == generation) return known.kindOffset;
  }
  return std::nullopt;
}

// "the BOBO kind byte is 1 (byte 242 for generation 1, 248 for 2, ...)",
// from the generations above.
constexpr rules::Text boboKindText(std::size_t kind) {
  rules::Text text{"the BOBO kind byte is ", kind, " (byte "};
  const char* separator = "";
  for (const BoboGeneration& known : kBoboGenerations) {
    text.add(separator);
    text.add(std::size_t{known.kindOffset});
    text.add(separator[0] == '\0' ? " for generation " : " for ");
    text.add(std::size_t{known.generation});
    separator = ", ";
  }
  text.add(" in byte 0)");
  return text;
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
