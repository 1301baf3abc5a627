// The window with what its reads left unset kept zero at the cost of the
// bytes earlier reads wrote, rather than of the whole window.
//
// Rules rely on zeros past the data: after the second read, every byte from
// max(n, 1024) on must be zero. Clearing all of them costs some 15 KB a file
// of a few hundred bytes. A window that lives on past its identification
// (the thread's own, zero at the start) only ever holds non-zero bytes where
// some read wrote them (every detector takes the window const), and a read
// that delivers n bytes writes those n and no others; one that fails may
// have written any of the bytes it asked for.
// So the bytes from `dirtyEnd` on are zero, and a clear needs to reach only
// as far as that.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "idfilcor/detectors.h"

namespace qx {

class ZeroedWindow {
 public:
  // `window` must be zero from `dirtyEnd` on; `dirtyEnd` follows what the
  // reads write and the clears undo, for the window's next use.
  ZeroedWindow(Window& window, std::size_t& dirtyEnd) : window_(window), dirtyEnd_(dirtyEnd) {}

  Window& bytes() { return window_; }

  // A read of `wanted` bytes from the window's start answered `count`: the
  // bytes delivered when positive, else a failure that may have written
  // any of the bytes it asked for.
  void noteRead(std::uint32_t wanted, std::int16_t count) {
    const std::size_t end = count > 0 ? static_cast<std::size_t>(count) : wanted;
    dirtyEnd_ = std::max(dirtyEnd_, std::min(end, kWindowBytes));
  }

  // Bytes from `from` up to `to` zero.
  void clear(std::size_t from, std::size_t to) {
    const std::size_t end = std::min(to, dirtyEnd_);
    if (from >= end) return;
    std::memset(window_.data() + from, 0, end - from);
    if (end == dirtyEnd_) dirtyEnd_ = from;
  }

 private:
  Window& window_;
  std::size_t& dirtyEnd_;
};

}  // namespace qx
