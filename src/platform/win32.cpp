// Windows realisation of the platform seam: movable global memory, the
// kernel's _lopen file calls and the runtime's _splitpath.
//
// Memory blocks: on 32-bit Windows a block handle is the HGLOBAL itself, so a
// host can build a stream with GlobalAlloc and pass it in the request
// record's 32-bit stream field. A 64-bit HGLOBAL does not fit that field:
// there block handles are tokens of the block table (block_table.cpp) over
// the same global memory, as on every 64-bit build.
#include <windows.h>

#include <cstdlib>  // _splitpath, _MAX_EXT

#include "platform/platform.h"

#if defined(_WIN64)
#include "platform/block_table.h"
#endif

namespace qx::platform {
namespace {

// Flags 0 lets an unlocked movable block move to its new size.
constexpr UINT kReAllocFlags = 0;

}  // namespace

#if defined(_WIN64)

namespace {

void* globalAllocate(std::uint32_t bytes) { return GlobalAlloc(GMEM_MOVEABLE, bytes); }
void* globalPin(void* block) { return GlobalLock(block); }
void globalUnpin(void* block) { GlobalUnlock(block); }
void* globalResize(void* block, std::uint32_t bytes) { return GlobalReAlloc(block, bytes, kReAllocFlags); }
void globalRelease(void* block) { GlobalFree(block); }

}  // namespace

const NativeMemory& nativeMemory() {
  static constexpr NativeMemory global{
      .allocate = globalAllocate,
      .lock = globalPin,
      .unlock = globalUnpin,
      .reallocate = globalResize,
      .release = globalRelease,
  };
  return global;
}

#else

static_assert(sizeof(HGLOBAL) == sizeof(BlockHandle), "a 32-bit HGLOBAL is the block handle");

namespace {

HGLOBAL native(BlockHandle block) { return reinterpret_cast<HGLOBAL>(static_cast<std::uintptr_t>(block)); }
BlockHandle handleOf(HGLOBAL block) { return static_cast<BlockHandle>(reinterpret_cast<std::uintptr_t>(block)); }

}  // namespace

BlockHandle globalAlloc(std::uint32_t bytes) { return handleOf(GlobalAlloc(GMEM_MOVEABLE, bytes)); }

void* globalLock(BlockHandle block) { return GlobalLock(native(block)); }

void globalUnlock(BlockHandle block) { GlobalUnlock(native(block)); }

BlockHandle globalReAlloc(BlockHandle block, std::uint32_t bytes) {
  return handleOf(GlobalReAlloc(native(block), bytes, kReAllocFlags));
}

void globalFree(BlockHandle block) { GlobalFree(native(block)); }

std::uint32_t globalSize(BlockHandle block) { return static_cast<std::uint32_t>(GlobalSize(native(block))); }

#endif

// A device opens as well as a file does (CON, COM1, a named pipe), and
// reading one waits for input or takes it from its real reader.
std::int32_t fileOpen(const char* path, std::uint16_t mode) {
  const HFILE file = _lopen(path, mode);
  if (file == HFILE_ERROR) return -1;
  if (GetFileType(reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(file))) != FILE_TYPE_DISK) {
    _lclose(file);
    return -1;
  }
  return file;
}

std::int32_t fileRead(std::int32_t file, void* buffer, std::uint16_t count) {
  return static_cast<std::int32_t>(_lread(file, buffer, count));
}

std::int32_t fileSeek(std::int32_t file, std::int32_t offset, std::int32_t origin) {
  return _llseek(file, offset, origin);
}

std::int32_t fileClose(std::int32_t file) { return _lclose(file); }

// Every close closes here: sharing on Windows is mandatory, so a file kept
// open between reads would shut other programs out of it for the whole
// identification instead of for each read.
FileReuseScope::FileReuseScope() = default;
FileReuseScope::~FileReuseScope() = default;

void splitExtension(const char* path, char (&extension)[kExtensionBuffer]) {
  static_assert(kExtensionBuffer == _MAX_EXT);
  extension[0] = '\0';
  _splitpath(path, nullptr, nullptr, nullptr, extension);
}

}  // namespace qx::platform
