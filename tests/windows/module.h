// qxid.dll as a Windows host reaches it: loaded by name, Recognize (and on
// 64 bits the block functions) found by name, streams built in memory the
// module can reach through the request record's 32-bit stream field, and
// the answer a call leaves in the record. Shared by the test hosts.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "qxid/qxid.h"

namespace qxtest {

inline constexpr std::uint32_t kStreamRecordSize = 292;
inline constexpr std::size_t kRecordPathField = 260;

// Stream record offsets, as the module's header documents them.
inline constexpr std::size_t kFileHandleAt = 0;
inline constexpr std::size_t kFileTypeAt = 18;
inline constexpr std::size_t kFileCreatorAt = 22;
inline constexpr std::size_t kPathAt = 26;

using RecognizeFn = decltype(&Recognize);

template <typename Fn>
Fn exported(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// How a host gets a memory block the module can reach through the record's
// 32-bit stream field.
class StreamMemory {
 public:
  explicit StreamMemory(HMODULE module) {
#if defined(_WIN64)
    // A 64-bit HGLOBAL does not fit the field: blocks come from the module.
    alloc_ = exported<decltype(&qxAlloc)>(module, "qxAlloc");
    lock_ = exported<decltype(&qxLock)>(module, "qxLock");
    unlock_ = exported<decltype(&qxUnlock)>(module, "qxUnlock");
    free_ = exported<decltype(&qxFree)>(module, "qxFree");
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

#if !defined(_WIN64)
  static HGLOBAL global(QxHandle block) { return reinterpret_cast<HGLOBAL>(static_cast<std::uintptr_t>(block)); }
#endif

 private:
#if defined(_WIN64)
  decltype(&qxAlloc) alloc_ = nullptr;
  decltype(&qxLock) lock_ = nullptr;
  decltype(&qxUnlock) unlock_ = nullptr;
  decltype(&qxFree) free_ = nullptr;
#endif
};

// The module, loaded for the object's lifetime.
class Module {
 public:
  Module() : handle_(LoadLibraryA("qxid.dll")), recognize_(exported<RecognizeFn>(handle_, "Recognize")), memory_(handle_) {}
  ~Module() {
    if (handle_ != nullptr) FreeLibrary(handle_);
  }
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  // Whether the module loaded and has every export a host needs.
  bool usable() const { return handle_ != nullptr && recognize_ != nullptr && memory_.usable(); }
  std::int32_t recognize(QxRequest& request) const { return recognize_(&request); }
  const StreamMemory& memory() const { return memory_; }

 private:
  HMODULE handle_;
  RecognizeFn recognize_;
  StreamMemory memory_;
};

template <typename T>
void put(unsigned char* record, std::size_t at, T value) {
  std::memcpy(record + at, &value, sizeof value);
}

// A closed stream for path, laid out as the module's header documents:
// every caller field 0, type "TEXT", creator "MDOS". 0 when there is none.
inline QxHandle buildStream(const StreamMemory& memory, const char* path) {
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
inline bool streamReturned(const StreamMemory& memory, QxHandle stream, const char* path) {
  const unsigned char* record = memory.lock(stream);
  if (record == nullptr) return false;
  std::int32_t fileHandle;
  std::memcpy(&fileHandle, record + kFileHandleAt, sizeof fileHandle);
  const bool intact = fileHandle == -1 && std::strcmp(reinterpret_cast<const char*>(record + kPathAt), path) == 0;
  memory.unlock(stream);
  return intact;
}

// What one call answered: the result and the record's answer fields, and
// what went wrong around the call, if anything.
struct Answer {
  std::int32_t result = 0;
  std::int32_t formatId = 0;
  std::string name;
  std::string ext;
  std::string fault;  // empty when the host's side of the call went right

  bool operator==(const Answer&) const = default;

  // The answer of an open that failed, a sharing violation included.
  static Answer openFailed() { return {QXID_OPEN_FAILED, -1, "", "", ""}; }

  std::string text() const {
    return std::to_string(result) + "/" + std::to_string(formatId) + " \"" + name + "\" \"" + ext + "\"" +
           (fault.empty() ? "" : " (" + fault + ")");
  }
};

inline Answer answerOf(std::int32_t result, const QxRequest& request) {
  return {result, request.formatId, std::string(request.formatName, strnlen(request.formatName, sizeof request.formatName)),
          std::string(request.formatExt, strnlen(request.formatExt, sizeof request.formatExt)), ""};
}

// Identifies path by the record's filePath, or with useStream through a
// stream the host builds (and checks it is handed back intact).
inline Answer identify(const Module& module, const char* path, bool useStream = false) {
  QxRequest request;
  std::memset(&request, 0, sizeof request);
  QxHandle stream = 0;
  if (useStream) {
    stream = buildStream(module.memory(), path);
    if (stream == 0) return {0, 0, "", "", "no stream could be built"};
    request.fileStream = stream;
  } else if (std::strlen(path) < sizeof request.filePath) {
    std::memcpy(request.filePath, path, std::strlen(path) + 1);
  }
  Answer answer = answerOf(module.recognize(request), request);
  if (stream != 0) {
    if (!streamReturned(module.memory(), stream, path)) answer.fault = "stream not returned intact";
    module.memory().free(stream);
  }
  return answer;
}

}  // namespace qxtest
