// The search of the window scans: whether a marker starts at some offset of
// a window, many offsets ruled out at a time by a few of its bytes.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "qxutil/byte_vectors.h"

namespace qx {

// A byte of the marker: at `at` from its start, equal to value once or-ed
// with fold. A fold of 0x20 takes an ASCII capital onto its small letter,
// and nothing else onto a small letter; a wider one lets a key stand for
// several bytes at once, and match tells them apart.
struct KeyByte {
  std::int32_t at;
  std::uint8_t value;
  std::uint8_t fold = 0;
};

template <std::size_t K>
using KeyBytes = std::array<KeyByte, K>;

namespace search {

// The candidates of sizeof(V) offsets from `at`: the lanes where every key
// byte holds.
template <typename V, std::size_t K>
QXID_VECTOR_INLINE void candidates(V& lanes, const std::uint8_t* at, const KeyBytes<K>& keys) {
  lanes = ~V{};
  for (const KeyByte& key : keys) {
    V bytes;
    std::memcpy(&bytes, at + key.at, sizeof bytes);
    lanes &= reinterpret_cast<V>((bytes | key.fold) == key.value);
  }
}

template <std::size_t K>
bool keysHold(const std::uint8_t* at, const KeyBytes<K>& keys) {
  for (const KeyByte& key : keys) {
    if ((at[key.at] | key.fold) != key.value) return false;
  }
  return true;
}

// The offsets of one step of sizeof(V) from p, put to match by their
// candidate lanes; lanes below `from` left out.
template <typename V, typename Match>
QXID_VECTOR_INLINE bool laneMatches(const std::uint8_t* b, std::int32_t p, const V& lanes, std::int32_t from,
                                    Match& match) {
  for (std::uint32_t set = laneMask(lanes) >> from << from; set != 0; set &= set - 1) {
    if (match(b + p + std::countr_zero(set))) return true;
  }
  return false;
}

// The rest, offsets p to last, fewer than a step of sizeof(V): the step that
// ends at last, its lanes before p (tried already) left out, so that it reads
// nothing the offsets' own keys do not. A window too short for that step
// takes its offsets one at a time.
template <typename V, std::size_t K, typename Match>
QXID_VECTOR_INLINE bool restMatches(const std::uint8_t* b, std::int32_t p, std::int32_t last, const KeyBytes<K>& keys,
                                    Match& match) {
  constexpr auto kLanes = static_cast<std::int32_t>(sizeof(V));
  if (p > last) return false;
  if (last + 1 < kLanes) {
    for (; p <= last; ++p) {
      if (keysHold(b + p, keys) && match(b + p)) return true;
    }
    return false;
  }
  const std::int32_t start = last - kLanes + 1;
  V lanes;
  candidates(lanes, b + start, keys);
  return laneMatches(b, start, lanes, p - start, match);
}

template <typename V, std::size_t K, typename Match>
QXID_VECTOR_INLINE bool someOffsetPassesIn(const std::uint8_t* b, std::int32_t last, const KeyBytes<K>& keys,
                                           Match& match) {
  constexpr auto kLanes = static_cast<std::int32_t>(sizeof(V));
  // Tested together, as most hold no candidate: only whether any does is
  // kept, and the few that do are taken again group by group.
  constexpr std::int32_t kGroups = 8;
  std::int32_t p = 0;
  for (; p + kGroups * kLanes - 1 <= last; p += kGroups * kLanes) {
    V any{};
    for (std::int32_t g = 0; g < kGroups; ++g) {
      V lanes;
      candidates(lanes, b + p + g * kLanes, keys);
      any |= lanes;
    }
    if (laneMask(any) == 0) continue;
    for (std::int32_t g = 0; g < kGroups; ++g) {
      V lanes;
      candidates(lanes, b + p + g * kLanes, keys);
      if (laneMatches(b, p + g * kLanes, lanes, 0, match)) return true;
    }
  }
  for (; p + kLanes - 1 <= last; p += kLanes) {
    V lanes;
    candidates(lanes, b + p, keys);
    if (laneMatches(b, p, lanes, 0, match)) return true;
  }
  if constexpr (kLanes > 16) {
    // A scan shorter than one step: sixteen offsets at a time still.
    if (last + 1 < kLanes) {
      for (; p + 15 <= last; p += 16) {
        Bytes16 lanes;
        candidates(lanes, b + p, keys);
        if (laneMatches(b, p, lanes, 0, match)) return true;
      }
      return restMatches<Bytes16>(b, p, last, keys, match);
    }
  }
  return restMatches<V>(b, p, last, keys, match);
}

#if defined(QXID_BYTES32)
template <std::size_t K, typename Match>
__attribute__((target("avx2"))) bool someOffsetPassesBy32(const std::uint8_t* b, std::int32_t last,
                                                          const KeyBytes<K>& keys, Match& match) {
  return someOffsetPassesIn<Bytes32>(b, last, keys, match);
}
#endif

}  // namespace search

// Whether match holds at some start offset from 0 to last inclusive (none
// when last < 0). Only offsets where every key byte holds are put to match,
// 32 offsets ruled out at a time where the processor has AVX2 and 16
// otherwise; the keys must be bytes that a match at the offset reads.
// Offsets are tried in no particular order: the answer is only whether one
// matches.
template <std::size_t K, typename Match>
bool someOffsetPasses(const std::uint8_t* b, std::int32_t last, const KeyBytes<K>& keys, Match match) {
#if defined(QXID_BYTES32)
  if (processorHasAvx2()) return search::someOffsetPassesBy32(b, last, keys, match);
#endif
  return search::someOffsetPassesIn<Bytes16>(b, last, keys, match);
}

// Whether match holds at some offset from 0 to positions - 1 (none when
// positions <= 0) that holds the byte anchor, each found with memchr: for the
// short scans, a hundred positions whose anchor most windows lack there, so
// that a step over many offsets at a time would not pay for itself.
template <typename Match>
bool someAnchorPasses(const std::uint8_t* b, std::int32_t positions, std::uint8_t anchor, Match match) {
  if (positions <= 0) return false;
  const std::uint8_t* at = b;
  const std::uint8_t* const end = b + positions;
  while (const void* found = std::memchr(at, anchor, static_cast<std::size_t>(end - at))) {
    const auto* hit = static_cast<const std::uint8_t*>(found);
    if (match(hit)) return true;
    at = hit + 1;
  }
  return false;
}

}  // namespace qx
