#include "walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "long_path.h"

namespace qxcli {
namespace {

// A directory entry as the walk needs it: its name and, for everything but
// plain files, what it is.
struct Entry {
  std::string name;
  unsigned char type;  // DT_* of the entry itself
  ino_t inode;
};

std::string join(const std::string& directory, const std::string& name) {
  if (!directory.empty() && directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

// Reads a directory's entries; false with errno when it cannot be read.
bool readEntries(const std::string& path, std::vector<Entry>& entries) {
  const int fd = openAnyLength(path, O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return false;
  }
  errno = 0;
  while (const dirent* d = ::readdir(dir)) {
    if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
    entries.push_back({d->d_name, d->d_type, d->d_ino});
    errno = 0;
  }
  const int readError = errno;
  ::closedir(dir);
  errno = readError;
  return readError == 0;
}

}  // namespace

void Walker::skip(const std::string& path, Skip kind) {
  Item item;
  item.path = path;
  item.skipped = kind;
  runner_.add(std::move(item));
}

void Walker::fail(const std::string& path, std::string reason) {
  Item item;
  item.path = path;
  item.failed = std::move(reason);
  runner_.add(std::move(item));
}

void Walker::operand(const std::string& path) {
  Item item;
  item.path = path;
  item.unexamined = true;
  // Without -r the path needs looking at only to be skipped or identified,
  // which the thread that identifies it does; with -r a directory is walked
  // here, in order.
  if (options_.recursive) {
    struct stat info {};
    if (statAnyLength(path, info, true) == 0 && S_ISDIR(info.st_mode)) {
      walk(path, info);
      return;
    }
  }
  runner_.add(std::move(item));
}

void Walker::walk(const std::string& path, const struct stat& info) {
  const DirectoryKey self{info.st_dev, info.st_ino};
  if (std::find(ancestors_.begin(), ancestors_.end(), self) != ancestors_.end()) {
    skip(path, Skip::loop);
    return;
  }
  runner_.flush();  // reading the directory may take a while
  std::vector<Entry> entries;
  if (!readEntries(path, entries)) {
    fail(path, std::string("cannot read directory: ") + std::strerror(errno));
    return;
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });

  ancestors_.push_back(self);
  for (const Entry& entry : entries) {
    const std::string child = join(path, entry.name);
    // Plain files are known from the entry alone; anything else is looked
    // at (a link through to its target with -L).
    if (entry.type == DT_REG) {
      runner_.add(Item{child, {info.st_dev, entry.inode, true}, {}, false, {}});
      continue;
    }
    if (entry.type == DT_LNK && !options_.followLinks) continue;
    struct stat childInfo {};
    if (statAnyLength(child, childInfo, options_.followLinks) != 0) {
      if (entry.type == DT_LNK) {
        fail(child, std::string("broken symbolic link: ") + std::strerror(errno));
      } else {
        fail(child, std::string("cannot open: ") + std::strerror(errno));
      }
      continue;
    }
    if (S_ISREG(childInfo.st_mode)) {
      runner_.add(Item{child, {childInfo.st_dev, childInfo.st_ino, true}, {}, false, {}});
    } else if (S_ISDIR(childInfo.st_mode)) {
      walk(child, childInfo);
    } else if (!S_ISLNK(childInfo.st_mode)) {
      skip(child, skipOf(childInfo.st_mode));
    }
  }
  ancestors_.pop_back();
}

bool Walker::list(int fd, bool nulSeparated) {
  const char separator = nulSeparated ? '\0' : '\n';
  std::vector<char> buffer(std::size_t{1} << 16);
  std::string partial;  // the start of a path that the last read cut
  for (;;) {
    runner_.flush();  // the read may wait
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    const char* at = buffer.data();
    const char* const end = at + got;
    while (const char* stop = static_cast<const char*>(std::memchr(at, separator, static_cast<std::size_t>(end - at)))) {
      partial.append(at, stop);
      if (!partial.empty()) operand(partial);  // an empty entry names nothing
      partial.clear();
      at = stop + 1;
    }
    partial.append(at, end);
  }
  if (!partial.empty()) operand(partial);  // the last path may lack its separator
  return true;
}

}  // namespace qxcli
