// qxid_host: a Windows host of qxid.dll, written as an application would
// write one: it loads the module, finds Recognize by name, fills a request
// record for each path and prints the line of `qxid --tsv`: result, format
// ID, name, extension and path, separated by tabs.
//
//   qxid_host [--stream] [--hold FILE] PATH...
//
//   --stream     identify each PATH through a stream that the host builds
//                itself and passes with an empty filePath; afterwards the
//                stream must still be the host's, closed, with its path.
//   --hold FILE  keep FILE open through another handle meanwhile.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "qxid/qxid.h"

namespace {

constexpr std::uint32_t kStreamRecordSize = 292;
constexpr std::size_t kRecordPathField = 260;

// Stream record offsets, as the module's header documents them.
constexpr std::size_t kFileHandleAt = 0;
constexpr std::size_t kFileTypeAt = 18;
constexpr std::size_t kFileCreatorAt = 22;
constexpr std::size_t kPathAt = 26;

using RecognizeFn = decltype(&Recognize);

// How this host gets a memory block the module can reach through the
// record's 32-bit stream field.
class StreamMemory {
 public:
  explicit StreamMemory(HMODULE module) {
#if defined(_WIN64)
    // A 64-bit HGLOBAL does not fit the field: blocks come from the module.
    alloc_ = reinterpret_cast<decltype(&qxAlloc)>(reinterpret_cast<void*>(GetProcAddress(module, "qxAlloc")));
    lock_ = reinterpret_cast<decltype(&qxLock)>(reinterpret_cast<void*>(GetProcAddress(module, "qxLock")));
    unlock_ = reinterpret_cast<decltype(&qxUnlock)>(reinterpret_cast<void*>(GetProcAddress(module, "qxUnlock")));
    free_ = reinterpret_cast<decltype(&qxFree)>(reinterpret_cast<void*>(GetProcAddress(module, "qxFree")));
#else
    (void)module;
#endif
  }

  bool usable() const {
#if defined(_WIN64)
    return alloc_ != nullptr && lock_ != nullptr && unlock_ != nullptr && free_ != nullptr;
#else
    return true;
#endif
  }

  // A block with a payload of `size` bytes; 0 when there is none.
  QxHandle alloc(std::uint32_t size) const {
#if defined(_WIN64)
    return alloc_(static_cast<std::int32_t>(size));
#else
    // Movable memory, size prefix included, exactly as the module allocates.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size + 4);
    if (block == nullptr) return 0;
    void* base = GlobalLock(block);
    if (base == nullptr) {
      GlobalFree(block);
      return 0;
    }
    std::memcpy(base, &size, sizeof size);
    GlobalUnlock(block);
    return static_cast<QxHandle>(reinterpret_cast<std::uintptr_t>(block));
#endif
  }

  // The payload's address, or null.
  unsigned char* lock(QxHandle block) const {
#if defined(_WIN64)
    return static_cast<unsigned char*>(lock_(block));
#else
    auto* base = static_cast<unsigned char*>(GlobalLock(global(block)));
    return base == nullptr ? nullptr : base + 4;
#endif
  }

  void unlock(QxHandle block) const {
#if defined(_WIN64)
    unlock_(block);
#else
    GlobalUnlock(global(block));
#endif
  }

  void free(QxHandle block) const {
#if defined(_WIN64)
    free_(block);
#else
    GlobalFree(global(block));
#endif
  }

