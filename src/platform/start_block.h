// The start of one file, read once for one identification. The driver reads
// the first 1024 bytes, the compound-file test its 512-byte header and the
// driver again the first 8192, each from offset 0; every one of those reads
// is answered from this copy, made by the first of them with one read of
// the system. A read that reaches past what the copy holds is left to the
// file, so a rule that goes further (a compound stream deep in the file, a
// WordPerfect index) reads it as before.
//
// The copy answers the end of the file only when the system said so: a read
// delivered fewer bytes than asked and the file's size agrees that nothing
// follows. Any other short read leaves the rest to the file.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>

namespace qx::platform {

class StartBlock {
 public:
  // Enough for the driver's second window, which covers the other two.
  static constexpr std::uint16_t kBytes = 8192;

  // Whether the block holds a file's start: filled and not dropped since.
  bool holds() const { return length_ >= 0; }
  void drop() { length_ = -1; }

  // Fills the block from the start of the file. readAt(position, buffer,
  // count) reads as pread does (bytes delivered, 0 at end, -1 on failure);
  // size() is the file's size (-1 when unknown), asked only after a short
  // read. A block whose
  // reads failed at once holds nothing, so that the read itself goes to the
  // file and fails there as before.
  template <typename ReadAt, typename Size>
  void fill(ReadAt readAt, Size size) {
    std::int32_t got = 0;
    atEnd_ = false;
    while (got < kBytes) {
      const std::uint16_t asked = static_cast<std::uint16_t>(kBytes - got);
      const std::int32_t delivered = readAt(got, bytes_ + got, asked);
      if (delivered < 0) break;
      got += delivered;
      if (delivered == 0 || (delivered < asked && endsBy(size(), got))) {
        atEnd_ = true;
        break;
      }
    }
    length_ = got > 0 || atEnd_ ? got : -1;
  }

  // A read of `count` bytes at `position` answered from the block, as the
  // file would answer it: the bytes delivered; nothing when the file must
  // be read for it.
  std::optional<std::int32_t> serve(std::uint64_t position, void* buffer, std::uint16_t count) const {
    if (!holds()) return std::nullopt;
    const auto length = static_cast<std::uint64_t>(length_);
    const std::uint64_t left = position < length ? length - position : 0;
    if (count > left && !atEnd_) return std::nullopt;
    const std::uint16_t delivered = count > left ? static_cast<std::uint16_t>(left) : count;
    if (delivered > 0) std::memcpy(buffer, bytes_ + position, delivered);
    return delivered;
  }

 private:
  static bool endsBy(std::int64_t size, std::int32_t got) { return size >= 0 && size <= got; }

  std::int32_t length_ = -1;  // the bytes held, from offset 0; -1 for none
  bool atEnd_ = false;        // the file ends where the bytes do
  unsigned char bytes_[kBytes]{};  // zero only as thread storage is, at no cost
};

// How many reads this thread has asked the system for on files and
// descriptors (a block's fill included): what a test counts to see which
// reads the block answered.
std::uint64_t systemFileReads();
void countSystemFileRead();

}  // namespace qx::platform
