// The seam's memory calls for builds whose native block handle is wider than
// 32 bits: a block handle is a token, an index into a table of native blocks,
// plus one. The table grows in fixed chunks that never move, so a block can
// be pinned without taking the table's mutex; only allocation, resizing and
// freeing change the table and take it. A block is used by one thread at a
// time, as every stream is.
#include "platform/block_table.h"

#include <array>
#include <atomic>
#include <new>
#include <vector>

#include "platform/platform.h"

namespace qx::platform {
namespace {

struct Block {
  std::atomic<void*> native{nullptr};
  std::atomic<std::uint32_t> pins{0};
};

constexpr std::uint32_t kChunkBits = 12;
constexpr std::uint32_t kChunkSize = 1u << kChunkBits;
constexpr std::uint32_t kChunkCount = 1u << 12;  // at most 16M live blocks

class BlockTable {
 public:
  // Called with the table locked.
  BlockHandle add(void* native) {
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
    block.native.store(native, std::memory_order_release);
    return index + 1;
  }

  // The live block of a handle, or null for 0, a stale or an unknown handle.
  Block* find(BlockHandle handle) const {
    if (handle == 0 || handle > kChunkSize * kChunkCount) return nullptr;
    const std::uint32_t index = handle - 1;
    Block* chunk = chunks_[index >> kChunkBits].load(std::memory_order_acquire);
    if (chunk == nullptr) return nullptr;
    Block& block = chunk[index & (kChunkSize - 1)];
    return block.native.load(std::memory_order_acquire) == nullptr ? nullptr : &block;
  }

  // Called with the table locked.
  void release(BlockHandle handle) { free_.push_back(handle - 1); }

 private:
  Block& at(std::uint32_t index) {
    return chunks_[index >> kChunkBits].load(std::memory_order_relaxed)[index & (kChunkSize - 1)];
  }

  std::array<std::atomic<Block*>, kChunkCount> chunks_{};
  std::vector<std::uint32_t> free_;
  std::uint32_t next_ = 0;
};

BlockTable& table() {
  // Never destroyed: blocks may be freed by static destructors of a host.
  static BlockTable* instance = new BlockTable;
  return *instance;
}

// The table locked for the lifetime of a scope.
class TableGuard {
 public:
  explicit TableGuard(const NativeMemory& memory) : memory_(memory) { memory_.lockTable(); }
  ~TableGuard() { memory_.unlockTable(); }
  TableGuard(const TableGuard&) = delete;
  TableGuard& operator=(const TableGuard&) = delete;

 private:
  const NativeMemory& memory_;
};

// Takes one pin off, unless there is none to take.
bool unpin(Block& block) {
  std::uint32_t pins = block.pins.load(std::memory_order_relaxed);
  while (pins != 0 && !block.pins.compare_exchange_weak(pins, pins - 1, std::memory_order_relaxed)) {
  }
  return pins != 0;
}

}  // namespace

BlockHandle globalAlloc(std::uint32_t bytes) {
  const NativeMemory& memory = nativeMemory();
  void* native = memory.allocate(bytes);
  if (native == nullptr) return 0;
  BlockHandle handle;
  {
    TableGuard guard(memory);
    handle = table().add(native);
  }
  if (handle == 0) memory.release(native);
  return handle;
}

void* globalLock(BlockHandle handle) {
  Block* block = table().find(handle);
  if (block == nullptr) return nullptr;
  block->pins.fetch_add(1, std::memory_order_relaxed);
  void* address = nativeMemory().lock(block->native.load(std::memory_order_acquire));
  if (address == nullptr) unpin(*block);
  return address;
}

void globalUnlock(BlockHandle handle) {
  Block* block = table().find(handle);
  if (block == nullptr) return;
  if (unpin(*block)) nativeMemory().unlock(block->native.load(std::memory_order_acquire));
}

BlockHandle globalReAlloc(BlockHandle handle, std::uint32_t bytes) {
  const NativeMemory& memory = nativeMemory();
  TableGuard guard(memory);
  Block* block = table().find(handle);
  // A pinned block cannot move, and movable memory resized without the
  // permission to move may fail; refuse rather than invalidate a pin.
  if (block == nullptr || block->pins.load(std::memory_order_relaxed) != 0) return 0;
  void* resized = memory.reallocate(block->native.load(std::memory_order_relaxed), bytes);
  if (resized == nullptr) return 0;
  block->native.store(resized, std::memory_order_release);
  return handle;
}

void globalFree(BlockHandle handle) {
  const NativeMemory& memory = nativeMemory();
  TableGuard guard(memory);
  BlockTable& blocks = table();
  Block* block = blocks.find(handle);
  if (block == nullptr) return;
  memory.release(block->native.exchange(nullptr, std::memory_order_acq_rel));
  blocks.release(handle);
}

}  // namespace qx::platform
