// The two bounded scans of the header cascade's window (rules 80 and 81).
// count is the window's count, compared signed.
#pragma once

#include <cstdint>
#include <span>

#include "idfilcor/detectors.h"

namespace qx::header {

// Header rule 80: "%!PS-Adobe-" at some position i below count and below
// 100, with "EPSF-" at i + 15 (the four bytes between are not examined).
bool epsTextScanFinds(std::span<const std::uint8_t> b, std::int32_t count);
inline constexpr char kEpsTextScan[] =
    "\"%!PS-Adobe-\" starts at some position 0 to 99 below the count, with \"EPSF-\" 15 bytes after it";

// Header rule 81: from position 522 while j < count - 4, the first non-zero
// byte decides: 11 02 FF 0C there is 113, 11 01 is 119, anything else 0.
std::int16_t pictScan(std::span<const std::uint8_t> b, std::int32_t count);
inline constexpr char kPictScan[] =
    "from byte 522, the first non-zero byte below count - 4 starts 11 02 FF 0C (PICT 113) or 11 01 (PICT 119)";

}  // namespace qx::header
