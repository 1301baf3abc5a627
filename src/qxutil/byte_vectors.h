// Sixteen or 32 bytes at a time, in the vector extensions of GCC and clang.
// A 64-bit x86 build does each operation on 16 bytes in one SSE2
// instruction, the 32-bit Windows module (no SSE) gets the same results from
// ordinary registers. 32 bytes are for functions built for AVX2 alone
// (target("avx2")), called where processorHasAvx2() says the processor has
// it; the helpers here are always inlined into their callers, so that in
// such a function they are built for AVX2 too. Vectors are passed by reference only, so that no
// function's calling convention depends on the target's vector registers.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define QXID_BYTES32 1
#endif

#define QXID_VECTOR_INLINE inline __attribute__((always_inline))

namespace qx {

using Bytes16 = std::uint8_t __attribute__((vector_size(16)));
using SignedBytes16 = std::int8_t __attribute__((vector_size(16)));

// The lanes' top bits, lane k's as bit k: one instruction with SSE2, a
// walk over the lanes without it, the same bits either way.
inline std::uint32_t topBitsByLane(const Bytes16& v) {
  std::uint32_t bits = 0;
  for (std::int32_t k = 0; k < 16; ++k) bits |= static_cast<std::uint32_t>(v[k] >> 7) << k;
  return bits;
}

QXID_VECTOR_INLINE std::uint32_t laneMask(const Bytes16& v) {
#if defined(__SSE2__)
  return static_cast<std::uint32_t>(_mm_movemask_epi8(reinterpret_cast<__m128i>(v)));
#else
  return topBitsByLane(v);
#endif
}

#if defined(QXID_BYTES32)
using Bytes32 = std::uint8_t __attribute__((vector_size(32)));
using SignedBytes32 = std::int8_t __attribute__((vector_size(32)));

// By halves: an AVX2 instruction could not be inlined into the templates
// that are written once for either width.
QXID_VECTOR_INLINE std::uint32_t laneMask(const Bytes32& v) {
  Bytes16 halves[2];
  std::memcpy(halves, &v, sizeof halves);
  return laneMask(halves[0]) | laneMask(halves[1]) << 16;
}

// Whether the processor (and the system, which must keep its registers) has
// AVX2; asked of the processor once.
bool processorHasAvx2();
#endif

}  // namespace qx
