// Compound files built in code, in the published layout: a 512-byte header
// padded to a whole sector, FAT sectors listed by the header and by DIFAT
// sectors past 109 of them, a directory chain, a mini stream with its mini
// FAT for streams below 4096 bytes. Either byte order, 512- or 4096-byte
// sectors. Tests patch the built bytes for hostile cases.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_files.h"

namespace qxtest {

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

// Little-endian patches of built bytes.
void putLe32(Bytes& file, std::int64_t at, std::uint32_t value);
void putLe16(Bytes& file, std::int64_t at, std::uint16_t value);

// The little-endian compound file holding these streams under the root.
Bytes compoundWith(std::initializer_list<std::pair<std::string, Bytes>> streams, int sectorShift = 9);

}  // namespace qxtest
