#include "qxio/stream.h"

#include <cstring>

#include "platform/platform.h"
#include "qxutil/memblock.h"

namespace qx {
namespace {

// The record pinned for one operation. A record that cannot be locked, or a
// block too small to hold one (a host's block, whatever its size prefix
// says), makes the operation a failure that changes nothing.
class Pinned {
 public:
  explicit Pinned(Stream stream)
      : stream_(stream), own_(OwnStream::recordOf(stream)), record_(own_ != nullptr ? own_ : lockRecord(stream)) {}
  ~Pinned() {
    if (record_ != nullptr && own_ == nullptr) qxUnlock(stream_);
  }
  Pinned(const Pinned&) = delete;
  Pinned& operator=(const Pinned&) = delete;

  explicit operator bool() const { return record_ != nullptr; }
  // An own stream's record, whose path OwnStream wrote and terminated.
  bool own() const { return own_ != nullptr; }
  StreamRecord* operator->() const { return record_; }
  StreamRecord& operator*() const { return *record_; }

 private:
  static StreamRecord* lockRecord(Stream stream) {
    if (qxCapacity(stream) < sizeof(StreamRecord)) return nullptr;
    return static_cast<StreamRecord*>(qxLock(stream));
  }

  Stream stream_;
  StreamRecord* own_;  // an own stream's record, which needs no pin
  StreamRecord* record_;
};

// The handle of an own stream: never a block's (the table's tokens stay far
// below it, and a native handle of that value cannot exist), and consulted
// only while an own stream is live on the thread, when every operation of
// the identification is on it.
constexpr Stream kOwnStreamHandle = 0xFFFFFFFFu;

constinit thread_local OwnStream* innermostOwn = nullptr;

void fillRecord(StreamRecord& record, const char* path, std::size_t length, std::uint16_t callerWord1,
                std::uint32_t callerLong1, std::uint32_t callerLong2, std::uint16_t callerWord2) {
  std::memcpy(record.path, path, length + 1);
  record.callerWord1 = callerWord1;
  record.callerLong1 = callerLong1;
  record.callerLong2 = callerLong2;
  record.callerWord2 = callerWord2;
  record.fileType = kFileTypeText;
  record.fileCreator = kFileCreatorMdos;
  record.lastError = fsNoErr;
  record.fileHandle = -1;
  record.reservedWord = 0;
  record.reservedLong = 0;
}

}  // namespace

Stream fsNew(const char* path, std::uint16_t callerWord1, std::uint32_t callerLong1,
             std::uint32_t callerLong2, std::uint16_t callerWord2) {
  // A path cut to fit would name another file: refuse it instead.
  const std::size_t length = strnlen(path, sizeof StreamRecord::path);
  if (length == sizeof StreamRecord::path) return 0;
  const Stream stream = qxAlloc(sizeof(StreamRecord));
  if (stream == 0) return 0;
  Pinned record(stream);
  if (!record) {
    qxFree(stream);
    return 0;
  }
  fillRecord(*record, path, length, callerWord1, callerLong1, callerLong2, callerWord2);
  return stream;
}

OwnStream::OwnStream(const char* path) : outer_(innermostOwn) {
  innermostOwn = this;
  const std::size_t length = strnlen(path, sizeof StreamRecord::path);
  if (length == sizeof StreamRecord::path) return;  // as fsNew refuses it
  fillRecord(record_, path, length, 0, 0, 0, 0);
  stream_ = kOwnStreamHandle;
}

OwnStream::~OwnStream() { innermostOwn = outer_; }

StreamRecord* OwnStream::recordOf(Stream stream) {
  OwnStream* own = innermostOwn;
  return own != nullptr && own->stream_ != 0 && stream == own->stream_ ? &own->record_ : nullptr;
}

void fsDispose(Stream stream) { qxFree(stream); }

std::int16_t fsOpenPerm(Stream stream, std::int16_t permission) {
  const std::uint16_t mode = permission == 1   ? platform::kOpenRead
                             : permission == 2 ? platform::kOpenWrite
                                               : platform::kOpenReadWrite;
  Pinned record(stream);
  if (!record) return fsOpenErr;
  record->lastError = fsNoErr;
  record->fileHandle = -1;
  // A host-built record need not hold a terminated path.
  char copy[sizeof StreamRecord::path + 1];
  const char* path = record->path;
  if (!record.own()) {
    std::memcpy(copy, record->path, sizeof record->path);
    copy[sizeof record->path] = '\0';
    path = copy;
  }
  record->fileHandle = platform::fileOpen(path, mode);
  if (record->fileHandle == -1) record->lastError = fsOpenErr;
  return record->lastError;
}

std::int16_t fsClose(Stream stream) {
  Pinned record(stream);
  if (!record) return fsIoErr;
  record->lastError = fsNoErr;
  if (record->fileHandle != -1) {
    if (platform::fileClose(record->fileHandle) == 0) {
      record->fileHandle = -1;
    } else {
      record->lastError = fsIoErr;
    }
  }
  return record->lastError;
}

std::int16_t fsRead(Stream stream, void* buffer, std::uint32_t count) {
  const auto wanted = static_cast<std::uint16_t>(count);
  Pinned record(stream);
  if (!record) return fsIoErr;
  record->lastError = fsNoErr;
  const std::int32_t delivered = platform::fileRead(record->fileHandle, buffer, wanted);
  if (delivered < 0) {
    record->lastError = fsIoErr;
  } else if (delivered == 0 && wanted != 0) {
    record->lastError = fsEofErr;
  }
  return record->lastError != fsNoErr ? record->lastError : static_cast<std::int16_t>(delivered);
}

std::uint32_t fsReadN(Stream stream, void* buffer, std::uint32_t count) {
  return static_cast<std::uint16_t>(fsRead(stream, buffer, count));
}

std::int16_t fsSeek(Stream stream, std::int32_t offset, std::int16_t origin) {
  Pinned record(stream);
  if (!record) return fsIoErr;
  record->lastError = fsNoErr;
  if (platform::fileSeek(record->fileHandle, offset, origin) == -1) record->lastError = fsIoErr;
  return record->lastError;
}

void fsGetExt(Stream stream, char (&extension)[kExtensionBuffer]) {
  extension[0] = '\0';
  Pinned record(stream);
  if (!record) return;
  char path[sizeof StreamRecord::path + 1];
  std::memcpy(path, record->path, sizeof record->path);
  path[sizeof record->path] = '\0';
  char withDot[platform::kExtensionBuffer];
  platform::splitExtension(path, withDot);
  if (withDot[0] == '.') std::strcpy(extension, withDot + 1);
}

bool fsIsOpen(Stream stream) {
  Pinned record(stream);
  return record && record->fileHandle != -1;
}

}  // namespace qx
