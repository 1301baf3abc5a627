// qxRecognizeMemory end to end on the input as it lies in libFuzzer's own
// buffer, so that any read past its end is caught. Bits 4 and 5 of the
// input's last byte choose the name it goes by: a name with the extension
// extensionFor picks, none at all, or one whose only dot is in a directory.
// Its record must be the one qxRecognizeDescriptor gives for a memory file
// holding the same bytes.
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qxid/qxid.h"

namespace {

std::string nameFor(const std::uint8_t* data, std::size_t size) {
  const char* extension = qxfuzz::extensionFor(data, size);
  const std::string withExtension = extension[0] != '\0' ? std::string("input.") + extension : "input";
  switch (size > 0 ? (data[size - 1] >> 4) & 3 : 0) {
    case 1: return "";
    case 2: return "folder.d/input";
    default: return withExtension;
  }
}

QxRequest requestFor(const std::string& name) {
  QxRequest request;
  std::memset(&request, 0x5A, sizeof request);
  std::memcpy(request.filePath, name.c_str(), name.size() + 1);
  return request;
}

// A descriptor of a regular file in memory holding the bytes, one per
// thread, as each has its own scratch file.
int memoryFile(const std::uint8_t* data, std::size_t size) {
  thread_local const int fd = ::memfd_create("qxid-fuzz-memory", MFD_CLOEXEC);
  if (fd < 0) qxfuzz::fail("memfd_create failed, errno", errno);
  if (::ftruncate(fd, 0) != 0) qxfuzz::fail("cannot empty the memory file, errno", errno);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t wrote = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (wrote <= 0) qxfuzz::fail("cannot write the memory file, errno", errno);
    done += static_cast<std::size_t>(wrote);
  }
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string name = nameFor(data, size);
  QxRequest fromMemory = requestFor(name);
  const std::int32_t result = qxRecognizeMemory(&fromMemory, data, size);
  qxfuzz::checkAnswer(fromMemory, result);

  QxRequest fromDescriptor = requestFor(name);
  const std::int32_t descriptorResult = qxRecognizeDescriptor(&fromDescriptor, memoryFile(data, size));
  if (descriptorResult != result || std::memcmp(&fromDescriptor, &fromMemory, sizeof fromMemory) != 0) {
    qxfuzz::fail("memory and descriptor records differ; memory format", fromMemory.formatId);
  }
  return 0;
}
