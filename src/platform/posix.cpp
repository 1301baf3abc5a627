// POSIX realisation of the platform seam.
//
// Memory blocks: a 64-bit address does not fit the request record's 32-bit
// stream field, so a block handle is a token: an index into a table of
// blocks, plus one. The table grows in fixed chunks that never move, so a
// block can be pinned without taking the table's mutex; only allocation,
// resizing and freeing change the table and take it. A block is used by one
// thread at a time, as every stream is.
//
// Files: opened read-only whatever the mode asked for would allow, since the
// module must never be able to change a file; write modes are refused.
// Exclusive sharing is an exclusive non-blocking flock taken after the open.
// Opens never block: O_NONBLOCK keeps a FIFO without a writer from hanging,
// and a directory is refused.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#include "platform/platform.h"

namespace qx::platform {
namespace {

struct Block {
  std::atomic<unsigned char*> base{nullptr};
  std::atomic<std::uint32_t> pins{0};
};

constexpr std::uint32_t kChunkBits = 12;
constexpr std::uint32_t kChunkSize = 1u << kChunkBits;
constexpr std::uint32_t kChunkCount = 1u << 12;  // at most 16M live blocks

class BlockTable {
 public:
  BlockHandle add(unsigned char* base) {
    std::lock_guard<std::mutex> guard(mutex_);
    std::uint32_t index;
    if (!free_.empty()) {
      index = free_.back();
      free_.pop_back();
    } else {
      if (next_ == kChunkSize * kChunkCount) return 0;
      index = next_;
      std::atomic<Block*>& chunk = chunks_[index >> kChunkBits];
      if (chunk.load(std::memory_order_relaxed) == nullptr) {
        Block* fresh = new (std::nothrow) Block[kChunkSize];
        if (fresh == nullptr) return 0;
        chunk.store(fresh, std::memory_order_release);
      }
      ++next_;
    }
    Block& block = at(index);
    block.pins.store(0, std::memory_order_relaxed);
    block.base.store(base, std::memory_order_release);
    return index + 1;
  }

  // The live block of a handle, or null for 0, a stale or an unknown handle.
  Block* find(BlockHandle handle) const {
    if (handle == 0 || handle > kChunkSize * kChunkCount) return nullptr;
    const std::uint32_t index = handle - 1;
    Block* chunk = chunks_[index >> kChunkBits].load(std::memory_order_acquire);
    if (chunk == nullptr) return nullptr;
    Block& block = chunk[index & (kChunkSize - 1)];
    return block.base.load(std::memory_order_acquire) == nullptr ? nullptr : &block;
  }

  std::mutex& mutex() { return mutex_; }

  void release(BlockHandle handle) {
    // Called with the mutex held.
    free_.push_back(handle - 1);
  }

 private:
  Block& at(std::uint32_t index) {
    return chunks_[index >> kChunkBits].load(std::memory_order_relaxed)[index & (kChunkSize - 1)];
  }

  std::mutex mutex_;
  std::array<std::atomic<Block*>, kChunkCount> chunks_{};
  std::vector<std::uint32_t> free_;
  std::uint32_t next_ = 0;
};

BlockTable& table() {
  // Never destroyed: blocks may be freed by static destructors of a host.
  static BlockTable* instance = new BlockTable;
  return *instance;
}

}  // namespace

BlockHandle globalAlloc(std::uint32_t bytes) {
  auto* base = static_cast<unsigned char*>(std::malloc(bytes == 0 ? 1 : bytes));
  if (base == nullptr) return 0;
  const BlockHandle handle = table().add(base);
  if (handle == 0) std::free(base);
  return handle;
}

void* globalLock(BlockHandle handle) {
  Block* block = table().find(handle);
  if (block == nullptr) return nullptr;
  block->pins.fetch_add(1, std::memory_order_relaxed);
  return block->base.load(std::memory_order_acquire);
}

void globalUnlock(BlockHandle handle) {
  Block* block = table().find(handle);
  if (block == nullptr) return;
  std::uint32_t pins = block->pins.load(std::memory_order_relaxed);
  while (pins != 0 && !block->pins.compare_exchange_weak(pins, pins - 1, std::memory_order_relaxed)) {
  }
}

BlockHandle globalReAlloc(BlockHandle handle, std::uint32_t bytes) {
  BlockTable& blocks = table();
  std::lock_guard<std::mutex> guard(blocks.mutex());
  Block* block = blocks.find(handle);
  // A pinned block cannot move, and movable memory resized without the
  // permission to move may fail; refuse rather than invalidate a pin.
  if (block == nullptr || block->pins.load(std::memory_order_relaxed) != 0) return 0;
  void* grown = std::realloc(block->base.load(std::memory_order_relaxed), bytes == 0 ? 1 : bytes);
  if (grown == nullptr) return 0;
  block->base.store(static_cast<unsigned char*>(grown), std::memory_order_release);
  return handle;
}

void globalFree(BlockHandle handle) {
  BlockTable& blocks = table();
  std::lock_guard<std::mutex> guard(blocks.mutex());
  Block* block = blocks.find(handle);
  if (block == nullptr) return;
  std::free(block->base.exchange(nullptr, std::memory_order_acq_rel));
  blocks.release(handle);
}

std::int32_t fileOpen(const char* path, std::uint16_t mode) {
  if (mode != kOpenRead) return -1;
  int fd;
  do {
    fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat info {};
  const bool refused = ::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode) ||
                       (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK);
  if (refused) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::int32_t fileRead(std::int32_t file, void* buffer, std::uint16_t count) {
  ssize_t got;
  do {
    got = ::read(file, buffer, count);
  } while (got < 0 && errno == EINTR);
  return got < 0 ? -1 : static_cast<std::int32_t>(got);
}

std::int32_t fileSeek(std::int32_t file, std::int32_t offset, std::int32_t origin) {
  int whence;
  switch (origin) {
    case 0: whence = SEEK_SET; break;
    case 1: whence = SEEK_CUR; break;
    case 2: whence = SEEK_END; break;
    default: return -1;
  }
  const off_t position = ::lseek(file, offset, whence);
  if (position < 0) return -1;
  return position > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<std::int32_t>(position);
}

std::int32_t fileClose(std::int32_t file) { return ::close(file) == 0 ? 0 : -1; }

}  // namespace qx::platform
