#include "identify.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "long_path.h"
#include "qxid/qxid.h"

namespace qxcli {
namespace {

constexpr std::size_t kRecordPath = 260;  // the stream record's path, terminator included

Answer recognizePath(const char* path, bool explain) {
  QxRequest request{};
  std::memcpy(request.filePath, path, std::strlen(path) + 1);
  Answer answer;
  if (explain) {
    const qx::DecisionScope scope(answer.decision);
    answer.result = Recognize(&request);
  } else {
    answer.result = Recognize(&request);
  }
  answer.formatId = request.formatId;
  answer.name.assign(request.formatName, strnlen(request.formatName, sizeof request.formatName));
  answer.ext.assign(request.formatExt, strnlen(request.formatExt, sizeof request.formatExt));
  return answer;
}

// A short name that the module can open and that keeps the file's
// extension: the file seen through its directory's descriptor, or, when its
// own name is too long for that, a symbolic link in a private directory.
// The descriptor is named through this thread's own table, which a worker
// thread may not share with the rest of the process.
Answer recognizeLongPath(const std::string& path, bool explain) {
  const PathParts parts = splitPath(path);
  const int dirFd = openDirectoryPath(parts.directory);
  if (dirFd < 0) return recognizePath("", explain);
  const std::string proxy = "/proc/thread-self/fd/" + std::to_string(dirFd) + "/" + parts.base;
  Answer answer;
  if (proxy.size() < kRecordPath) {
    answer = recognizePath(proxy.c_str(), explain);
  } else {
    char dir[] = "/tmp/qxid.XXXXXX";
    if (::mkdtemp(dir) == nullptr) {
      ::close(dirFd);
      return recognizePath("", explain);
    }
    // Keep the extension: rules read it (a few letters at most, so a very
    // long one is cut well past anything a rule compares).
    const std::size_t dot = parts.base.rfind('.');
    const std::string extension = dot == std::string::npos ? "" : parts.base.substr(dot, 200);
    const std::string link = std::string(dir) + "/f" + extension;
    if (::symlink(proxy.c_str(), link.c_str()) == 0) {
      answer = recognizePath(link.c_str(), explain);
      ::unlink(link.c_str());
    } else {
      answer = recognizePath("", explain);
    }
    ::rmdir(dir);
  }
  ::close(dirFd);
  return answer;
}

}  // namespace

Answer identify(const std::string& path, bool explain) {
  if (path.size() < kRecordPath) return recognizePath(path.c_str(), explain);
  return recognizeLongPath(path, explain);
}

bool wasRead(const Answer& answer) {
  return answer.result == QXID_RECOGNISED || answer.result == QXID_UNRECOGNISED;
}

}  // namespace qxcli
