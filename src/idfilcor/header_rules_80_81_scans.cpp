// The EPS text scan and the PICT scan of the header cascade.
#include "idfilcor/header_rules_80_81_scans.h"

#include <algorithm>
#include <cstring>

#include "idfilcor/format_ids.h"
#include "idfilcor/offset_search.h"

namespace qx::header {
namespace {

bool runIs(std::span<const std::uint8_t> b, std::size_t at, const char* text, std::size_t length) {
  return std::memcmp(b.data() + at, text, length) == 0;
}

constexpr std::int32_t kEpsScanPositions = 100;  // positions 0 to 99; the highest byte read is b[118]
constexpr char kAdobe[] = "%!PS-Adobe-";         // compared without its terminator
constexpr char kEpsf[] = "EPSF-";
constexpr std::size_t kEpsfDistance = 15;  // "EPSF-" starts 15 bytes after the percent sign

// A Macintosh picture's version opcode follows its 512-byte file header,
// its 16-bit size and its 8-byte frame.
constexpr std::int32_t kPictFirstOpcode = 522;

}  // namespace

bool epsTextScanFinds(std::span<const std::uint8_t> b, std::int32_t count) {
  // To each percent sign of the positions: most windows have none there, and
  // trying each position in turn cost more than the rest of the picture rules.
  return someAnchorPasses(b.data(), std::min(count, kEpsScanPositions), '%', [b](const std::uint8_t* percent) {
    const auto offset = static_cast<std::size_t>(percent - b.data());
    return runIs(b, offset, kAdobe, sizeof kAdobe - 1) && runIs(b, offset + kEpsfDistance, kEpsf, sizeof kEpsf - 1);
  });
}

std::int16_t pictScan(std::span<const std::uint8_t> b, std::int32_t count) {
  // The count of the first window is at most 1024, so no position past 1019
  // is examined and no byte past b[1022] read; a larger count from a caller
  // is held to that bound.
  const std::int32_t limit = std::min<std::int32_t>(count, kFirstWindowRead) - 4;
  for (std::int32_t j = kPictFirstOpcode; j < limit; ++j) {
    const auto at = static_cast<std::size_t>(j);
    if (b[at] == 0x00) continue;
    // Only the first non-zero byte decides.
    if (b[at] == 0x11 && b[at + 1] == 0x02 && b[at + 2] == 0xFF && b[at + 3] == 0x0C) return fmt::MacintoshPICT_113;
    if (b[at] == 0x11 && b[at + 1] == 0x01) return fmt::MacintoshPICT_119;
    return 0;
  }
  return 0;
}

}  // namespace qx::header
