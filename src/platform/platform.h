// The operating-system seam. Everything the support library needs from the
// platform, and nothing more: one implementation per system (posix.cpp,
// win32.cpp). No other code includes an OS header.
#pragma once

#include <cstdint>

namespace qx::platform {

// A movable memory block, reached through a 32-bit handle (0 is no block).
using BlockHandle = std::uint32_t;

// Open modes of fileOpen: read, write, read and write, each with the sharing
// that fileOpen describes.
inline constexpr std::uint16_t kOpenRead = 0x10;
inline constexpr std::uint16_t kOpenWrite = 0x11;
inline constexpr std::uint16_t kOpenReadWrite = 0x12;

// At least `bytes` bytes of movable memory, not cleared; 0 when there is none.
BlockHandle globalAlloc(std::uint32_t bytes);
// The block's current address, pinned until the matching unlock; null on failure
// (an unknown handle included).
void* globalLock(BlockHandle block);
void globalUnlock(BlockHandle block);
// The block resized to `bytes`, contents kept up to the smaller size; the
// handle to use from then on, or 0 with the old block intact.
BlockHandle globalReAlloc(BlockHandle block, std::uint32_t bytes);
void globalFree(BlockHandle block);
// The bytes the block really has (at least what its allocation asked for),
// whatever a host wrote into them; 0 for an unknown handle.
std::uint32_t globalSize(BlockHandle block);

// An existing regular file opened (never created) at position 0; its handle,
// or -1. Anything else (a directory, FIFO, socket or device) is refused
// before anything is read from it: reading it could take data from its real
// reader or wait for ever. On Windows the open is exclusive, by the system's
// share modes. On POSIX, which has no share modes, it takes a shared advisory
// lock: readers never shut each other out, and the open fails while someone
// holds the file under an exclusive lock, as a writer at work does.
std::int32_t fileOpen(const char* path, std::uint16_t mode);
// Up to count bytes from the current position: the number delivered, 0 at end
// of file, -1 on failure. A file whose size was 0 when it opened delivers 0
// and is never read: files the kernel makes up as they are read (procfs)
// show that size, and some of them change when read.
std::int32_t fileRead(std::int32_t file, void* buffer, std::uint16_t count);
// The position moved (origin 0 start, 1 current, 2 end); the new position,
// or -1 on failure.
std::int32_t fileSeek(std::int32_t file, std::int32_t offset, std::int32_t origin);
// 0 on success, anything else on failure.
std::int32_t fileClose(std::int32_t file);

// One identification of one file on this thread. While a scope lasts, the
// platform may keep a file that is closed open (and its sharing taken) for
// the thread's next open of the same path, which then stands at position 0
// as a new open would; every file so kept is closed when the last scope of
// the thread ends. Outside a scope a close always closes.
class FileReuseScope {
 public:
  FileReuseScope();
  ~FileReuseScope();
  FileReuseScope(const FileReuseScope&) = delete;
  FileReuseScope& operator=(const FileReuseScope&) = delete;
};

inline constexpr int kExtensionBuffer = 256;
// The extension of the path's last component, dot included, at most 255
// characters, or the empty string.
void splitExtension(const char* path, char (&extension)[kExtensionBuffer]);

}  // namespace qx::platform
