// Recognize end to end through the C interface, on a file holding the input.
// Bit 3 of the input's last byte hands the file over as a stream record the
// host built itself (with an empty path) instead of a path.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "qxid/qxid.h"
#include "qxio/stream.h"

namespace {

QxHandle hostStream(const std::string& path) {
  const QxHandle block = qxAlloc(static_cast<std::int32_t>(sizeof(qx::StreamRecord)));
  auto* record = static_cast<qx::StreamRecord*>(qxLock(block));
  std::memset(record, 0, sizeof *record);
  record->fileHandle = -1;
  std::memcpy(record->path, path.c_str(), path.size() + 1);
  qxUnlock(block);
  return block;
}

// Nothing of the identification still holds the file: another open of it
// can take an exclusive flock, which any lock the module left, shared or
// exclusive, would refuse. 0 when it can; the errno of the open or the lock
// that failed otherwise.
int lockLeftOn(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  const int left = ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
  ::close(fd);
  return left;
}

// The lowest descriptor number free: a descriptor the identification left
// open takes it, so it moves.
int lowestFreeDescriptor() {
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) ::close(fd);
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = qxfuzz::writeScratch(data, size, qxfuzz::extensionFor(data, size));
  QxRequest request;
  std::memset(&request, 0x5A, sizeof request);
  request.fileStream = 0;
  const bool viaHostStream = size > 0 && (data[size - 1] & 0x08) != 0;
  if (viaHostStream) {
    request.filePath[0] = '\0';
    request.fileStream = hostStream(path);
  } else {
    std::memcpy(request.filePath, path.c_str(), path.size() + 1);
  }

  const int freeBefore = lowestFreeDescriptor();
  qxfuzz::checkAnswer(request, Recognize(&request));
  if (lowestFreeDescriptor() != freeBefore) qxfuzz::fail("descriptor left open after Recognize; format", request.formatId);
  if (const int left = lockLeftOn(path); left != 0) qxfuzz::fail("file still locked after Recognize; errno", left);

  if (viaHostStream) {
    if (qx::fsIsOpen(request.fileStream)) qxfuzz::fail("host stream left open; format", request.formatId);
    qxFree(request.fileStream);
  }
  return 0;
}
