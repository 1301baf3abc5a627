#include "support/worst_compound.h"

#include <algorithm>

#include "support/compound_writer.h"

namespace qxtest {
namespace {

// A file offset of the int64 arithmetic below.
constexpr std::size_t offset(std::int64_t at) { return static_cast<std::size_t>(at); }

// The deciding stream's data is Word 97 (420) when it starts EC A5, its byte
// 18 clear.

// 8-byte sectors, the smallest that still hold a FAT entry besides the
// DIFAT's: one directory entry per sector, so reaching entry 632256 (the
// highest the reader places) takes a FAT step through a DIFAT entry for each
// of 632256 directory sectors, every entry before it read in full. The
// directory runs through sectors 0 to 632256, one after the other (its
// entries overlap, which costs the reader the same); FAT sector i is sector
// firstFat + spacing * i, the DIFAT sectors lie at firstDifat on. The root's
// child is entry 632256, "WordDocument".
Bytes directoryChain(std::int64_t firstFat, std::int64_t spacing, std::int64_t firstDifat, std::uint8_t first,
                     std::uint8_t second) {
  constexpr std::int64_t kLastEntry = 632256;
  constexpr std::int64_t kFatSectors = kLastEntry / 2 + 1;  // two FAT entries to a sector
  constexpr std::int64_t kData = kLastEntry + 20;
  const auto at = [](std::int64_t sector) { return 8 * sector + 512; };
  const auto fatSector = [&](std::int64_t i) { return firstFat + spacing * i; };
  const std::int64_t end = std::max({at(fatSector(kFatSectors)), at(firstDifat + kFatSectors), at(kData) + 32});
  RawCompound file = RawCompound::bare(3);
  file.atLeast(offset(end));
  file.le32(44, static_cast<std::uint32_t>(kFatSectors));
  file.le32(48, 0);
  file.le32(68, static_cast<std::uint32_t>(firstDifat));
  for (std::int64_t i = 0; i < 109; ++i) file.le32(offset(76 + 4 * i), static_cast<std::uint32_t>(fatSector(i)));
  for (std::int64_t s = 0; s <= kLastEntry; ++s) {
    file.le32(offset(at(fatSector(s / 2)) + 4 * (s % 2)),
              s < kLastEntry ? static_cast<std::uint32_t>(s + 1) : 0xFFFFFFFE);
  }
  for (std::int64_t i = 109; i < kFatSectors; ++i) {
    file.le32(offset(at(firstDifat + i - 109)), static_cast<std::uint32_t>(fatSector(i)));
  }
  // Entries 1 and 2 lie inside the root entry: entry 1's links are the
  // root's bytes 76 (its child) and 80, entry 2's the bytes 84 and 88.
  file.le32(offset(at(0) + 76), static_cast<std::uint32_t>(kLastEntry));
  file.le32(offset(at(0) + 80), 0xFFFFFFFF);
  const std::int64_t last = at(kLastEntry);
  file.name(offset(last), "WordDocument");
  for (const std::int64_t link : {68, 72, 76}) file.le32(offset(last + link), 0xFFFFFFFF);
  file.le32(offset(last + 116), static_cast<std::uint32_t>(kData));
  file.le32(offset(last + 120), 4096);
  file.bytes(offset(at(kData)), {first, second});
  return file.file();
}

// The FAT and DIFAT sectors packed after the directory: about 5 MB.
Bytes longestDirectoryChain(std::uint8_t first, std::uint8_t second) {
  constexpr std::int64_t kFirstFat = 20;
  return directoryChain(kFirstFat, 1, kFirstFat + 632256 / 2 + 1, first, second);
}

// The same chain with each directory entry 16 MiB before the FAT entry that
// follows it, and the DIFAT 16 MiB further: every step reads three places
// that lie a multiple of 16 MiB apart, so a cache that places 4 KiB pages
// by their number modulo 4096 loses each one before it is needed again.
Bytes collidingDirectoryChain(std::uint8_t first, std::uint8_t second) {
  constexpr std::int64_t kSixteenMiB = std::int64_t{16} << 20;
  return directoryChain(kSixteenMiB / 8, 2, 2 * kSixteenMiB / 8, first, second);
}

// 8 KiB sectors: the 108 FAT sectors that the header lists hold the longest
// chain a mini stream can have (sectors 200 to 221183, then back to 200),
// and "WordDocument" is a small stream at a mini sector so deep that placing
// it takes 220989 steps along that chain, which end in sector 205.
Bytes longestMiniStreamChain(std::uint8_t first, std::uint8_t second) {
  constexpr std::int64_t kSector = 8192;
  constexpr std::int64_t kDirectory = 108;
  constexpr std::int64_t kFirst = 200;
  constexpr std::int64_t kLast = 108 * (kSector / 4) - 1;
  constexpr std::int64_t kSteps = (kLast - kFirst + 1) + 5;
  constexpr std::int64_t kWithin = 3 * 64;
  const auto at = [](std::int64_t sector) { return (sector + 1) * kSector; };
  RawCompound file = RawCompound::bare(13);
  file.atLeast(offset(at(kFirst + 5) + kWithin + 32));
  file.le32(44, 108);
  file.le32(48, static_cast<std::uint32_t>(kDirectory));
  file.le32(68, 0xFFFFFFFE);
  for (std::int64_t i = 0; i < 109; ++i) file.le32(offset(76 + 4 * i), i < 108 ? static_cast<std::uint32_t>(i) : ~0u);
  // FAT sector i is sector i, so the FAT entry of s lies at at(0) + 4 * s.
  for (std::int64_t s = kFirst; s <= kLast; ++s) {
    file.le32(offset(at(0) + 4 * s), static_cast<std::uint32_t>(s < kLast ? s + 1 : kFirst));
  }
  file.le32(offset(at(0) + 4 * kDirectory), 0xFFFFFFFE);
  const std::int64_t root = at(kDirectory);
  file.name(offset(root), "Root Entry");
  for (const std::int64_t link : {68, 72}) file.le32(offset(root + link), 0xFFFFFFFF);
  file.le32(offset(root + 76), 1);
  file.le32(offset(root + 116), static_cast<std::uint32_t>(kFirst));
  const std::int64_t stream = root + 128;
  file.name(offset(stream), "WordDocument");
  for (const std::int64_t link : {68, 72, 76}) file.le32(offset(stream + link), 0xFFFFFFFF);
  file.le32(offset(stream + 116), static_cast<std::uint32_t>((kSteps * kSector + kWithin) / 64));
  file.le32(offset(stream + 120), 100);
  file.bytes(offset(at(kFirst + 5) + kWithin), {first, second});
  return file.file();
}

// 4 KiB sectors, one page each: the root's child is entry 32, the first of
// the directory's second sector, and each entry 32k links left to entry
// 32(k + 1), so the walk records 1024 entries that each lie in a page of
// their own, the last of them "WordDocument". Every stream lookup goes
// through the recorded entries up to the one it finds; with no rule holding,
// 14 lookups of each of the two FindOLEType calls go through all 1024.
Bytes entriesAPageApart(std::uint8_t first, std::uint8_t second) {
  constexpr std::int64_t kSector = 4096;
  constexpr std::int64_t kRecorded = 1024;
  constexpr std::int64_t kFirstDir = 2;  // FAT sectors 0 and 1
  constexpr std::int64_t kDirSectors = kRecorded + 2;
  constexpr std::int64_t kData = kFirstDir + kDirSectors;
  const auto at = [](std::int64_t sector) { return (sector + 1) * kSector; };
  RawCompound file = RawCompound::bare(12);
  file.atLeast(offset(at(kData) + kSector));
  file.le32(44, 2);
  file.le32(48, static_cast<std::uint32_t>(kFirstDir));
  file.le32(68, 0xFFFFFFFE);
  for (std::int64_t i = 0; i < 109; ++i) file.le32(offset(76 + 4 * i), i < 2 ? static_cast<std::uint32_t>(i) : ~0u);
  // FAT sectors 0 and 1 are sectors 0 and 1, so the FAT entry of s lies at
  // at(0) + 4 * s.
  for (std::int64_t k = 0; k < kDirSectors; ++k) {
    const std::int64_t s = kFirstDir + k;
    file.le32(offset(at(0) + 4 * s), k + 1 < kDirSectors ? static_cast<std::uint32_t>(s + 1) : 0xFFFFFFFE);
  }
  const std::int64_t root = at(kFirstDir);
  file.name(offset(root), "Root Entry");
  for (const std::int64_t link : {68, 72}) file.le32(offset(root + link), 0xFFFFFFFF);
  file.le32(offset(root + 76), 32);
  for (std::int64_t k = 1; k <= kRecorded; ++k) {
    const std::int64_t entry = at(kFirstDir + k);
    file.name(offset(entry), k < kRecorded ? "Entry" : "WordDocument");
    file.le32(offset(entry + 68), k < kRecorded ? static_cast<std::uint32_t>(32 * (k + 1)) : 0xFFFFFFFF);
    for (const std::int64_t link : {72, 76}) file.le32(offset(entry + link), 0xFFFFFFFF);
    file.le32(offset(entry + 116), static_cast<std::uint32_t>(kData));
    file.le32(offset(entry + 120), 4096);
  }
  file.bytes(offset(at(kData)), {first, second});
  return file.file();
}

}  // namespace

std::vector<WorstFile> worstCompoundFiles() {
  const struct {
    const char* what;
    Bytes (*build)(std::uint8_t, std::uint8_t);
  } layouts[] = {
      {"longest directory chain", longestDirectoryChain},
      {"directory chain colliding in a page cache", collidingDirectoryChain},
      {"longest mini stream chain", longestMiniStreamChain},
      {"recorded entries a page apart", entriesAPageApart},
  };
  std::vector<WorstFile> files;
  for (const auto& layout : layouts) {
    files.push_back({layout.what, layout.build(0xEC, 0xA5), 420});
    files.push_back({std::string(layout.what) + ", walked twice", layout.build(0x12, 0x34), 0});
  }
  return files;
}

}  // namespace qxtest
