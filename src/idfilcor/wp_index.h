// The WordPerfect document index, read by header rule 5 from a WordPerfect
// file and by compound stream rule 4 from a PerfectOffice main stream. The
// header's le16(14) points at the index, never inside the first 16 bytes; the
// index holds its entry count at +2 and its 14-byte entries from +14; an
// entry of type 0x5E with a non-zero value marks WordPerfect for Windows 9.0.
// The two walks differ only in how a failed read and the count are taken.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "qxio/stream.h"
#include "qxutil/byteorder.h"

namespace qx::wpindex {

inline constexpr std::int32_t kCountOffset = 2;
inline constexpr std::int32_t kFirstEntryOffset = 14;
inline constexpr std::size_t kEntryBytes = 14;

// Where the index starts, from the bytes of the document's header.
inline std::uint16_t start(std::span<const std::uint8_t> header) {
  constexpr std::uint16_t kFloor = 16;
  return std::max(pcword(header.data() + 14), kFloor);
}

inline bool marksVersion9(std::span<const std::uint8_t> entry) {
  return entry[1] == 0x5E && pclong(entry.data() + 6) != 0;
}

}  // namespace qx::wpindex

namespace qx {

// Header rule 5: WordPerfect 6.0/6.1 (239) and WordPerfect for Windows 9.0
// (488) share their header. Reopens the (closed) stream, reads the index, and
// closes the stream again. Answers 239, 488, -1 when the reopen fails or -2
// when a read delivers nothing; never 0.
std::int16_t walkWordPerfectIndex(std::span<const std::uint8_t> header, Stream stream);

}  // namespace qx
