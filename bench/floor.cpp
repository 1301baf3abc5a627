// The floors of the benchmark, the least an identifier must do per file.
//   floor LIST          opens each file of a NUL-separated list, reads up to
//                       8 KiB from its start and closes it
//   floor LIST --module replays the module's file calls instead: one open
//                       (never blocking), fstat, a shared flock, one
//                       positioned read of the first 8 KiB (none for a file
//                       of size 0), and close; what qxid cannot go below for
//                       a file answered from its start (the module reads
//                       the first 8 KiB once per identification and serves
//                       its later reads of those bytes from memory)
//   floor LIST --listed the calls of qxid -j 1 for each path of a list: the
//                       path's directory opened once for consecutive paths
//                       in it and its listing read, then for each file a
//                       stat of its name there where the listing does not
//                       show it as a regular file (how the tool tells a FIFO
//                       or a device in a list from a file without opening
//                       it) and the module's calls as --module makes them,
//                       opening the name in that directory; what qxid -j 1
//                       --files-from cannot go below (it reads a listing
//                       once 16 paths fall in one directory)
//   floor LIST --threads N
//                       the same on N threads of one process sharing the
//                       list, as qxid -j N does: the ceiling of qxid -j N
//                       measured the way the tool runs
//   floor --spin        no files: a fixed loop of arithmetic, to see what the
//                       machine gives N copies of work that needs nothing
//                       but a processor
// Prints how many files it read (the loop's result for --spin).
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace {

constexpr std::size_t kWindow = 8192;

bool readStart(const char* path, char* buffer) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool read = ::read(fd, buffer, kWindow) >= 0;
  ::close(fd);
  return read;
}

// The module's calls on name, opened in directory (AT_FDCWD for a path).
bool replayModuleAt(int directory, const char* name, char* buffer) {
  const int fd = ::openat(directory, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  ::flock(fd, LOCK_SH | LOCK_NB);
  const bool read = regular && (info.st_size == 0 || ::pread(fd, buffer, kWindow, 0) >= 0);
  ::close(fd);
  return read;
}

bool replayModule(const char* path, char* buffer) { return replayModuleAt(AT_FDCWD, path, buffer); }

// The directory of the paths last replayed on this thread, held while the
// next ones share it, and the names its listing shows as regular files.
struct HeldDirectory {
  std::string part;
  int fd = -1;
  std::unordered_set<std::string> regular;
  ~HeldDirectory() {
    if (fd >= 0) ::close(fd);
  }
};

void readListing(HeldDirectory& held) {
  held.regular.clear();
  alignas(dirent64) char entries[16384];
  ssize_t got = 0;
  while ((got = ::getdents64(held.fd, entries, sizeof entries)) > 0) {
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
      if (entry->d_type == DT_REG) held.regular.insert(entry->d_name);
      at += entry->d_reclen;
    }
  }
}

bool replayListed(const char* path, char* buffer) {
  static thread_local HeldDirectory held;
  const char* slash = std::strrchr(path, '/');
  const std::string part = slash == nullptr ? "." : std::string(path, static_cast<std::size_t>(slash - path));
  const char* name = slash == nullptr ? path : slash + 1;
  if (held.fd < 0 || part != held.part) {
    if (held.fd >= 0) ::close(held.fd);
    held.fd = ::open(part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    held.part = part;
    readListing(held);
  }
  if (!held.regular.contains(name)) {
    struct stat info {};
    if (::fstatat(held.fd, name, &info, 0) != 0 || !S_ISREG(info.st_mode)) return false;
  }
  return replayModuleAt(held.fd, name, buffer);
}

// About a quarter of a second of one processor's arithmetic.
unsigned long spin() {
  volatile unsigned long sum = 0;
  for (unsigned long i = 0; i < 400'000'000UL; ++i) sum = sum + i * i;
  return sum;
}

// The whole list, read before any file is: the threads then share nothing
// but the index of the next run of paths.
std::vector<std::string> readList(std::FILE* list) {
  std::vector<std::string> paths;
  char* path = nullptr;
  std::size_t capacity = 0;
  ssize_t length = 0;
  while ((length = ::getdelim(&path, &capacity, '\0', list)) > 0) {
    paths.emplace_back(path, static_cast<std::size_t>(length - 1));
  }
  std::free(path);
  return paths;
}

enum class Calls { floor, module, listed };

bool replay(Calls calls, const char* path, char* buffer) {
  switch (calls) {
    case Calls::module: return replayModule(path, buffer);
    case Calls::listed: return replayListed(path, buffer);
    case Calls::floor: break;
  }
  return readStart(path, buffer);
}

unsigned long readAll(const std::vector<std::string>& paths, Calls calls, unsigned threads) {
  // Runs of paths, as qxid's workers take them, keep the shared index cold.
  constexpr std::size_t kRun = 128;
  std::atomic<std::size_t> next{0};
  std::atomic<unsigned long> files{0};
  auto work = [&] {
    // A descriptor table of its own, as each of qxid's workers has (on
    // Linux): threads sharing one queue on its lock whenever they open or
    // close.
    if (threads > 1) ::unshare(CLONE_FILES);
    std::vector<char> buffer(kWindow);
    unsigned long read = 0;
    for (;;) {
      const std::size_t first = next.fetch_add(kRun, std::memory_order_relaxed);
      if (first >= paths.size()) break;
      const std::size_t last = std::min(paths.size(), first + kRun);
      for (std::size_t i = first; i < last; ++i) {
        const char* path = paths[i].c_str();
        if (replay(calls, path, buffer.data())) ++read;
      }
    }
    files += read;
  };
  if (threads <= 1) {
    work();
    return files;
  }
  std::vector<std::thread> workers;
  workers.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) workers.emplace_back(work);
  for (std::thread& worker : workers) worker.join();
  return files;
}

int usage() {
  std::fputs("usage: floor LIST [--module | --listed] [--threads N] | floor --spin   (LIST: NUL-separated paths)\n",
             stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--spin") == 0) {
    std::printf("%lu\n", spin());
    return 0;
  }
  if (argc < 2) return usage();
  Calls calls = Calls::floor;
  unsigned threads = 1;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--module") == 0) {
      calls = Calls::module;
    } else if (std::strcmp(argv[i], "--listed") == 0) {
      calls = Calls::listed;
    } else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
      char* end = nullptr;
      const unsigned long n = std::strtoul(argv[++i], &end, 10);
      if (*end != '\0' || n < 1 || n > 1024) return usage();
      threads = static_cast<unsigned>(n);
    } else {
      return usage();
    }
  }
  std::FILE* list = std::fopen(argv[1], "r");
  if (list == nullptr) {
    std::perror(argv[1]);
    return 2;
  }
  const std::vector<std::string> paths = readList(list);
  std::fclose(list);
  std::printf("%lu\n", readAll(paths, calls, threads));
  return 0;
}
