#include "support/hostile_files.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>

#include "support/compound_writer.h"
#include "support/window_builder.h"

namespace qxtest {
namespace {

constexpr std::size_t kSecondWindow = 8192;

// A run repeated to exactly `length` bytes.
Bytes repeated(std::string_view run, std::size_t length) {
  Bytes out;
  out.reserve(length);
  while (out.size() < length) out.push_back(static_cast<std::uint8_t>(run[out.size() % run.size()]));
  return out;
}

// The content with its last bytes replaced by the marker.
Bytes endingWith(Bytes content, std::string_view marker) {
  std::copy(marker.begin(), marker.end(), content.end() - static_cast<std::ptrdiff_t>(marker.size()));
  return content;
}

// A WordPerfect 6 header (WPC signature, b[8..11] = 01 0A 02 01) whose index
// offset and entry count are given.
Bytes wordPerfectIndex(std::uint16_t indexOffset, std::uint16_t entryCount, std::size_t length) {
  WindowBuilder b =
      hex(0, "FF 57 50 43 00 00 00 00 01 0A 02 01").le16(14, indexOffset).count(static_cast<std::int32_t>(length));
  const std::size_t o = indexOffset <= 15 ? 16 : indexOffset;
  if (o + 4 <= length) b.le16(o + 2, entryCount);
  return b.file();
}

// A Palm database of type RCH1 and creator QRVR, whose first record the
// detector reads from the file, at this offset.
Bytes palmFirstRecordAt(std::uint32_t offset, std::size_t length) {
  return text(60, "RCH1QRVR").be32(78, offset).count(static_cast<std::int32_t>(length)).file();
}

using raw::entryStart;
using raw::sectorStart;

constexpr std::uint32_t kHighestEntry = 632256;

// Every directory entry of sector 1 (the default directory, four slots) gets
// these sibling links; the directory chain loops on sector 1, so every entry
// number names one of these four slots again.
Bytes selfLoopingDirectory(std::uint32_t child, std::uint32_t left, std::uint32_t right) {
  RawCompound f;
  f.le32(sectorStart(0) + 4 * 1, 1);  // FAT: sector 1 is followed by sector 1
  for (std::uint32_t slot = 0; slot < 4; ++slot) {
    RawEntry e;
    e.name = slot == 0 ? "Root Entry" : "Entry";
    e.left = left;
    e.right = right;
    e.child = slot == 0 ? child : raw::kNoEntry;
    f.entry(entryStart(1, slot), e);
  }
  return f.file();
}

// A directory of `sectors` 512-byte sectors chained in order after the FAT
// sectors that describe them; entry i links right to entry i - 1, and the
// root's child is the last entry, so each step of the walk looks up an entry
// near the end of the long chain.
Bytes longDirectoryChain(std::uint32_t sectors) {
  const std::uint32_t fatSectors = (sectors + 127) / 128 + 1;
  RawCompound f;
  f.le32(raw::kFatSectorCount, fatSectors);
  f.le32(raw::kFirstDirSector, fatSectors);
  for (std::uint32_t i = 0; i < fatSectors; ++i) f.le32(raw::kDifat + 4 * i, i);
  f.atLeast(sectorStart(fatSectors + sectors));
  for (std::uint32_t s = 0; s < fatSectors * 128; ++s) {
    std::uint32_t next = raw::kFreeSector;
    if (s < fatSectors) next = raw::kFatSectorMark;
    else if (s + 1 < fatSectors + sectors) next = s + 1;
    else if (s + 1 == fatSectors + sectors) next = raw::kEndOfChain;
    f.le32(sectorStart(0) + 4 * s, next);  // FAT sectors 0.. are contiguous
  }
  const std::uint32_t entries = sectors * 4;
  for (std::uint32_t i = 0; i < entries; ++i) {
    RawEntry e;
    e.name = i == 0 ? "Root Entry" : "Entry";
    if (i == 0) e.child = entries - 1;
    else e.right = i - 1;
    f.entry(sectorStart(fatSectors + i / 4) + 128 * (i % 4), e);
  }
  return f.file();
}

// The default file with one header field changed.
Bytes withHeader16(std::size_t offset, std::uint16_t value) { return RawCompound().le16(offset, value).file(); }

// Streams of the stream rules, all of them small (in the mini stream) with
// this starting mini sector; the root's mini stream starts at sector 2, whose
// FAT entry loops on itself.
Bytes miniStreamsStartingAt(std::uint32_t miniSector, std::uint16_t miniShift) {
  RawCompound f;
  f.le16(raw::kMiniSectorShift, miniShift);
  f.le32(sectorStart(0) + 4 * 2, 2);
  f.le32(entryStart(1, 0) + 116, 2);  // root: mini stream at sector 2
  f.le32(entryStart(1, 0) + 76, 1);   // root: child entry 1
  f.atLeast(sectorStart(3));
  const char* names[] = {"WordDocument", "Workbook", "PowerPoint Document"};
  for (std::uint32_t i = 0; i < 3; ++i) {
    RawEntry e;
    e.name = names[i];
    e.right = i + 2 < 4 ? i + 2 : raw::kNoEntry;
    e.start = miniSector;
    e.size = 64;
    f.entry(entryStart(1, i + 1), e);
  }
  return f.file();
}

// 128-byte sectors put the directory's sector 3488 in FAT sector 109, the
// first one listed in a DIFAT sector rather than in the header. With the
// DIFAT sector 1 and the FAT sector 2 that it names, the directory chain
// loops on its one sector.
Bytes directoryPastTheHeaderFat(std::uint32_t firstDifatSector, std::uint32_t links) {
  constexpr unsigned kShift = 7;
  constexpr std::uint32_t kDirectory = 109 * 32;
  RawCompound f;
  f.le16(raw::kSectorShift, kShift);
  f.le32(raw::kFatSectorCount, 110).le32(raw::kFirstDirSector, kDirectory);
  f.le32(raw::kFirstDifatSector, firstDifatSector);
  f.le32(sectorStart(1, kShift), 2);           // DIFAT sector 1: FAT sector 109 is sector 2
  f.le32(sectorStart(2, kShift), kDirectory);  // FAT sector 2: the directory sector follows itself
  RawEntry root;
  root.name = "Root Entry";
  root.child = links;
  root.left = links;
  root.right = links;
  f.entry(sectorStart(kDirectory, kShift), root);
  return f.file();
}

}  // namespace

std::vector<NamedFile> hostileWindows() {
  const std::size_t full = kSecondWindow + 64;  // the second read fills its window
  const Bytes pict = hex(1020, "11 02 FF 0C").file();  // past the PICT scan's last position
  const Bytes brackets = WindowBuilder().bytes(0, repeated("|", full)).text(77, "a").file();  // the scan needs b[6..77]
  return {
      {"PostScript and EPS headers that are not quite", "ps", repeated("%!PS-Adobe-3.1 EPSF_ %!PS-Adobe-2", full)},
      {"a < and tag words cut short", "tags",
       repeated("<HTM </TITL </FON </CENTE </HEA http; <htm <", full)},
      {"begin and non-octal modes, a mode at the unexamined end", "uu",
       endingWith(repeated("begin 649 begin 64 begin\n", kSecondWindow), "begin 644")},
      {"BinHex lines miscapitalised, the marker at the unexamined end", "hqx",
       endingWith(repeated("(This filE must be converted with BinHex 4.0)\n(this file", kSecondWindow),
                  "(This file")},
      {"MIME headers without their colons", "eml", repeated("MIME-Version 1.0\nContent-Type; text/plain\n", full)},
      {"Freelance text one letter off", "cgm", repeated("Freelance Metafile Versiom 2 ", full)},
      {"bracket characters up to one short of the scan's end", "bracket", brackets},
      {"PICT scan over zeros to its bound", "pict", pict},
      {"every near miss at once", "mixed",
       repeated("%!PS-Adobe-1.0 <HTM begin 8 (This filE MIME-Version Content-Typ Freelance Metafile "
                "Versio |=><\".",
                full)},
      {"the same at the exact window size", "mixed-exact",
       repeated("(This fil begin 7 MIME-Versio <HTML-ish %!PS-Adobe-", kSecondWindow)},
  };
}

std::vector<NamedFile> hostileIndexWalks() {
  std::vector<NamedFile> files = {
      {"WordPerfect index count 0 on a short file", "short.wpd", wordPerfectIndex(0, 0, 40)},
      {"WordPerfect index count 0 with all 65535 entries present", "full.wpd",
       wordPerfectIndex(16, 0, 16 + 14 + 65535u * 14)},
      {"WordPerfect index count 0, the last entry cut short", "cut.wpd",
       wordPerfectIndex(16, 0, 16 + 14 + 65534u * 14 + 5)},
      {"WordPerfect index past the end of the file", "far.wpd", wordPerfectIndex(0xFFFF, 0, 64)},
  };
  // A Palm word-processor database whose first record the file cannot hold:
  // at its end, a byte short of six, past any file, and offsets of 2 GiB or
  // more, which are negative seeks.
  constexpr std::size_t kPalmLength = 96;
  for (const std::uint32_t offset : std::initializer_list<std::uint32_t>{
           kPalmLength, kPalmLength - 5, kPalmLength + 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFF0, 0xFFFFFFFF}) {
    files.push_back({"Palm first record at " + std::to_string(offset) + " in a file of " +
                         std::to_string(kPalmLength) + " bytes",
                     "far.pdb", palmFirstRecordAt(offset, kPalmLength)});
  }
  return files;
}

std::vector<NamedFile> hostileCompoundFiles() {
  std::vector<NamedFile> files = {
      {"cyclic directory chain, links to the highest entry number", "loop-high.doc",
       selfLoopingDirectory(kHighestEntry - 3, kHighestEntry, kHighestEntry - 1)},
      {"cyclic directory chain, links just past the highest entry number", "loop-past.doc",
       selfLoopingDirectory(kHighestEntry + 1, 0x7FFFFFFF, 0x80000000)},
      {"cyclic directory chain, links to small entry numbers", "loop-low.doc", selfLoopingDirectory(1, 2, 3)},
      {"long directory chain, each link near its end", "long-chain.doc", longDirectoryChain(2048)},
      {"cyclic FAT in the mini stream, far mini sector", "mini-loop.doc", miniStreamsStartingAt(0x01FFFFFF, 6)},
      {"mini sectors of 2^31 bytes", "mini-31.doc", miniStreamsStartingAt(5, 31)},
      {"mini sectors shifted by 255", "mini-255.doc", miniStreamsStartingAt(5, 0x00FF)},
      {"mini sectors shifted by 32", "mini-32.doc", miniStreamsStartingAt(0x7FFFFFFF, 32)},
  };

  // Cyclic sibling links between entries 1 and 2 under the root.
  RawCompound cyclic;
  cyclic.le32(entryStart(1, 0) + 76, 1);
  RawEntry one;
  one.name = "WordDocument";
  one.left = 2;
  one.right = 1;
  RawEntry two;
  two.name = "Workbook";
  two.left = 1;
  two.right = 2;
  cyclic.entry(entryStart(1, 1), one).entry(entryStart(1, 2), two);
  files.push_back({"cyclic sibling links", "cyclic-siblings.doc", cyclic.file()});

  for (const std::uint16_t shift :
       std::initializer_list<std::uint16_t>{0, 1, 2, 3, 6, 15, 16, 30, 31, 32, 63, 255, 256, 0x7FFF, 0x8000, 0xFFFF}) {
    files.push_back({"sector shift " + std::to_string(shift), "shift.doc", withHeader16(raw::kSectorShift, shift)});
    // The same shift bytes read big-endian (flag 0) or, when they are small
    // enough, little-endian (flag 1).
    files.push_back({"byte order FF FF, sector shift bytes " + std::to_string(shift), "shift-ffff.doc",
                     RawCompound().le16(raw::kByteOrder, 0xFFFF).le16(raw::kSectorShift, shift).file()});
  }

  files.push_back({"directory chain looping through a DIFAT sector, links to the highest entry number",
                   "difat-loop.doc", directoryPastTheHeaderFat(1, kHighestEntry)});
  files.push_back({"DIFAT sector in the last sector number", "difat-far.doc",
                   directoryPastTheHeaderFat(0x7FFFFFFF, 1)});

  RawCompound huge;
  huge.le32(raw::kFatSectorCount, 0x7FFFFFFF).le32(raw::kFirstDifatSector, 0x7FFFFFFF);
  for (std::size_t i = 1; i < 109; ++i) huge.le32(raw::kDifat + 4 * i, 0x7FFFFFFF);
  huge.le32(sectorStart(0) + 4, 0x7FFFFFF0);  // the directory continues in a far sector
  huge.le32(entryStart(1, 0) + 76, 5);        // a root child past the first directory sector
  files.push_back({"huge FAT count, far DIFAT and FAT sectors", "huge.doc", huge.file()});

  RawCompound farDirectory;
  farDirectory.le32(raw::kFirstDirSector, 0x7FFFFFFF).le32(raw::kMiniStreamCutoff, 0x80000000);
  files.push_back({"directory in the last sector number", "far-dir.doc", farDirectory.file()});

  RawCompound negative;
  negative.le32(raw::kFatSectorCount, 0x80000000).le32(raw::kFirstDirSector, 0xFFFFFFF0);
  files.push_back({"negative FAT count and directory sector", "negative.doc", negative.file()});

  // Rule 4's stream index walk: count 0x7FFF, the entries past the end.
  RawCompound perfect;
  perfect.le32(entryStart(1, 0) + 76, 1);
  RawEntry main;
  main.name = "PerfectOffice_MAIN";
  main.start = 2;
  main.size = 4096;
  perfect.entry(entryStart(1, 1), main).le32(sectorStart(0) + 8, raw::kEndOfChain);
  perfect.hex(sectorStart(2), "FF 57 50 43 00 00 00 00 01 0A 02 02 00 00 00 00 00 00 FF 7F");
  files.push_back({"PerfectOffice_MAIN index of 32767 entries past the end", "perfect.wpd", perfect.file()});
  return files;
}

}  // namespace qxtest
