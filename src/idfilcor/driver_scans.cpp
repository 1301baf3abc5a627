// The driver rules' scans: rule 31 (the Freelance scan), rule 51 (the
// PostScript scan) and rule 74 (the bracket scan with its extension test).
// Their bounds are signed comparisons against the count; they are kept
// exactly, including the bracket scan's margin of 26 bytes.
#include "idfilcor/driver_scans.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "idfilcor/offset_search.h"
#include "qxutil/ascii.h"

namespace qx::driver {

namespace {

std::uint8_t byteAt(const rules::Context& ctx, std::int32_t offset) { return ctx.b[static_cast<std::size_t>(offset)]; }

constexpr std::string_view kFreelanceText = "Freelance Metafile Version";
constexpr auto kFreelanceLength = static_cast<std::int32_t>(kFreelanceText.size());
static_assert(kFreelanceLength == 26);
constexpr std::int32_t kLastFreelanceStart = 254;

constexpr std::string_view kPostScriptHeaders[] = {"%!PS-Adobe-3.0", "%!PS-Adobe-2.0"};
constexpr std::int32_t kLastPostScriptStart = 99;

constexpr std::int32_t kFirstBracket = 6;
constexpr std::int32_t kBracketStop = 80;
constexpr std::int32_t kBracketsNeeded = 78;  // the scan must have passed b[6..77]
constexpr std::int32_t kBracketMargin = 26;   // bytes of data the scan keeps beyond its position

bool isBracketCharacter(std::uint8_t c) { return c == '|' || c == '=' || c == '>' || c == '<' || c == '"' || c == '.'; }

// The key bytes of the text: a byte that folds onto its first letter, and
// the space after "Freelance". Most files reach this scan, and trying each
// of its 255 positions in turn cost more than the rest of the driver's rules
// together.
constexpr KeyBytes<2> kFreelanceKeys = {{{0, 'f', 0x20}, {9, ' '}}};
static_assert(kFreelanceText.front() == 'F' && kFreelanceText[9] == ' ');

}  // namespace

bool findsFreelanceText(const rules::Context& ctx) {
  // n - 26 is signed: a window of 26 bytes or fewer tries no position.
  const std::int32_t last = std::min(ctx.n - kFreelanceLength, kLastFreelanceStart + 1) - 1;
  return someOffsetPasses(ctx.b.data(), last, kFreelanceKeys,
                          [](const std::uint8_t* at) { return equalIgnoringAsciiCase(at, kFreelanceText); });
}

bool findsPostScriptHeader(const rules::Context& ctx) {
  // To each percent sign of positions 0 to 99 below the count: most windows
  // have none there, and a walk over the hundred cost as much as the
  // Freelance scan's 255 positions.
  const std::int32_t positions = std::min(ctx.n, kLastPostScriptStart + 1);
  return someAnchorPasses(ctx.b.data(), positions, '%', [](const std::uint8_t* percent) {
    for (const std::string_view header : kPostScriptHeaders) {
      if (std::memcmp(percent, header.data(), header.size()) == 0) return true;
    }
    return false;
  });
}

bool holdsBracketRun(const rules::Context& ctx) {
  std::int32_t k = kFirstBracket;
  while (k < ctx.n - kBracketMargin && isBracketCharacter(byteAt(ctx, k))) {
    ++k;
    if (k == kBracketStop) break;
  }
  return k >= kBracketsNeeded;
}

bool extensionIsNotText(const rules::Context& ctx) {
  // Three bytes compared, so "txts" counts as text here and "tx" does not.
  return std::strncmp(ctx.extension, "txt", 3) != 0 && std::strncmp(ctx.extension, "TXT", 3) != 0;
}

}  // namespace qx::driver
