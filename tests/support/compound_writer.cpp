/*
 * Builds compound files in memory, either from named streams or byte by byte. CompoundWriter
 * collects directory entries, and its build() gives out sectors in file order, settles the FAT and
 * DIFAT sizes, and then writes the bytes. Its layout_ is filled along the way, so the place of
 * each sector and entry can be looked up once build() has run. RawCompound has no layout step: it
 * starts from a few header fields, a minimal file or given bytes, and puts values at the offsets
 * it is told.
 */
#include "support/compound_writer.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace qxtest {
namespace {

constexpr std::int64_t kEntryBytes = 128;
constexpr std::size_t kMiniStreamCutoff = 4096;
constexpr std::size_t kMiniSectorBytes = 64;
// The header's list starts at byte 76, so 109 numbers of 4 bytes end exactly at byte 512. Further
// FAT sectors need DIFAT sectors.
constexpr std::int64_t kHeaderDifatEntries = 109;

// Rounds up: 513 bytes in 512-byte sectors take 2, and 0 bytes take none.
std::int64_t sectorsFor(std::int64_t bytes, std::int64_t sectorSize) { return (bytes + sectorSize - 1) / sectorSize; }

}  // namespace

// Goes through directorySectors, which is in chain order, so the result also holds for a directory
// laid backwards. With 512-byte sectors there are 4 entries to a sector: entry 5 lies in the
// second directory sector, 128 bytes in. An entry past the directory's last sector throws from
// at().
std::int64_t CompoundLayout::entryOffset(std::int32_t entry) const {
  const std::int64_t perSector = sectorSize / kEntryBytes;
  return sectorOffset(directorySectors.at(static_cast<std::size_t>(entry / perSector))) +
         (entry % perSector) * kEntryBytes;
}

// The root goes in first and is entry 0. That lets 0 in lastLinked_ mean that no stream is linked
// yet.
CompoundWriter::CompoundWriter(int sectorShift) : sectorShift_(sectorShift) {
  if (sectorShift != 9 && sectorShift != 12) throw std::invalid_argument("sector shift 9 or 12");
  CompoundEntry root;
  root.name = "Root Entry";
  root.type = 5;
  entries_.push_back(root);
}

CompoundWriter& CompoundWriter::bigEndian() {
  bigEndian_ = true;
  orderBytes_ = {0xFF, 0xFF};
  return *this;
}

// Changes just the two header bytes at 28 and 29; the order in which numbers are written still
// follows bigEndian_. Call it after bigEndian(), which sets these bytes too.
CompoundWriter& CompoundWriter::orderBytes(std::uint8_t first, std::uint8_t second) {
  orderBytes_ = {first, second};
  return *this;
}

CompoundWriter& CompoundWriter::padding(std::int32_t sectors) {
  padding_ = sectors;
  return *this;
}

CompoundWriter& CompoundWriter::directoryBackwards() {
  backwards_ = true;
  return *this;
}

// Gives the entry a directory slot and room for its data but no link from another entry, so a walk
// from the root does not meet it unless a link is set separately. The number returned is its place
// in the directory, from 1 up.
std::int32_t CompoundWriter::addLoose(const std::string& name, Bytes data) {
  CompoundEntry e;
  e.name = name;
  e.data = std::move(data);
  entries_.push_back(std::move(e));
  return static_cast<std::int32_t>(entries_.size() - 1);
}

// Links the streams as a plain list: the first is the root's child, each later one the right
// sibling of the one before. Three streams give root.child 1, then 1.right 2 and 2.right 3. Names
// are not sorted, and loose entries added in between are passed over.
std::int32_t CompoundWriter::addStream(const std::string& name, Bytes data) {
  const std::int32_t number = addLoose(name, std::move(data));
  if (lastLinked_ == 0) {
    root().child = number;
  } else {
    entry(lastLinked_).right = number;
  }
  lastLinked_ = number;
  return number;
}

