/*
 * Builds a compound file in one growing byte vector. The field writers go through put, which
 * extends the vector with zeros as needed, so a field may lie beyond the current end. The
 * constructor lays down a complete file and later calls overwrite parts of it, the last write to
 * an offset winning.
 */
#include "support/raw_compound.h"

#include <algorithm>

namespace qxtest {

RawCompound::RawCompound() : file_(raw::sectorStart(2), 0) {
  put(0, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1});
  le16(24, 0x003E);  // minor version
  le16(26, 0x0003);  // major version
  le16(raw::kByteOrder, 0xFFFE);
  le16(raw::kSectorShift, 9);
  le16(raw::kMiniSectorShift, 6);
  le32(raw::kFatSectorCount, 1);
  le32(raw::kFirstDirSector, 1);
  le32(raw::kMiniStreamCutoff, 4096);
  le32(60, raw::kEndOfChain);  // no mini FAT
  le32(raw::kFirstDifatSector, raw::kEndOfChain);
  le32(raw::kDifat, 0);
  for (std::size_t i = 1; i < 109; ++i) le32(raw::kDifat + 4 * i, raw::kFreeSector);
  for (std::size_t i = 0; i < 128; ++i) le32(raw::sectorStart(0) + 4 * i, raw::kFreeSector);
  // The FAT describes itself first: entry 0 marks sector 0 as a FAT sector, entry 1 ends the
  // directory's chain after one sector.
  le32(raw::sectorStart(0), raw::kFatSectorMark);
  le32(raw::sectorStart(0) + 4, raw::kEndOfChain);
  RawEntry root;
  root.name = "Root Entry";
  entry(raw::entryStart(1, 0), root);
  // Must follow entry(), which writes type 2 for whatever it is given.
  file_[raw::entryStart(1, 0) + 66] = 5;  // root storage
}

RawCompound& RawCompound::atLeast(std::size_t length) {
  if (file_.size() < length) file_.resize(length, 0);
  return *this;
}

RawCompound& RawCompound::put(std::size_t offset, const Bytes& run) {
  atLeast(offset + run.size());
  std::copy(run.begin(), run.end(), file_.begin() + static_cast<std::ptrdiff_t>(offset));
  return *this;
}

RawCompound& RawCompound::le16(std::size_t offset, std::uint16_t value) {
  return put(offset, {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)});
}

RawCompound& RawCompound::le32(std::size_t offset, std::uint32_t value) {
  return put(offset, {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                      static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)});
}

RawCompound& RawCompound::entry(std::size_t offset, const RawEntry& e) {
  Bytes record(128, 0);
  const std::size_t letters = std::min<std::size_t>(e.name.size(), 31);
  for (std::size_t i = 0; i < letters; ++i) record[2 * i] = static_cast<std::uint8_t>(e.name[i]);
  // The length is in bytes and counts the terminating zero: "Root Entry" has 10 letters and gives
  // 22; the cap of 31 letters gives 64.
  record[64] = static_cast<std::uint8_t>(2 * (letters + 1));
  record[66] = 2;  // stream
  // The whole record goes in before the links, as its zeros would erase them.
  put(offset, record);
  le32(offset + 68, e.left);
  le32(offset + 72, e.right);
  le32(offset + 76, e.child);
  le32(offset + 116, e.start);
  return le32(offset + 120, e.size);
}

}  // namespace qxtest
