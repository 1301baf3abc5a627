// Sixteen bytes at a time, in the vector extensions of GCC and clang: a
// 64-bit x86 build does each operation in one SSE2 instruction, the 32-bit
// Windows module (no SSE) gets the same results from ordinary registers.
// Vectors are passed by reference only, so that no function's calling
// convention depends on whether the target has vector registers.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qx {

using Bytes16 = std::uint8_t __attribute__((vector_size(16)));
using SignedBytes16 = std::int8_t __attribute__((vector_size(16)));

inline constexpr std::int32_t kBytes16 = 16;

inline void load16(Bytes16& v, const std::uint8_t* at) { std::memcpy(&v, at, sizeof v); }

// The lanes' top bits, lane k's as bit k: one instruction with SSE2, a
// walk over the lanes without it, the same bits either way.
inline std::uint32_t topBitsByLane(const Bytes16& v) {
  std::uint32_t bits = 0;
  for (std::int32_t k = 0; k < kBytes16; ++k) bits |= static_cast<std::uint32_t>(v[k] >> 7) << k;
  return bits;
}

inline std::uint32_t laneMask(const Bytes16& v) {
#if defined(__SSE2__)
  return static_cast<std::uint32_t>(_mm_movemask_epi8(reinterpret_cast<__m128i>(v)));
#else
  return topBitsByLane(v);
#endif
}

// The sixteen lanes' sum, each lane an unsigned count.
inline std::int32_t sumOfLanes(const Bytes16& v) {
  constexpr std::uint64_t kEvenBytes = 0x00FF00FF00FF00FF;
  std::uint64_t halves[2];
  std::memcpy(halves, &v, sizeof halves);
  // Pairs of lanes into four 16-bit sums a half, then those four summed by
  // the multiplication into the top 16 bits (at most 16 * 255 = 4080).
  const std::uint64_t pairs = (halves[0] & kEvenBytes) + ((halves[0] >> 8) & kEvenBytes) + (halves[1] & kEvenBytes) +
                              ((halves[1] >> 8) & kEvenBytes);
  return static_cast<std::int32_t>((pairs * 0x0001000100010001) >> 48);
}

}  // namespace qx