void CompoundWriter::putLong(Bytes& out, std::size_t at, std::int32_t value) const {
  // Unsigned, so that negative marks such as the end of a chain shift out as their plain bit
  // pattern.
  const auto v = static_cast<std::uint32_t>(value);
  for (std::size_t i = 0; i < 4; ++i) {
    const std::size_t shift = bigEndian_ ? 8 * (3 - i) : 8 * i;
    out.at(at + i) = static_cast<std::uint8_t>(v >> shift);
  }
}

void CompoundWriter::putWord(Bytes& out, std::size_t at, std::uint16_t value) const {
  out.at(at) = static_cast<std::uint8_t>(bigEndian_ ? value >> 8 : value);
  out.at(at + 1) = static_cast<std::uint8_t>(bigEndian_ ? value : value >> 8);
}

// Places everything before writing any byte, since the file's size is known only when the FAT has
// been sized. The layout is started afresh on each call.
Bytes CompoundWriter::build() {
  const std::int64_t ss = std::int64_t{1} << sectorShift_;
  const std::int64_t perFatSector = ss / 4;
  layout_ = CompoundLayout{};
  layout_.sectorSize = ss;
  layout_.entryStart.assign(entries_.size(), kEndOfChain);

  // The mini stream and its mini FAT hold the small streams.
  Bytes mini;
  std::vector<std::int32_t> miniFat;
  std::vector<std::pair<std::size_t, std::int64_t>> regular;  // entry, bytes
  // Starts at 1 because the root's own data is the mini stream gathered here.
  for (std::size_t i = 1; i < entries_.size(); ++i) {
    const Bytes& data = entries_[i].data;
    // An empty stream takes no sector and keeps kEndOfChain as its start.
    if (data.empty()) continue;
    if (data.size() >= kMiniStreamCutoff) {
      regular.emplace_back(i, static_cast<std::int64_t>(data.size()));
      continue;
    }
    // The division is exact, as every stream before this one was padded to a whole mini sector. A
    // first stream of 100 bytes takes mini sectors 0 and 1, with mini FAT values 1 and end of
    // chain; the next stream starts at 2.
    const auto first = static_cast<std::int32_t>(mini.size() / kMiniSectorBytes);
    layout_.entryStart[i] = first;
    const std::size_t count = (data.size() + kMiniSectorBytes - 1) / kMiniSectorBytes;
    for (std::size_t k = 0; k < count; ++k) {
      miniFat.push_back(k + 1 < count ? static_cast<std::int32_t>(first + static_cast<std::int32_t>(k) + 1)
                                      : kEndOfChain);
    }
    mini.insert(mini.end(), data.begin(), data.end());
    // The outer remainder keeps a stream that already ends on a boundary from gaining 64 more
    // bytes.
    mini.resize(mini.size() + (kMiniSectorBytes - mini.size() % kMiniSectorBytes) % kMiniSectorBytes, 0);
  }

  // Sectors in file order: mini stream, regular streams, padding, directory,
  // mini FAT, FAT, DIFAT.
  std::int32_t next = 0;
  std::vector<std::int32_t> fat;
  // Hands out consecutive sector numbers and grows the FAT with them. Unchained sectors stay
  // marked free until the caller marks them, which padding never is.
  const auto allocate = [&](std::int64_t count, bool chained) {
    std::vector<std::int32_t> run;
    for (std::int64_t k = 0; k < count; ++k) run.push_back(next++);
    fat.resize(static_cast<std::size_t>(next), kFreeSector);
    if (chained) {
      for (std::size_t k = 0; k < run.size(); ++k) {
        fat[static_cast<std::size_t>(run[k])] = k + 1 < run.size() ? run[k + 1] : kEndOfChain;
      }
    }
    return run;
  };
  const std::vector<std::int32_t> miniSectors = allocate(sectorsFor(static_cast<std::int64_t>(mini.size()), ss), true);
  if (!miniSectors.empty()) layout_.miniStreamStart = miniSectors.front();
  std::vector<std::vector<std::int32_t>> regularSectors;
  for (const auto& [i, bytes] : regular) {
    regularSectors.push_back(allocate(sectorsFor(bytes, ss), true));
    layout_.entryStart[i] = regularSectors.back().front();
  }
  allocate(padding_, false);
  std::vector<std::int32_t> directory =
      allocate(sectorsFor(static_cast<std::int64_t>(entries_.size()) * kEntryBytes, ss), !backwards_);
  // Only the chain is turned round: entry 0 then lies in the highest-numbered directory sector.
  // The root guarantees at least one sector, so directory.front() below is valid.
  if (backwards_) {
    std::reverse(directory.begin(), directory.end());
    for (std::size_t k = 0; k < directory.size(); ++k) {
      fat[static_cast<std::size_t>(directory[k])] = k + 1 < directory.size() ? directory[k + 1] : kEndOfChain;
    }
  }
  layout_.directorySectors = directory;
  const std::vector<std::int32_t> miniFatSectors =
      allocate(sectorsFor(static_cast<std::int64_t>(miniFat.size()) * 4, ss), true);

  std::int64_t fatCount = 0;
  std::int64_t difatCount = 0;
  // The FAT must also cover its own sectors and the DIFAT's, so the counts are raised until they
  // agree. With 512-byte sectors and 128 sectors used, one FAT sector makes 129, which needs two;
  // two make 130, which still needs two, and the loop ends. A DIFAT sector holds one number fewer
  // than a FAT sector because its last slot is the link.
  for (;;) {
    const std::int64_t needFat = sectorsFor(next + fatCount + difatCount, perFatSector);
    const std::int64_t needDifat =
        needFat > kHeaderDifatEntries ? sectorsFor(needFat - kHeaderDifatEntries, perFatSector - 1) : 0;
    if (needFat == fatCount && needDifat == difatCount) break;
    fatCount = needFat;
    difatCount = needDifat;
  }
  layout_.fatSectors = allocate(fatCount, false);
  layout_.difatSectors = allocate(difatCount, false);
  for (const std::int32_t s : layout_.fatSectors) fat[static_cast<std::size_t>(s)] = kFatSector;
  for (const std::int32_t s : layout_.difatSectors) fat[static_cast<std::size_t>(s)] = kDifatSector;
  // Fills up the last FAT sector, so that writing the table below leaves no zero slot, which would
  // read as a link to sector 0.
  fat.resize(static_cast<std::size_t>(fatCount * perFatSector), kFreeSector);

  // One sector more than were numbered, for the header in front of sector 0.
  Bytes out(static_cast<std::size_t>((next + 1) * ss), 0);
  const auto at = [&](std::int32_t sector) { return static_cast<std::size_t>(layout_.sectorOffset(sector)); };
  // A single copy is enough because a run's sectors are consecutive. An empty mini stream has no
  // first sector to ask for.
  std::copy(mini.begin(), mini.end(), out.begin() + static_cast<std::ptrdiff_t>(mini.empty() ? 0 : at(miniSectors[0])));
  for (std::size_t r = 0; r < regular.size(); ++r) {
    const Bytes& data = entries_[regular[r].first].data;
    std::copy(data.begin(), data.end(), out.begin() + static_cast<std::ptrdiff_t>(at(regularSectors[r].front())));
  }

  // Directory entries, then the unused ones up to the end of the last sector.
  const std::int64_t perSector = ss / kEntryBytes;
  const std::int64_t slots = static_cast<std::int64_t>(directory.size()) * perSector;
  for (std::int64_t k = 0; k < slots; ++k) {
    const std::size_t base = at(directory[static_cast<std::size_t>(k / perSector)]) +
                             static_cast<std::size_t>((k % perSector) * kEntryBytes);
    // Unused slots are zero except for their links, where a zero would name the root.
    if (k >= static_cast<std::int64_t>(entries_.size())) {
      for (const std::size_t link : {std::size_t{68}, std::size_t{72}, std::size_t{76}})
        putLong(out, base + link, kNoEntry);
      continue;
    }
    const CompoundEntry& e = entries_[static_cast<std::size_t>(k)];
    for (std::size_t c = 0; c < e.name.size() && c < 31; ++c) out[base + 2 * c] = static_cast<std::uint8_t>(e.name[c]);
    // The length is in bytes and counts the terminator: "Root Entry" gives 2 * (10 + 1) = 22.
    // Names are cut at 31 letters to leave room for it in the 64-byte field.
    putWord(out, base + 64, static_cast<std::uint16_t>(2 * (std::min<std::size_t>(e.name.size(), 31) + 1)));
    out[base + 66] = e.type;
    out[base + 67] = 1;
    putLong(out, base + 68, e.left);
    putLong(out, base + 72, e.right);
    putLong(out, base + 76, e.child);
    const bool isRoot = k == 0;
    const std::int32_t placed = isRoot ? layout_.miniStreamStart : layout_.entryStart[static_cast<std::size_t>(k)];
    const auto size = static_cast<std::int32_t>(isRoot ? mini.size() : e.data.size());
    // A start or size set on the entry replaces the written value alone; the data stays where it
    // was placed. The layout then reports the start as written, not the placement.
    layout_.entryStart[static_cast<std::size_t>(k)] = e.start.value_or(placed);
    putLong(out, base + 116, e.start.value_or(placed));
    putLong(out, base + 120, e.size.value_or(size));
  }

  for (std::size_t k = 0; k < miniFatSectors.size() * static_cast<std::size_t>(perFatSector); ++k) {
    const std::int32_t value = k < miniFat.size() ? miniFat[k] : kFreeSector;
    putLong(out,
            at(miniFatSectors[k / static_cast<std::size_t>(perFatSector)]) +
                4 * (k % static_cast<std::size_t>(perFatSector)),
            value);
  }
  for (std::size_t k = 0; k < fat.size(); ++k) {
    putLong(out,
            at(layout_.fatSectors[k / static_cast<std::size_t>(perFatSector)]) +
                4 * (k % static_cast<std::size_t>(perFatSector)),
            fat[k]);
  }
  // DIFAT sectors: n - 1 FAT sector numbers, then the link to the next one.
  for (std::size_t d = 0; d < layout_.difatSectors.size(); ++d) {
    const std::size_t base = at(layout_.difatSectors[d]);
    for (std::int64_t slot = 0; slot + 1 < perFatSector; ++slot) {
      // With 512-byte sectors the first DIFAT sector begins at FAT sector index 109 and the second
      // at 109 + 127 = 236.
      const std::int64_t index = kHeaderDifatEntries + static_cast<std::int64_t>(d) * (perFatSector - 1) + slot;
      const std::int32_t value = index < fatCount ? layout_.fatSectors[static_cast<std::size_t>(index)] : kFreeSector;
      putLong(out, base + static_cast<std::size_t>(4 * slot), value);
    }
    putLong(out, base + static_cast<std::size_t>(4 * (perFatSector - 1)),
            d + 1 < layout_.difatSectors.size() ? layout_.difatSectors[d + 1] : kEndOfChain);
  }

  // The header.
  const Bytes signature = hex(0, kCompoundSignature).file();
  std::copy(signature.begin(), signature.end(), out.begin());
  putWord(out, 24, 0x003E);
  putWord(out, 26, sectorShift_ == 9 ? 3 : 4);
  out[28] = orderBytes_[0];
  out[29] = orderBytes_[1];
  putWord(out, 30, static_cast<std::uint16_t>(sectorShift_));
  putWord(out, 32, 6);
  // The directory's sector count is given for 4096-byte sectors; with 512-byte ones this field has
  // to be zero.
  putLong(out, 40, sectorShift_ == 9 ? 0 : static_cast<std::int32_t>(directory.size()));
  putLong(out, 44, static_cast<std::int32_t>(fatCount));
  putLong(out, 48, directory.front());
  putLong(out, 56, static_cast<std::int32_t>(kMiniStreamCutoff));
  putLong(out, 60, miniFatSectors.empty() ? kEndOfChain : miniFatSectors.front());
  putLong(out, 64, static_cast<std::int32_t>(miniFatSectors.size()));
  putLong(out, 68, layout_.difatSectors.empty() ? kEndOfChain : layout_.difatSectors.front());
  putLong(out, 72, static_cast<std::int32_t>(difatCount));
  for (std::int64_t i = 0; i < kHeaderDifatEntries; ++i) {
    putLong(out, static_cast<std::size_t>(76 + 4 * i),
            i < fatCount ? layout_.fatSectors[static_cast<std::size_t>(i)] : kFreeSector);
  }
  return out;
}

