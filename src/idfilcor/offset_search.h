// The search of the encoding scans: whether a marker starts at some offset
// of a window, sixteen offsets ruled out at a time.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "qxutil/byte_vectors.h"

namespace qx {

// Whether match holds at some start offset from 0 to last inclusive (none
// when last < 0). filter(candidates, at) sets a lane of candidates for each
// of the sixteen offsets from at where match may hold, from bytes that a
// match at the last of them would read, and clears the others; match
// decides alone, so the offsets past the last whole group of sixteen are
// put to it one by one. Offsets are tried in no particular order: the
// answer is only whether one matches.
template <typename Filter, typename Match>
bool someOffsetPasses(const std::uint8_t* b, std::int32_t last, Filter filter, Match match) {
  // The offsets of one group of sixteen, put to match by their candidate lanes.
  const auto groupMatches = [&](const Bytes16& candidates, std::int32_t p) {
    for (std::uint32_t lanes = laneMask(candidates); lanes != 0; lanes &= lanes - 1) {
      if (match(b + p + std::countr_zero(lanes))) return true;
    }
    return false;
  };
  constexpr std::int32_t kGroups = 4;  // tested together, as most hold no candidate
  std::int32_t p = 0;
  for (; p + kGroups * kBytes16 - 1 <= last; p += kGroups * kBytes16) {
    Bytes16 candidates[kGroups];
    for (std::int32_t g = 0; g < kGroups; ++g) filter(candidates[g], b + p + g * kBytes16);
    if (laneMask(candidates[0] | candidates[1] | candidates[2] | candidates[3]) == 0) continue;
    for (std::int32_t g = 0; g < kGroups; ++g) {
      if (groupMatches(candidates[g], p + g * kBytes16)) return true;
    }
  }
  for (; p + kBytes16 - 1 <= last; p += kBytes16) {
    Bytes16 candidates;
    filter(candidates, b + p);
    if (groupMatches(candidates, p)) return true;
  }
  for (; p <= last; ++p) {
    if (match(b + p)) return true;
  }
  return false;
}

}  // namespace qx
