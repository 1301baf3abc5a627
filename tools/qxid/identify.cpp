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

// The file named by proxy, a path to it through a directory descriptor, or,
// when its own name makes that too long for the record, through a symbolic
// link to it in a private directory.
Answer recognizeThroughProxy(const std::string& proxy, const std::string& base, bool explain) {
  if (proxy.size() < kRecordPath) return recognizePath(proxy.c_str(), explain);
  char dir[] = "/tmp/qxid.XXXXXX";
  if (::mkdtemp(dir) == nullptr) return recognizePath("", explain);
  // Keep the extension: rules read it (a few letters at most, so a very
  // long one is cut well past anything a rule compares).
  const std::size_t dot = base.rfind('.');
  const std::string extension = dot == std::string::npos ? "" : base.substr(dot, 200);
  const std::string link = std::string(dir) + "/f" + extension;
  Answer answer;
  if (::symlink(proxy.c_str(), link.c_str()) == 0) {
    answer = recognizePath(link.c_str(), explain);
    ::unlink(link.c_str());
  } else {
    answer = recognizePath("", explain);
  }
  ::rmdir(dir);
  return answer;
}

// A path too long for the record: the file seen through its directory,
// opened here one component at a time and named through this thread's own
// table, which a worker thread may not share with the rest of the process.
Answer recognizeLongPath(const std::string& path, bool explain) {
  const PathParts parts = splitPath(path);
  const int dirFd = openDirectoryPath(parts.directory);
  if (dirFd < 0) return recognizePath("", explain);
  const std::string proxy = "/proc/thread-self/fd/" + std::to_string(dirFd) + "/" + parts.base;
  Answer answer = recognizeThroughProxy(proxy, parts.base, explain);
  ::close(dirFd);
  return answer;
}

}  // namespace

Answer identify(const std::string& path, bool explain) {
  if (path.size() < kRecordPath) return recognizePath(path.c_str(), explain);
  return recognizeLongPath(path, explain);
}

Answer identifyEntry(const DirectoryHandle& directory, const std::string& path, bool explain) {
  // A short path costs the system less to follow than the proxy.
  if (path.size() < kRecordPath) return recognizePath(path.c_str(), explain);
  const std::string base = splitPath(path).base;
  return recognizeThroughProxy(directory.entryPath(base), base, explain);
}

bool wasRead(const Answer& answer) {
  return answer.result == QXID_RECOGNISED || answer.result == QXID_UNRECOGNISED;
}

}  // namespace qxcli
