#include "idfilcor/text_counts.h"

#include <algorithm>
#include <cstring>

#include "qxutil/byte_vectors.h"

namespace qx {
namespace {

// Written once for either width: the 32-byte instance is built inline into
// a function built for AVX2 (byte_vectors.h).
template <typename V>
QXID_VECTOR_INLINE std::int32_t sumOfLanes(const V& v) {
  constexpr std::uint64_t kEvenBytes = 0x00FF00FF00FF00FF;
  std::uint64_t words[sizeof(V) / 8];
  std::memcpy(words, &v, sizeof words);
  // Pairs of lanes into four 16-bit sums a word, those four summed by the
  // multiplication into the top 16 bits (at most 32 * 255 = 8160).
  std::uint64_t pairs = 0;
  for (const std::uint64_t word : words) pairs += (word & kEvenBytes) + ((word >> 8) & kEvenBytes);
  return static_cast<std::int32_t>((pairs * 0x0001000100010001) >> 48);
}

// Up to 255 blocks, counted into byte lanes: each block adds at most one to
// a lane. A byte of the range 20 to 7E, moved by 60, is exactly a byte of 80
// to DE, the signed bytes below -33, so one addition and one comparison find
// it; tabs, carriage returns and line feeds each have a count of their own.
// Two blocks a turn of the loop, which measured steadier than one.
template <typename V, typename Signed>
struct Lanes {
  V range{};
  V tabs{};
  V carriageReturns{};
  V lineFeeds{};

  QXID_VECTOR_INLINE void add(const std::uint8_t* block) {
    V c;
    std::memcpy(&c, block, sizeof c);
    const V moved = c + 0x60;
    range -= reinterpret_cast<V>(reinterpret_cast<Signed>(moved) < -33);
    tabs -= reinterpret_cast<V>(c == 0x09);
    carriageReturns -= reinterpret_cast<V>(c == 0x0D);
    lineFeeds -= reinterpret_cast<V>(c == 0x0A);
  }
};

// Whole blocks from at and then, when rest is not 0, the part block of rest
// bytes after them, all into one set of lanes. A zero byte counts as none of
// them, so the part block is counted from a copy with zeros after it: no
// byte at or past n is read.
template <typename V, typename Signed>
QXID_VECTOR_INLINE void countBlocks(const std::uint8_t* at, std::int32_t blocks, std::int32_t rest,
                                    TextCounts& counts) {
  constexpr auto kLanes = static_cast<std::int32_t>(sizeof(V));
  Lanes<V, Signed> lanes;
  for (std::int32_t pairs = blocks / 2; pairs > 0; --pairs, at += 2 * kLanes) {
    lanes.add(at);
    lanes.add(at + kLanes);
  }
  if (blocks % 2 != 0) {
    lanes.add(at);
    at += kLanes;
  }
  if (rest > 0) {
    std::uint8_t last[sizeof(V)] = {};
    std::memcpy(last, at, static_cast<std::size_t>(rest));
    lanes.add(last);
  }
  const std::int32_t cr = sumOfLanes(lanes.carriageReturns);
  const std::int32_t lf = sumOfLanes(lanes.lineFeeds);
  counts.printable += sumOfLanes(lanes.range) + sumOfLanes(lanes.tabs) + cr + lf;
  counts.carriageReturns += cr;
  counts.lineFeeds += lf;
}

// Runs of 255 blocks at most, the part block with the last run: the sums of
// the lanes, which cost as much as a few blocks, are taken once for most
// windows.
template <typename V, typename Signed>
QXID_VECTOR_INLINE TextCounts countIn(const Window& b, std::int32_t n) {
  constexpr auto kLanes = static_cast<std::int32_t>(sizeof(V));
  constexpr std::int32_t kMostBlocks = 255;  // a lane's count fits a byte
  TextCounts counts;
  if (n <= 0) return counts;
  const std::int32_t whole = n / kLanes;
  const std::int32_t rest = n - whole * kLanes;
  std::int32_t k = 0;
  for (; whole - k + (rest > 0 ? 1 : 0) > kMostBlocks; k += kMostBlocks) {
    countBlocks<V, Signed>(b.data() + k * kLanes, kMostBlocks, 0, counts);
  }
  countBlocks<V, Signed>(b.data() + k * kLanes, whole - k, rest, counts);
  return counts;
}

}  // namespace

TextCounts countTextBy16(const Window& b, std::int32_t n) { return countIn<Bytes16, SignedBytes16>(b, n); }

#if defined(QXID_BYTES32)
__attribute__((target("avx2"))) TextCounts countTextBy32(const Window& b, std::int32_t n) {
  return countIn<Bytes32, SignedBytes32>(b, n);
}

TextCounts countText(const Window& b, std::int32_t n) {
  return processorHasAvx2() ? countTextBy32(b, n) : countTextBy16(b, n);
}
#else
TextCounts countText(const Window& b, std::int32_t n) { return countTextBy16(b, n); }
#endif

}  // namespace qx
