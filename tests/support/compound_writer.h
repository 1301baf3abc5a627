// Compound files built in code, the one builder of them, two ways.
//
// CompoundWriter lays them out as published: a 512-byte header padded to a
// whole sector, FAT sectors listed by the header and by DIFAT sectors past
// 109 of them, a directory chain, a mini stream with its mini FAT for streams
// below 4096 bytes. Either byte order, 512- or 4096-byte sectors.
//
// RawCompound writes them field by field, malformed at will: the files of
// hostile headers, chains and links that no honest writer makes, and the
// patches of a CompoundWriter's files. Everything little-endian; offsets are
// file offsets.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/temp_files.h"
#include "support/window_builder.h"

namespace qxtest {

inline constexpr std::string_view kCompoundSignature = "D0 CF 11 E0 A1 B1 1A E1";

inline constexpr std::int32_t kNoEntry = -1;
inline constexpr std::int32_t kFreeSector = -1;
inline constexpr std::int32_t kEndOfChain = -2;
inline constexpr std::int32_t kFatSector = -3;
inline constexpr std::int32_t kDifatSector = -4;

struct CompoundEntry {
  std::string name;       // ASCII, written as UTF-16 little-endian with a terminating zero
  std::uint8_t type = 2;  // 1 storage, 2 stream, 5 root
  std::int32_t left = kNoEntry;
  std::int32_t right = kNoEntry;
  std::int32_t child = kNoEntry;
  Bytes data;
  std::optional<std::int32_t> start;  // written in place of the placed starting sector
  std::optional<std::int32_t> size;   // written in place of data.size()
};

// Where build() put things.
struct CompoundLayout {
  std::int64_t sectorSize = 0;
  std::vector<std::int32_t> directorySectors;  // in chain order
  std::vector<std::int32_t> fatSectors;
  std::vector<std::int32_t> difatSectors;
  std::vector<std::int32_t> entryStart;  // per entry, as written
  std::int32_t miniStreamStart = kEndOfChain;

  // File offset of sector s: the header takes the first whole sector.
  std::int64_t sectorOffset(std::int64_t s) const { return (s + 1) * sectorSize; }
  std::int64_t entryOffset(std::int32_t entry) const;
};

class CompoundWriter {
 public:
  // Sector shift 9 or 12 (512- or 4096-byte sectors).
  explicit CompoundWriter(int sectorShift = 9);

  // Every number big-endian, with the byte-order bytes FF FF.
  CompoundWriter& bigEndian();
  // The two byte-order bytes, whatever order the numbers are written in.
  CompoundWriter& orderBytes(std::uint8_t first, std::uint8_t second);
  // Unused sectors placed before the directory, which then lies that far
  // into the file (and its FAT entries in later FAT sectors).
  CompoundWriter& padding(std::int32_t sectors);
  // The directory's sectors placed in falling order, so that only the FAT
  // leads from one to the next.
  CompoundWriter& directoryBackwards();

  // A stream under the root, linked as the right sibling of the stream added
  // before it (the first one is the root's child); its entry number.
  std::int32_t addStream(const std::string& name, Bytes data);
  // An entry that no link reaches until a test sets one; its entry number.
  std::int32_t addLoose(const std::string& name, Bytes data);
  CompoundEntry& entry(std::int32_t number) { return entries_.at(static_cast<std::size_t>(number)); }
  CompoundEntry& root() { return entries_.front(); }

  Bytes build();
  const CompoundLayout& layout() const { return layout_; }

 private:
  void putLong(Bytes& out, std::size_t at, std::int32_t value) const;
  void putWord(Bytes& out, std::size_t at, std::uint16_t value) const;

  int sectorShift_;
  bool bigEndian_ = false;
  std::array<std::uint8_t, 2> orderBytes_{0xFE, 0xFF};
  std::int32_t padding_ = 0;
  bool backwards_ = false;
  std::vector<CompoundEntry> entries_;
  std::int32_t lastLinked_ = 0;
  CompoundLayout layout_;
};

// The little-endian compound file holding these streams under the root.
Bytes compoundWith(std::initializer_list<std::pair<std::string, Bytes>> streams, int sectorShift = 9);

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

// The writer's marks, as the file holds them.
inline constexpr auto kFreeSector = static_cast<std::uint32_t>(qxtest::kFreeSector);
inline constexpr auto kEndOfChain = static_cast<std::uint32_t>(qxtest::kEndOfChain);
inline constexpr auto kFatSectorMark = static_cast<std::uint32_t>(qxtest::kFatSector);
inline constexpr auto kNoEntry = static_cast<std::uint32_t>(qxtest::kNoEntry);

// Where sector s starts for a given sector shift, 512-byte header first.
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
  std::uint8_t type = 2;  // 1 storage, 2 stream, 5 root
  std::uint32_t left = raw::kNoEntry;
  std::uint32_t right = raw::kNoEntry;
  std::uint32_t child = raw::kNoEntry;
  std::uint32_t start = raw::kEndOfChain;
  std::uint32_t size = 0;
};

class RawCompound : public WindowBuilder {
 public:
  // The smallest sound file: 512-byte sectors, FAT in sector 0, a one-sector
  // directory in sector 1 holding only the root entry.
  RawCompound();
  // These bytes, to patch: a CompoundWriter's file, say.
  explicit RawCompound(const Bytes& file);
  // Only the signature, the byte order FE FF, this sector shift, mini sectors
  // of 64 bytes and the mini stream cutoff of 4096: every other field zero.
  static RawCompound bare(std::uint16_t sectorShift);

  // A directory entry at a file offset (raw::entryStart), its name length
  // filled in as a writer would.
  RawCompound& entry(std::size_t offset, const RawEntry& e);
  // A name alone, its letters in the low bytes of UTF-16LE characters, every
  // other byte as it was (zero in a fresh entry; the worst files' entries
  // overlap other fields).
  RawCompound& name(std::size_t offset, std::string_view text);
};

}  // namespace qxtest
