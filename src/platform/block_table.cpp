// The seam's memory calls for builds whose native block handle is wider than
// 32 bits: a block handle is a token, an index into a table of native blocks,
// plus one. The table grows in fixed chunks that never move, so a block can
// be pinned without any lock. Identifications on many threads at once each
// allocate and free a stream block, so the table takes no lock either: the
// free tokens form a lock-free stack, fresh tokens come from an atomic count,
// and each block has a cache line of its own, so that threads working on
// different blocks never write to the same line. A block is used by one
// thread at a time, as every stream is.
//
// The table lives in the module's own static storage, and everything it took
// (its chunks, and the native blocks still live) is given back when the
// module is unloaded: a host that loads and unloads the module again and
// again keeps nothing of it. Tokens a host still holds then name nothing.
#include "platform/block_table.h"

#include <array>
#include <atomic>
#include <new>

#include "platform/platform.h"

namespace qx::platform {
namespace {

struct alignas(64) Block {
  std::atomic<void*> native{nullptr};
  std::atomic<std::uint32_t> bytes{0};  // what the native block was allocated with
  std::atomic<std::uint32_t> pins{0};
  std::atomic<BlockHandle> nextFree{0};  // while on the free stack: the token below it, 0 for none
};

constexpr std::uint32_t kChunkBits = 10;
constexpr std::uint32_t kChunkSize = 1u << kChunkBits;
constexpr std::uint32_t kChunkCount = 1u << 14;  // at most 16M live blocks
constexpr std::uint32_t kCapacity = kChunkSize * kChunkCount;

class BlockTable {
 public:
  // A token for the native block, or 0 when the table is full or a chunk
  // could not be allocated.
  BlockHandle add(void* native, std::uint32_t bytes) {
    std::uint32_t index;
    if (!popFree(index) && !takeFresh(index)) return 0;
    Block& block = at(index);
    block.pins.store(0, std::memory_order_relaxed);
    block.bytes.store(bytes, std::memory_order_relaxed);
    block.native.store(native, std::memory_order_release);
    return index + 1;
  }

  // The live block of a handle, or null for 0, a stale or an unknown handle.
  Block* find(BlockHandle handle) const {
    if (handle == 0 || handle > kCapacity) return nullptr;
    const std::uint32_t index = handle - 1;
    Block* chunk = chunks_[index >> kChunkBits].load(std::memory_order_acquire);
    if (chunk == nullptr) return nullptr;
    Block& block = chunk[index & (kChunkSize - 1)];
    return block.native.load(std::memory_order_acquire) == nullptr ? nullptr : &block;
  }

  // Puts the token of a block whose native block was taken back on the free
  // stack. The head carries a count of its changes beside the token, so that
  // a pop that read a head which has since been popped and pushed back fails
  // its exchange instead of installing a stale successor.
  void release(BlockHandle handle) {
    std::uint64_t head = freeHead_.load(std::memory_order_relaxed);
    std::uint64_t pushed;
    do {
      at(handle - 1).nextFree.store(tokenOf(head), std::memory_order_relaxed);
      pushed = nextHead(head, handle);
    } while (!freeHead_.compare_exchange_weak(head, pushed, std::memory_order_release, std::memory_order_relaxed));
  }

  // Gives back every chunk and every native block still live, leaving the
  // table as the module found it at load. Runs when no call can be under way.
  void clear() {
    for (std::atomic<Block*>& slot : chunks_) {
      Block* chunk = slot.exchange(nullptr, std::memory_order_acq_rel);
      if (chunk == nullptr) continue;
      for (std::uint32_t i = 0; i < kChunkSize; ++i) {
        if (void* native = chunk[i].native.load(std::memory_order_acquire)) nativeMemory().release(native);
      }
      delete[] chunk;
    }
    freeHead_.store(0, std::memory_order_relaxed);
    used_.store(0, std::memory_order_relaxed);
  }

 private:
  static BlockHandle tokenOf(std::uint64_t head) { return static_cast<BlockHandle>(head); }
  static std::uint64_t nextHead(std::uint64_t head, BlockHandle token) {
    return (((head >> 32) + 1) << 32) | token;
  }

