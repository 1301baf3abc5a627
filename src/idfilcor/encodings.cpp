// Mail and transfer encodings: isBinhexArciv, isMimeArciv and isUucodeArciv
// scan the second window for their marker text, anywhere in it.
#include <algorithm>
#include <cstring>

#include "idfilcor/detectors.h"
#include "idfilcor/explain.h"
#include "idfilcor/format_ids.h"
#include "idfilcor/offset_search.h"
#include "qxutil/ascii.h"

namespace qx {
namespace {

// The last start offset a marker of `reach` bytes may have within n: each
// match is at some offset from 0 to n - reach inclusive (none when n <
// reach). The count is kept within the window whatever the caller passes.
std::int32_t lastStart(const Window& b, std::int16_t n, std::int32_t reach) {
  return std::min<std::int32_t>(n, static_cast<std::int32_t>(b.size())) - reach;
}

// Whether match holds at some start offset up to lastStart. Every match has
// the byte anchor at p + anchorAt, so memchr skips to the offsets worth
// trying: the scans run over every file that gets past the first window, and
// trying each offset in turn took a third of the time of identifying such a
// file. Each anchor memchr stops at costs a call and a mispredicted branch,
// so the scans whose marker a filter of two or three of its bytes tells
// apart search by filter instead (offset_search.h); MIME's filter needs the
// first letter of both names, folded, and is slower than memchr to its colon.
template <typename Match>
bool someOffsetMatches(const Window& b, std::int16_t n, std::int32_t reach, std::int32_t anchorAt, std::uint8_t anchor,
                       Match match) {
  const std::int32_t last = lastStart(b, n, reach);
  if (last < 0) return false;
  const std::uint8_t* at = b.data() + anchorAt;
  const std::uint8_t* const end = b.data() + last + anchorAt + 1;  // past the last offset's anchor
  while (const void* found = std::memchr(at, anchor, static_cast<std::size_t>(end - at))) {
    const auto* anchorByte = static_cast<const std::uint8_t*>(found);
    if (match(anchorByte - anchorAt)) return true;
    at = anchorByte + 1;
  }
  return false;
}

template <std::size_t N>
bool equalsExactly(const std::uint8_t* at, const char (&marker)[N]) {
  return std::memcmp(at, marker, N - 1) == 0;
}

// The filters: bytes of the marker at each of sixteen offsets, ones a match
// there reads. Each pair or triple is rare in text where the first byte
// alone is not: "b" with a space five bytes on still passes "brown ", the
// "g" between them does not.
void mayBeBinhex(Bytes16& candidates, const std::uint8_t* at) {
  Bytes16 first;
  Bytes16 last;
  load16(first, at);
  load16(last, at + 9);
  candidates = reinterpret_cast<Bytes16>(first == '(') & reinterpret_cast<Bytes16>(last == 'e');
}

void mayBeginUuencode(Bytes16& candidates, const std::uint8_t* at) {
  Bytes16 first;
  Bytes16 third;
  Bytes16 space;
  load16(first, at);
  load16(third, at + 2);
  load16(space, at + 5);
  candidates = reinterpret_cast<Bytes16>(first == 'b') & reinterpret_cast<Bytes16>(third == 'g') &
               reinterpret_cast<Bytes16>(space == ' ');
}

constexpr bool isOctalDigit(std::uint8_t c) { return c >= '0' && c <= '7'; }

constexpr char kStage[] = "encoding scan";
constexpr char kMimeWhat[] = "\"MIME-Version:\" or \"Content-Type:\" in any case starts at some position, "
                             "ending within the count";
constexpr char kBinhexWhat[] = "\"(This file\" starts at some position, ending before the last byte read";
constexpr char kUuencodeWhat[] = "\"begin \" and three octal digits start at some position, ending before the last "
                                 "byte read";

}  // namespace

std::int16_t isMimeArciv(const Window& b, std::int16_t n) {
  // Either header name, letters in any case; the reach is the markers' length.
  // Both have their colon at offset 12.
  const bool found = someOffsetMatches(b, n, 13, 12, ':', [](const std::uint8_t* at) {
    return equalIgnoringAsciiCase(at, "MIME-Version:") || equalIgnoringAsciiCase(at, "Content-Type:");
  });
  if (!found) return 0;
  noteDecision(kStage, 0, "MIME header", {.method = kMimeWhat});
  return fmt::MIMEEncodedFile;
}

std::int16_t isBinhexArciv(const Window& b, std::int16_t n) {
  // The reach is one past the 10-byte marker: a marker ending with the last
  // byte read is not seen.
  const bool found = someOffsetPasses(b.data(), lastStart(b, n, 11), mayBeBinhex,
                                      [](const std::uint8_t* at) { return equalsExactly(at, "(This file"); });
  if (!found) return 0;
  noteDecision(kStage, 0, "BinHex banner", {.method = kBinhexWhat});
  return fmt::BinhexEncodedFile;
}

std::int16_t isUucodeArciv(const Window& b, std::int16_t n) {
  // "begin " and a three-digit octal mode; the reach is one past those nine
  // bytes, as with BinHex.
  const bool found = someOffsetPasses(b.data(), lastStart(b, n, 10), mayBeginUuencode, [](const std::uint8_t* at) {
    return equalsExactly(at, "begin ") && isOctalDigit(at[6]) && isOctalDigit(at[7]) && isOctalDigit(at[8]);
  });
  if (!found) return 0;
  noteDecision(kStage, 0, "uuencode begin line", {.method = kUuencodeWhat});
  return fmt::UuencodedFile;
}

}  // namespace qx