// The streams become entries 1, 2 and so on in the order given. The layout goes with the local
// writer, so use CompoundWriter directly where offsets are needed.
Bytes compoundWith(std::initializer_list<std::pair<std::string, Bytes>> streams, int sectorShift) {
  CompoundWriter writer(sectorShift);
  for (const auto& [name, data] : streams) writer.addStream(name, data);
  return writer.build();
}

RawCompound::RawCompound(const Bytes& file) { bytes(0, file); }

// Sets header fields alone: no FAT, directory or chain start is filled in, which is left to the
// caller.
RawCompound RawCompound::bare(std::uint16_t sectorShift) {
  RawCompound f{Bytes{}};
  f.hex(0, kCompoundSignature);
  f.le16(raw::kByteOrder, 0xFFFE);
  f.le16(raw::kSectorShift, sectorShift);
  f.le16(raw::kMiniSectorShift, 6);
  f.le32(raw::kMiniStreamCutoff, 4096);
  return f;
}

// The smallest complete file: sector 0 is the FAT and sector 1 the directory, which holds just the
// root.
RawCompound::RawCompound() : RawCompound(bare(9)) {
  atLeast(raw::sectorStart(2));
  le16(24, 0x003E);  // minor version
  le16(26, 0x0003);  // major version
  le32(raw::kFatSectorCount, 1);
  le32(raw::kFirstDirSector, 1);
  le32(60, raw::kEndOfChain);  // no mini FAT
  le32(raw::kFirstDifatSector, raw::kEndOfChain);
  le32(raw::kDifat, 0);
  // The other 108 slots must be marked free, since a zero would list sector 0 as a FAT sector
  // again.
  for (std::size_t i = 1; i < 109; ++i) le32(raw::kDifat + 4 * i, raw::kFreeSector);
  for (std::size_t i = 0; i < 128; ++i) le32(raw::sectorStart(0) + 4 * i, raw::kFreeSector);
  // These two follow the loop that frees all 128 slots, which would otherwise wipe them. Sector 0
  // is marked as the FAT itself, and sector 1 ends the one-sector directory chain.
  le32(raw::sectorStart(0), raw::kFatSectorMark);
  le32(raw::sectorStart(0) + 4, raw::kEndOfChain);
  RawEntry root;
  root.name = "Root Entry";
  root.type = 5;
  entry(raw::entryStart(1, 0), root);
}

// Writes every second byte and leaves those between as they are, so they must already be zero for
// the letters to read as 16-bit characters.
RawCompound& RawCompound::name(std::size_t offset, std::string_view text) {
  for (std::size_t c = 0; c < text.size(); ++c) bytes(offset + 2 * c, {static_cast<std::uint8_t>(text[c])});
  return *this;
}

RawCompound& RawCompound::entry(std::size_t offset, const RawEntry& e) {
  const std::size_t letters = std::min<std::size_t>(e.name.size(), 31);
  // Clearing first removes a longer earlier name and provides the zero bytes that name() and the
  // one-byte length below rely on.
  fill(offset, 128, 0);
  name(offset, std::string_view(e.name).substr(0, letters));
  bytes(offset + 64, {static_cast<std::uint8_t>(2 * (letters + 1))});
  bytes(offset + 66, {e.type});
  le32(offset + 68, e.left);
  le32(offset + 72, e.right);
  le32(offset + 76, e.child);
  le32(offset + 116, e.start);
  le32(offset + 120, e.size);
  return *this;
}

}  // namespace qxtest