  Block& at(std::uint32_t index) const {
    return chunks_[index >> kChunkBits].load(std::memory_order_acquire)[index & (kChunkSize - 1)];
  }

  bool popFree(std::uint32_t& index) {
    std::uint64_t head = freeHead_.load(std::memory_order_acquire);
    while (tokenOf(head) != 0) {
      // Chunks never go away, so the read is safe even when another thread
      // takes this token first; the exchange then fails and the loop retries.
      const BlockHandle below = at(tokenOf(head) - 1).nextFree.load(std::memory_order_relaxed);
      if (freeHead_.compare_exchange_weak(head, nextHead(head, below), std::memory_order_acquire,
                                          std::memory_order_acquire)) {
        index = tokenOf(head) - 1;
        return true;
      }
    }
    return false;
  }

  // A token never handed out before, its chunk allocated if need be. When
  // that allocation fails the token is lost, not reused: there is no memory
  // for a block anyway, and a later token of the same chunk tries again.
  bool takeFresh(std::uint32_t& index) {
    std::uint32_t used = used_.load(std::memory_order_relaxed);
    do {
      if (used == kCapacity) return false;
    } while (!used_.compare_exchange_weak(used, used + 1, std::memory_order_relaxed));
    std::atomic<Block*>& chunk = chunks_[used >> kChunkBits];
    if (chunk.load(std::memory_order_acquire) == nullptr) {
      Block* fresh = new (std::nothrow) Block[kChunkSize];
      if (fresh == nullptr) return false;
      Block* none = nullptr;
      if (!chunk.compare_exchange_strong(none, fresh, std::memory_order_acq_rel, std::memory_order_acquire)) {
        delete[] fresh;  // another thread's chunk came first
      }
    }
    index = used;
    return true;
  }

  std::array<std::atomic<Block*>, kChunkCount> chunks_{};
  std::atomic<std::uint64_t> freeHead_{0};  // changes << 32 | the token on top, 0 for none
  std::atomic<std::uint32_t> used_{0};      // tokens handed out so far, freed ones included
};

// Constant-initialised, and trivially destructible: a call that comes after
// the release below (a host's own static destructor freeing its block at
// exit) finds an empty table, never a destroyed one.
constinit BlockTable tableStorage;

BlockTable& table() { return tableStorage; }

// Runs when the module is unloaded (dlclose, or the end of the process).
struct ReleaseAtUnload {
  ReleaseAtUnload() = default;
  ReleaseAtUnload(const ReleaseAtUnload&) = delete;
  ReleaseAtUnload& operator=(const ReleaseAtUnload&) = delete;
  ~ReleaseAtUnload() { tableStorage.clear(); }
};
const ReleaseAtUnload releaseAtUnload;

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
  const BlockHandle handle = table().add(native, bytes);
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
  Block* block = table().find(handle);
  // A pinned block cannot move, and movable memory resized without the
  // permission to move may fail; refuse rather than invalidate a pin.
  if (block == nullptr || block->pins.load(std::memory_order_relaxed) != 0) return 0;
  void* resized = nativeMemory().reallocate(block->native.load(std::memory_order_relaxed), bytes);
  if (resized == nullptr) return 0;
  block->bytes.store(bytes, std::memory_order_relaxed);
  block->native.store(resized, std::memory_order_release);
  return handle;
}

std::uint32_t globalSize(BlockHandle handle) {
  const Block* block = table().find(handle);
  return block == nullptr ? 0 : block->bytes.load(std::memory_order_relaxed);
}

void globalFree(BlockHandle handle) {
  BlockTable& blocks = table();
  Block* block = blocks.find(handle);
  if (block == nullptr) return;
  // Whoever takes the native block frees it and the token, once.
  void* native = block->native.exchange(nullptr, std::memory_order_acq_rel);
  if (native == nullptr) return;
  nativeMemory().release(native);
  blocks.release(handle);
}

}  // namespace qx::platform
