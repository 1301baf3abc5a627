#include "open_to_read.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "long_path.h"

namespace qxcli {

int openToRead(const std::string& path, const DirectoryHandle* directory) {
  constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd;
  do {
    fd = directory != nullptr ? ::openat(directory->fd(), path.c_str() + lastComponentAt(path), kFlags)
                              : openAnyLength(path, kFlags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool takeSharedLock(int fd) { return ::flock(fd, LOCK_SH | LOCK_NB) == 0 || errno != EWOULDBLOCK; }

}  // namespace qxcli
