// The text classification's counts over the first n bytes of a window.
#pragma once

#include <cstdint>

#include "idfilcor/detectors.h"
#include "qxutil/byte_vectors.h"

namespace qx {

struct TextCounts {
  std::int32_t printable = 0;  // tab, line feed, carriage return, 20 to 7E
  std::int32_t carriageReturns = 0;
  std::int32_t lineFeeds = 0;
};

// 32 bytes at a time where the processor has AVX2, 16 otherwise; the same
// counts either way, and no byte at or past n read.
TextCounts countText(const Window& b, std::int32_t n);

// Each way on its own, for the tests that hold them to the same counts.
TextCounts countTextBy16(const Window& b, std::int32_t n);
#if defined(QXID_BYTES32)
TextCounts countTextBy32(const Window& b, std::int32_t n);
#endif

}  // namespace qx
