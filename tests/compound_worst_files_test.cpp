// The costliest compound files the reader can be handed, identified end to
// end within a time bound. Each is built so that its answer needs the whole
// costly walk: the stream that decides lies at the far end of the longest
// chain the reader follows, so a reader that gave up early would answer
// otherwise. With the first bytes 12 34 no rule holds, the file answers 0,
// and FindType runs FindOLEType a second time over the same walk.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>

#include "support/child_process.h"
#include "support/compound_writer.h"
#include "support/identify.h"
#include "support/temp_files.h"

namespace {

using qxtest::Bytes;
using qxtest::putLe16;
using qxtest::putLe32;

// Measured with a Release build: at most 0.13 s a file (5.6 s for the
// directory chain walked twice, 0.7 s for the mini stream chain walked twice,
// when each small read was a seek and a read of the file); at most 0.4 s
// under the sanitizers.
#if defined(QXID_SANITIZED)
constexpr double kBoundSeconds = 2.0;
#else
constexpr double kBoundSeconds = 1.0;
#endif

constexpr std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

void header(Bytes& file, std::int16_t sectorShift) {
  std::memcpy(file.data(), kSignature, sizeof kSignature);
  putLe16(file, 28, 0xFFFE);
  putLe16(file, 30, static_cast<std::uint16_t>(sectorShift));
  putLe16(file, 32, 6);
  putLe32(file, 56, 4096);  // the mini stream cutoff
}

void name(Bytes& file, std::int64_t entryAt, const std::string& text) {
  for (std::size_t c = 0; c < text.size(); ++c) {
    file[static_cast<std::size_t>(entryAt) + 2 * c] = static_cast<std::uint8_t>(text[c]);
  }
}

// Word 97 data, 420 when it starts EC A5 (with byte 18 clear).
void wordData(Bytes& file, std::int64_t at, std::uint8_t first, std::uint8_t second) {
  file[static_cast<std::size_t>(at)] = first;
  file[static_cast<std::size_t>(at) + 1] = second;
}

// 8-byte sectors, the smallest that still hold a FAT entry besides the
// DIFAT's: one directory entry per sector, so reaching entry 632256 (the
// highest the reader places) takes a FAT step through a DIFAT entry for each
// of 632256 directory sectors, every entry before it read in full. The
// directory runs through sectors 0 to 632256, one after the other (its
// entries overlap, which costs the reader the same); FAT sector i is sector
// 20 + i, the DIFAT sectors follow them. The root's child is entry 632256,
// "WordDocument".
Bytes longestDirectoryChain(std::uint8_t first, std::uint8_t second) {
  constexpr std::int64_t kLastEntry = 632256;
  constexpr std::int64_t kFatSectors = kLastEntry / 2 + 1;  // two FAT entries to a sector
  constexpr std::int64_t kFirstFat = 20;
  constexpr std::int64_t kFirstDifat = kFirstFat + kFatSectors;
  constexpr std::int64_t kData = kLastEntry + 20;
  const auto at = [](std::int64_t sector) { return 8 * sector + 512; };
  Bytes file(static_cast<std::size_t>(at(kData) + 32), 0);
  header(file, 3);
  putLe32(file, 44, static_cast<std::uint32_t>(kFatSectors));
  putLe32(file, 48, 0);
  putLe32(file, 68, static_cast<std::uint32_t>(kFirstDifat));
  for (std::int64_t i = 0; i < 109; ++i) putLe32(file, 76 + 4 * i, static_cast<std::uint32_t>(kFirstFat + i));
  for (std::int64_t s = 0; s <= kLastEntry; ++s) {
    putLe32(file, at(kFirstFat + s / 2) + 4 * (s % 2), s < kLastEntry ? static_cast<std::uint32_t>(s + 1) : 0xFFFFFFFE);
  }
  for (std::int64_t i = 109; i < kFatSectors; ++i) {
    putLe32(file, at(kFirstDifat + i - 109), static_cast<std::uint32_t>(kFirstFat + i));
  }
  // Entries 1 and 2 lie inside the root entry: entry 1's links are the
  // root's bytes 76 (its child) and 80, entry 2's the bytes 84 and 88.
  putLe32(file, at(0) + 76, static_cast<std::uint32_t>(kLastEntry));
  putLe32(file, at(0) + 80, 0xFFFFFFFF);
  const std::int64_t last = at(kLastEntry);
  name(file, last, "WordDocument");
  for (const std::int64_t link : {68, 72, 76}) putLe32(file, last + link, 0xFFFFFFFF);
  putLe32(file, last + 116, static_cast<std::uint32_t>(kData));
  putLe32(file, last + 120, 4096);
  wordData(file, at(kData), first, second);
  return file;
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
  Bytes file(static_cast<std::size_t>(at(kFirst + 5) + kWithin + 32), 0);
  header(file, 13);
  putLe32(file, 44, 108);
  putLe32(file, 48, static_cast<std::uint32_t>(kDirectory));
  putLe32(file, 68, 0xFFFFFFFE);
  for (std::int64_t i = 0; i < 109; ++i) putLe32(file, 76 + 4 * i, i < 108 ? static_cast<std::uint32_t>(i) : ~0u);
  // FAT sector i is sector i, so the FAT entry of s lies at at(0) + 4 * s.
  for (std::int64_t s = kFirst; s <= kLast; ++s) {
    putLe32(file, at(0) + 4 * s, static_cast<std::uint32_t>(s < kLast ? s + 1 : kFirst));
  }
  putLe32(file, at(0) + 4 * kDirectory, 0xFFFFFFFE);
  const std::int64_t root = at(kDirectory);
  name(file, root, "Root Entry");
  for (const std::int64_t link : {68, 72}) putLe32(file, root + link, 0xFFFFFFFF);
  putLe32(file, root + 76, 1);
  putLe32(file, root + 116, static_cast<std::uint32_t>(kFirst));
  const std::int64_t stream = root + 128;
  name(file, stream, "WordDocument");
  for (const std::int64_t link : {68, 72, 76}) putLe32(file, stream + link, 0xFFFFFFFF);
  putLe32(file, stream + 116, static_cast<std::uint32_t>((kSteps * kSector + kWithin) / 64));
  putLe32(file, stream + 120, 100);
  wordData(file, at(kFirst + 5) + kWithin, first, second);
  return file;
}

TEST(CompoundWorstFiles, IdentifiedWithinTheBound) {
  const struct {
    const char* what;
    Bytes (*build)(std::uint8_t, std::uint8_t);
    std::uint8_t first;
    std::uint8_t second;
    std::int16_t answer;
  } cases[] = {
      {"longest directory chain", longestDirectoryChain, 0xEC, 0xA5, 420},
      {"longest directory chain, walked twice", longestDirectoryChain, 0x12, 0x34, 0},
      {"longest mini stream chain", longestMiniStreamChain, 0xEC, 0xA5, 420},
      {"longest mini stream chain, walked twice", longestMiniStreamChain, 0x12, 0x34, 0},
  };
  for (const auto& c : cases) {
    const qxtest::TempDir dir;
    const std::string path = dir.write("file", c.build(c.first, c.second));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(qxtest::findTypeOfPath(path), c.answer) << c.what;
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_LT(took, std::chrono::duration<double>(qxtest::scaledSeconds(kBoundSeconds)))
        << c.what << ": " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  }
}

}  // namespace
