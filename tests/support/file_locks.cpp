#include "support/file_locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qxtest {

bool lockableElsewhere(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  const bool locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (fd >= 0) ::close(fd);
  return locked;
}

}  // namespace qxtest
