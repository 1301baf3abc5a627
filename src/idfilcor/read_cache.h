// Small reads of one file served from aligned pages of it. The compound file
// reader makes many reads of a few bytes each, often close together (the
// entries of a directory, the FAT entries of a chain); each costs a seek and
// a read of the platform. Here a read is served from a copy of the 4 KiB page
// that holds it, read once through the same stream.
//
// Every answer is the one that a seek and a read of the same bytes would
// give on an unchanged file: bytes are only ever copied from a page that
// delivered all of them, and whenever a page holds fewer (the end of the
// file) or cannot be read, the read is made directly and answers for itself.
// So a failure is always a direct read's own. A read costs at most one page
// read: one that would need two is made directly, so that no layout of the
// file makes the cache cost more reads than reading directly would.
//
// A page is placed in one of four ways of the set that its number names,
// and displaces the way least recently used. One step of a chain walk reads
// at most three places (a directory entry, a DIFAT entry, a FAT entry), each
// moving through the file on its own, so however the file lays them out
// against one another, none of them displaces another's page, and a walk
// that moves through a page reads it once. Only a place that leaps from page
// to page on its own costs a read per page it lands on, as direct reads
// would.
//
// A cache serves one operation on one open stream and is dropped with it:
// the stream must stay open and the file unchanged while it lives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "qxio/stream.h"

namespace qx {

class ReadCache {
 public:
  explicit ReadCache(Stream stream) : stream_(stream) {}

  // Whether a seek to `offset` and a read of `count` (at least 1) bytes there
  // deliver all of them, which are then in `buffer`. An offset that is no
  // 32-bit file offset delivers nothing.
  //
  // Most reads lie in one page that is held, and the longest walks make
  // millions of them: those are answered here, inline, where a copy of a
  // known count of bytes is a move or two instead of a call.
  bool read(std::int64_t offset, void* buffer, std::int16_t count) {
    if (const std::uint8_t* held = heldBytes(offset, count)) {
      std::memcpy(buffer, held, static_cast<std::size_t>(count));
      return true;
    }
    return serve(offset, static_cast<std::uint8_t*>(buffer), count);
  }
  // Whether they would, for a caller that needs only to know: the same
  // reads of the file, without the copy.
  bool delivers(std::int64_t offset, std::int16_t count) {
    return heldBytes(offset, count) != nullptr || serve(offset, nullptr, count);
  }

  // How many reads of the file the caches of this thread have made, pages
  // and direct reads alike: what a test counts to bound a walk's work.
  static std::uint64_t fileReads();

  // A seek to `offset` and a read of `count` bytes there, counted with the
  // caches' reads: whether both succeed and deliver in full.
  static bool readDirectly(Stream stream, std::int64_t offset, void* buffer, std::int16_t count);

 private:
  static constexpr std::int64_t kPageBytes = 4096;
  static constexpr std::int64_t kHighestFileOffset = std::numeric_limits<std::int32_t>::max();
  // More ways than the places one walk step reads, so that they never
  // displace one another's pages; 4 MiB of pages at most.
  static constexpr std::int64_t kWays = 4;
  static constexpr std::int64_t kSets = 256;
  static_assert(kWays > 3, "one chain walk step reads three places");
  static_assert(kSets * kWays * kPageBytes == std::int64_t{4} << 20, "a cache holds 4 MiB of pages at most");

  // A page is held by a way while its number is not -1; the bytes stay
  // allocated for the next page the way takes.
  struct Way {
    std::int64_t number = -1;
    std::int64_t length = 0;  // the bytes delivered, fewer than a page at the end of the file
    std::uint64_t lastUse = 0;
    std::unique_ptr<std::uint8_t[]> bytes;
  };

  // Where the bytes are when one held page delivered all of them, marking
  // it used; null when not, and always for an offset that is no 32-bit file
  // offset, which serve then answers.
  const std::uint8_t* heldBytes(std::int64_t offset, std::int16_t count) {
    if (offset < 0 || offset > kHighestFileOffset) return nullptr;
    const std::int64_t number = offset / kPageBytes;
    const std::int64_t end = offset - number * kPageBytes + count;
    if (end > kPageBytes) return nullptr;
    Way* held = holds(number);
    if (held == nullptr || held->length < end) return nullptr;
    held->lastUse = ++uses_;
    return held->bytes.get() + (end - count);
  }
  // read, with the bytes copied to `out` unless it is null, for the reads
  // that heldBytes does not answer.
  bool serve(std::int64_t offset, std::uint8_t* out, std::int16_t count);
  // The way holding the page if it has been read and is still held, or null.
  Way* holds(std::int64_t number) const {
    if (!ways_) return nullptr;
    Way* set = &ways_[static_cast<std::size_t>(number % kSets) * kWays];
    for (Way* way = set; way < set + kWays; ++way) {
      if (way->number == number) return way;
    }
    return nullptr;
  }
  // The way holding the page as the file holds it, read if need be; null
  // when it cannot be read here.
  const Way* page(std::int64_t number);

  Stream stream_;
  std::unique_ptr<Way[]> ways_;  // kSets * kWays, allocated at the first read
  std::uint64_t uses_ = 0;
};

}  // namespace qx
