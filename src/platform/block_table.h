// Memory blocks behind 32-bit tokens, for builds whose native block handle
// does not fit the request record's 32-bit stream field (every 64-bit build).
// block_table.cpp implements the seam's memory calls over the system's own
// movable memory, which each platform file supplies as nativeMemory().
#pragma once

#include <cstdint>

namespace qx::platform {

// The system's own memory: a native block is whatever it hands out (an
// address, a handle); null is no block.
struct NativeMemory {
  // At least `bytes` bytes, not cleared; null when there is none.
  void* (*allocate)(std::uint32_t bytes);
  // The block's current address, pinned until the matching unlock; null on failure.
  void* (*lock)(void* block);
  void (*unlock)(void* block);
  // The block resized, contents kept up to the smaller size; the native block
  // to use from then on, or null with the old one intact.
  void* (*reallocate)(void* block, std::uint32_t bytes);
  void (*release)(void* block);
};

const NativeMemory& nativeMemory();

}  // namespace qx::platform
