// Compound files written field by field, malformed at will: the tests of
// hostile headers, chains and links need files that no honest writer makes.
// The default is the smallest sound file: 512-byte sectors, FAT in sector 0,
// a one-sector directory in sector 1 holding only the root entry. Everything
// is little-endian; offsets are file offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/temp_files.h"

namespace qxtest {

namespace raw {
// Header fields.
inline constexpr std::size_t kByteOrder = 28;
inline constexpr std::size_t kSectorShift = 30;
inline constexpr std::size_t kMiniSectorShift = 32;
inline constexpr std::size_t kFatSectorCount = 44;
inline constexpr std::size_t kFirstDirSector = 48;
inline constexpr std::size_t kMiniStreamCutoff = 56;
inline constexpr std::size_t kFirstDifatSector = 68;
inline constexpr std::size_t kDifat = 76;  // 109 entries, to offset 511

inline constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
inline constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
inline constexpr std::uint32_t kFatSectorMark = 0xFFFFFFFD;
inline constexpr std::uint32_t kNoEntry = 0xFFFFFFFF;

// Where sector s starts for a given sector shift.
constexpr std::size_t sectorStart(std::uint32_t sector, unsigned shift = 9) {
  return 512 + (static_cast<std::size_t>(sector) << shift);
}
// Where directory entry slot k of a directory sector starts.
constexpr std::size_t entryStart(std::uint32_t sector, std::uint32_t slot, unsigned shift = 9) {
  return sectorStart(sector, shift) + 128 * static_cast<std::size_t>(slot);
}
}  // namespace raw

// The fields of a directory entry that the reader looks at.
struct RawEntry {
  std::string name;  // ASCII, stored widened to UTF-16LE
  std::uint32_t left = raw::kNoEntry;
  std::uint32_t right = raw::kNoEntry;
  std::uint32_t child = raw::kNoEntry;
  std::uint32_t start = raw::kEndOfChain;
  std::uint32_t size = 0;
};

class RawCompound {
 public:
  RawCompound();

  RawCompound& le16(std::size_t offset, std::uint16_t value);
  RawCompound& le32(std::size_t offset, std::uint32_t value);
  RawCompound& put(std::size_t offset, const Bytes& run);
  // A directory entry at a file offset (raw::entryStart), name length and
  // type filled in as a writer would.
  RawCompound& entry(std::size_t offset, const RawEntry& e);
  // The file grown with zeros to at least this many bytes.
  RawCompound& atLeast(std::size_t length);

  const Bytes& bytes() const { return file_; }

 private:
  Bytes file_;
};

}  // namespace qxtest
