#include "identify.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "long_path.h"
#include "open_to_read.h"
#include "qxid/qxid.h"

namespace qxcli {
namespace {

// The longest name that the module reads an extension from: its stream
// record holds 260 bytes of path, the terminator included.
constexpr std::size_t kLongestName = 259;
template <typename Call>
Answer recognizeWith(const std::string& name, bool explain, Call call) {
  QxRequest request{};
  const std::string cut = recordName(name);
  std::memcpy(request.filePath, cut.c_str(), cut.size() + 1);
  Answer answer;
  if (explain) {
    const qx::DecisionScope scope(answer.decision);
    answer.result = call(request);
  } else {
    answer.result = call(request);
  }
  answer.formatId = request.formatId;
  answer.name.assign(request.formatName, strnlen(request.formatName, sizeof request.formatName));
  answer.ext.assign(request.formatExt, strnlen(request.formatExt, sizeof request.formatExt));
  return answer;
}

// The file opened as the module opens it, with its shared lock, or -1 (and
// errno) when it did not open or someone holds it under an exclusive lock.
int openForReading(const std::string& path, const DirectoryHandle* directory) {
  const int fd = openToRead(path, directory);
  if (fd < 0 || takeSharedLock(fd)) return fd;
  ::close(fd);
  errno = EWOULDBLOCK;
  return -1;
}

// The module answers a descriptor of -1 as it answers its own failed open:
// "did not open", or for a .URL name the shortcut, which it never opens.
Answer identifyOpened(int fd, const std::string& name, bool explain) {
  Answer answer = identifyDescriptor(fd, name, explain);
  if (fd >= 0) ::close(fd);
  return answer;
}

}  // namespace

std::string recordName(const std::string& name) {
  std::string base = splitPath(name).base;
  if (base.size() <= kLongestName) return base;
  // The extension as the module takes it: from the last dot of the part
  // after the last slash or backslash. Its start is kept, which rules read.
  const std::size_t component = base.find_last_of("/\\");
  const std::size_t dot = base.rfind('.');
  if (dot == std::string::npos || (component != std::string::npos && dot < component)) return "f";
  // Two bytes at least before the dot, which a drive prefix ("C:") would take.
  if (base.size() - dot <= kLongestName - 2) return base.substr(base.size() - kLongestName);
  return "f" + base.substr(dot, kLongestName - 1);
}

Answer identify(const std::string& path, bool explain) {
  // An empty path names no file: the module's answer for no stream.
  if (path.empty()) return recognizeWith(path, explain, [](QxRequest& request) { return Recognize(&request); });
  const int fd = openForReading(path, nullptr);
  return identifyOpened(fd, path, explain);
}

Answer identifyEntry(const DirectoryHandle& directory, const std::string& path, bool explain) {
  const std::string base = splitPath(path).base;
  return identifyOpened(openForReading(path, &directory), base, explain);
}

Answer identifyDescriptor(int fd, const std::string& name, bool explain) {
  return recognizeWith(name, explain, [fd](QxRequest& request) { return qxRecognizeDescriptor(&request, fd); });
}

Answer identifyMemory(const void* data, std::size_t size, const std::string& name, bool explain) {
  return recognizeWith(name, explain,
                       [data, size](QxRequest& request) { return qxRecognizeMemory(&request, data, size); });
}

bool wasRead(const Answer& answer) {
  return answer.result == QXID_RECOGNISED || answer.result == QXID_UNRECOGNISED;
}

}  // namespace qxcli
