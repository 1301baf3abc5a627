#include "identify.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qxid/qxid.h"

namespace qxcli {
namespace {

constexpr std::size_t kRecordPath = 260;  // the stream record's path, terminator included

// An O_PATH descriptor of a directory, opened one component at a time so that
// no single call sees more than a component.
int openDirectory(const std::string& directory) {
  int fd = ::open(directory.empty() ? "." : directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0 || errno != ENAMETOOLONG) return fd;
  fd = ::open(directory[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  std::size_t at = 0;
  while (fd >= 0 && at < directory.size()) {
    std::size_t end = directory.find('/', at);
    if (end == std::string::npos) end = directory.size();
    if (end > at) {
      const std::string component = directory.substr(at, end - at);
      const int next = ::openat(fd, component.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      ::close(fd);
      fd = next;
    }
    at = end + 1;
  }
  return fd;
}

Answer recognizePath(const char* path) {
  QxRequest request{};
  std::memcpy(request.filePath, path, std::strlen(path) + 1);
  Answer answer;
  answer.result = Recognize(&request);
  answer.formatId = request.formatId;
  answer.name.assign(request.formatName, strnlen(request.formatName, sizeof request.formatName));
  answer.ext.assign(request.formatExt, strnlen(request.formatExt, sizeof request.formatExt));
  return answer;
}

// A short name that the module can open and that keeps the file's
// extension: the file seen through its directory's descriptor, or, when its
// own name is too long for that, a symbolic link in a private directory.
Answer recognizeLongPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash == 0 ? 1 : slash);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const int dirFd = openDirectory(directory);
  if (dirFd < 0) return recognizePath("");
  std::string proxy = "/proc/self/fd/" + std::to_string(dirFd) + "/" + base;
  Answer answer;
  if (proxy.size() < kRecordPath) {
    answer = recognizePath(proxy.c_str());
  } else {
    char dir[] = "/tmp/qxid.XXXXXX";
    if (::mkdtemp(dir) == nullptr) {
      ::close(dirFd);
      return recognizePath("");
    }
    // Keep the extension: rules read it (a few letters at most, so a very
    // long one is cut well past anything a rule compares).
    const std::size_t dot = base.rfind('.');
    std::string extension = dot == std::string::npos ? "" : base.substr(dot, 200);
    const std::string link = std::string(dir) + "/f" + extension;
    if (::symlink(proxy.c_str(), link.c_str()) == 0) {
      answer = recognizePath(link.c_str());
      ::unlink(link.c_str());
    } else {
      answer = recognizePath("");
    }
    ::rmdir(dir);
  }
  ::close(dirFd);
  return answer;
}

}  // namespace

Answer identify(const std::string& path) {
  if (path.size() < kRecordPath) return recognizePath(path.c_str());
  return recognizeLongPath(path);
}

}  // namespace qxcli
