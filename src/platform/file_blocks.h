// The bytes of one file that one identification reads, each read of the
// system made once.
//
// The start: the driver reads the first 1024 bytes, the compound-file test
// its 512-byte header and the driver again the first 8192, each from offset
// 0; every one of those reads is answered from one copy of the file's start,
// made by the first of them with one read of the system.
//
// Past the start: a rule that walks a structure deep in the file reads it in
// small pieces (a WordPerfect index, fourteen bytes an entry, up to 65,535
// entries), each a system call of its own. A small read past the start reads
// a block from its position on, and the small reads that follow within it
// are answered from there; a read outside it reads the next block from where
// it falls. Larger reads (the compound reader's pages, which it caches
// itself) go to the file as they are. Either way every byte comes from the
// file, as the file stood when it was first read there.
//
// A copy answers the end of the file only when the system said so: a read
// delivered fewer bytes than asked and the file's size agrees that nothing
// follows. Any other short read leaves the rest to the file.
#pragma once

#include <cstdint>
#include <cstring>

namespace qx::platform {

// What a block answers for a read it does not hold: the file itself must be
// read for it. A count rather than an optional one, whose flag and value the
// compiler assembled in memory and read back whole, stalling each read.
inline constexpr std::int32_t kReadTheFile = -1;

// `Bytes` of a file from a position on, as one identification first read
// them.
template <std::uint16_t Bytes>
class FileBlock {
 public:
  static constexpr std::uint16_t kBytes = Bytes;

  // Whether the block holds bytes of a file: filled and not dropped since.
  bool holds() const { return length_ >= 0; }
  void drop() { length_ = -1; }

  // Fills the block from the file's position `from` on. readAt(position,
  // buffer, count) reads as pread does (bytes delivered, 0 at end, -1 on
  // failure); size() is the file's size (-1 when unknown), asked only after
  // a short read. A block whose reads failed at once holds nothing, so that
  // the read itself goes to the file and fails there as before.
  template <typename ReadAt, typename Size>
  void fill(std::uint64_t from, ReadAt readAt, Size size) {
    std::int32_t got = 0;
    from_ = from;
    atEnd_ = false;
    while (got < kBytes) {
      const std::uint16_t asked = static_cast<std::uint16_t>(kBytes - got);
      const std::int32_t delivered = readAt(from + static_cast<std::uint64_t>(got), bytes_ + got, asked);
      if (delivered < 0) break;
      got += delivered;
      if (delivered == 0 || (delivered < asked && endsBy(size(), from + static_cast<std::uint64_t>(got)))) {
        atEnd_ = true;
        break;
      }
    }
    length_ = got > 0 || atEnd_ ? got : -1;
  }

  // A read of `count` bytes at `position` answered from the block, as the
  // file would answer it: the bytes delivered; kReadTheFile when the file
  // must be read for it.
  std::int32_t serve(std::uint64_t position, void* buffer, std::uint16_t count) const {
    if (!holds() || position < from_) return kReadTheFile;
    const std::uint64_t offset = position - from_;
    const auto length = static_cast<std::uint64_t>(length_);
    const std::uint64_t left = offset < length ? length - offset : 0;
    if (count > left && !atEnd_) return kReadTheFile;
    const std::uint16_t delivered = count > left ? static_cast<std::uint16_t>(left) : count;
    if (delivered > 0) std::memcpy(buffer, bytes_ + offset, delivered);
    return delivered;
  }

 private:
  static bool endsBy(std::int64_t size, std::uint64_t end) {
    return size >= 0 && static_cast<std::uint64_t>(size) <= end;
  }

  std::uint64_t from_ = 0;
  std::int32_t length_ = -1;  // the bytes held from from_ on; -1 for none
  bool atEnd_ = false;        // the file ends where the bytes do
  unsigned char bytes_[kBytes]{};  // zero only as thread storage is, at no cost
};

// Enough for the driver's second window, which covers the other two.
using StartBlock = FileBlock<8192>;
// Some 290 index entries a block.
using LaterBlock = FileBlock<4096>;

// The start and the block past it of the file one identification reads.
class FileBlocks {
 public:
  // The largest read past the start that reads a block: index entries and
  // records are far smaller, the compound reader's 4096-byte pages larger.
  static constexpr std::uint16_t kSmallRead = 512;

  void drop() {
    start_.drop();
    later_.drop();
  }

  // A read of `count` bytes at `position` answered from the blocks, filling
  // them from the file with readAt and size (as FileBlock::fill asks) where
  // it falls in none: the bytes delivered, as the file would deliver them;
  // kReadTheFile when the file itself must be read for it. The start is
  // read by a read at offset 0, so a file read first elsewhere reads as
  // before.
  template <typename ReadAt, typename Size>
  std::int32_t read(std::uint64_t position, void* buffer, std::uint16_t count, ReadAt readAt, Size size) {
    if (position == 0 && !start_.holds()) start_.fill(0, readAt, size);
    if (const std::int32_t served = start_.serve(position, buffer, count); served != kReadTheFile) return served;
    if (count > kSmallRead) return kReadTheFile;
    if (const std::int32_t served = later_.serve(position, buffer, count); served != kReadTheFile) return served;
    later_.fill(position, readAt, size);
    return later_.serve(position, buffer, count);
  }

 private:
  StartBlock start_;
  LaterBlock later_;
};

// How many reads this thread has asked the system for on files and
// descriptors (a block's fill included): what a test counts to see which
// reads the blocks answered.
std::uint64_t systemFileReads();
void countSystemFileRead();

}  // namespace qx::platform