 private:
#if defined(_WIN64)
  decltype(&qxAlloc) alloc_ = nullptr;
  decltype(&qxLock) lock_ = nullptr;
  decltype(&qxUnlock) unlock_ = nullptr;
  decltype(&qxFree) free_ = nullptr;
#else
  static HGLOBAL global(QxHandle block) { return reinterpret_cast<HGLOBAL>(static_cast<std::uintptr_t>(block)); }
#endif
};

template <typename T>
void put(unsigned char* record, std::size_t at, T value) {
  std::memcpy(record + at, &value, sizeof value);
}

// A closed stream for path, laid out as the module's header documents:
// every caller field 0, type "TEXT", creator "MDOS".
QxHandle buildStream(const StreamMemory& memory, const char* path) {
  if (std::strlen(path) >= kRecordPathField) return 0;
  const QxHandle stream = memory.alloc(kStreamRecordSize);
  if (stream == 0) return 0;
  unsigned char* record = memory.lock(stream);
  if (record == nullptr) {
    memory.free(stream);
    return 0;
  }
  std::memset(record, 0, kStreamRecordSize);
  put<std::int32_t>(record, kFileHandleAt, -1);
  put<std::uint32_t>(record, kFileTypeAt, 0x54455854);
  put<std::uint32_t>(record, kFileCreatorAt, 0x4D444F53);
  std::memcpy(record + kPathAt, path, std::strlen(path) + 1);
  memory.unlock(stream);
  return stream;
}

// Whether the module left the host's stream as a host may reuse it: still
// allocated, closed, its path unchanged.
bool streamReturned(const StreamMemory& memory, QxHandle stream, const char* path) {
  const unsigned char* record = memory.lock(stream);
  if (record == nullptr) return false;
  std::int32_t fileHandle;
  std::memcpy(&fileHandle, record + kFileHandleAt, sizeof fileHandle);
  const bool intact = fileHandle == -1 && std::strcmp(reinterpret_cast<const char*>(record + kPathAt), path) == 0;
  memory.unlock(stream);
  return intact;
}

void printAnswer(std::int32_t result, const QxRequest& request, const char* path) {
  std::printf("%d\t%d\t%.*s\t%.*s\t%s\n", result, request.formatId,
              static_cast<int>(strnlen(request.formatName, sizeof request.formatName)), request.formatName,
              static_cast<int>(strnlen(request.formatExt, sizeof request.formatExt)), request.formatExt, path);
}

}  // namespace

int main(int argc, char** argv) {
  // The lines must match the native tool's byte for byte: no CR added.
  _setmode(_fileno(stdout), _O_BINARY);

  bool hostStreams = false;
  const char* held = nullptr;
  int first = 1;
  for (; first < argc; ++first) {
    if (std::strcmp(argv[first], "--stream") == 0) {
      hostStreams = true;
    } else if (std::strcmp(argv[first], "--hold") == 0 && first + 1 < argc) {
      held = argv[++first];
    } else {
      break;
    }
  }

  HMODULE module = LoadLibraryA("qxid.dll");
  if (module == nullptr) {
    std::fprintf(stderr, "qxid_host: cannot load qxid.dll (error %lu)\n", GetLastError());
    return 2;
  }
  const auto recognize = reinterpret_cast<RecognizeFn>(reinterpret_cast<void*>(GetProcAddress(module, "Recognize")));
  const StreamMemory memory(module);
  if (recognize == nullptr || !memory.usable()) {
    std::fprintf(stderr, "qxid_host: qxid.dll lacks an export\n");
    return 2;
  }

  HANDLE holder = INVALID_HANDLE_VALUE;
  if (held != nullptr) {
    // An ordinary reader that shares the file with anyone: the module's
    // exclusive open must still fail while it is there.
    holder = CreateFileA(held, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (holder == INVALID_HANDLE_VALUE) {
      std::fprintf(stderr, "qxid_host: cannot open %s\n", held);
      return 2;
    }
  }

  for (int i = first; i < argc; ++i) {
    const char* path = argv[i];
    QxRequest request;
    std::memset(&request, 0, sizeof request);
    QxHandle stream = 0;
    if (hostStreams) {
      stream = buildStream(memory, path);
      request.fileStream = stream;
    } else if (std::strlen(path) < sizeof request.filePath) {
      std::memcpy(request.filePath, path, std::strlen(path) + 1);
    }
    const std::int32_t result = recognize(&request);
    printAnswer(result, request, path);
    if (stream != 0) {
      if (!streamReturned(memory, stream, path)) std::printf("stream not returned intact: %s\n", path);
      memory.free(stream);
    }
  }

  if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
  FreeLibrary(module);
  return 0;
}
