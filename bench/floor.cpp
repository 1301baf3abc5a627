// The floors of the benchmark, the least an identifier must do per file.
//   floor LIST          opens each file of a NUL-separated list, reads up to
//                       8 KiB from its start and closes it
//   floor LIST --module replays the module's file calls instead: one open
//                       (never blocking), fstat, a shared flock, its
//                       three reads from the start (1024 bytes, the
//                       compound-file signature read of 256, then 8192)
//                       with a seek back to 0 before the second and third,
//                       and close; what qxid cannot go below for a file
//                       that reaches the second window (within one
//                       identification the module's reopens of a regular
//                       file take back the file it has just closed)
//   floor --spin        no files: a fixed loop of arithmetic, to see what the
//                       machine gives N copies of work that needs nothing
//                       but a processor
// Prints how many files it read (the loop's result for --spin).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

char buffer[8192];

bool readStart(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool read = ::read(fd, buffer, sizeof buffer) >= 0;
  ::close(fd);
  return read;
}

bool replayModule(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  ::fstat(fd, &info);
  ::flock(fd, LOCK_SH | LOCK_NB);
  bool read = true;
  bool first = true;
  for (const std::size_t count : {std::size_t{1024}, std::size_t{256}, sizeof buffer}) {
    if (!first) ::lseek(fd, 0, SEEK_SET);
    first = false;
    read = ::read(fd, buffer, count) >= 0 && read;
  }
  ::close(fd);
  return read;
}

}  // namespace

// About a quarter of a second of one processor's arithmetic.
unsigned long spin() {
  volatile unsigned long sum = 0;
  for (unsigned long i = 0; i < 400'000'000UL; ++i) sum = sum + i * i;
  return sum;
}

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--spin") == 0) {
    std::printf("%lu\n", spin());
    return 0;
  }
  const bool module = argc == 3 && std::strcmp(argv[2], "--module") == 0;
  if (argc != 2 && !module) {
    std::fputs("usage: floor LIST [--module] | floor --spin   (LIST: NUL-separated paths)\n", stderr);
    return 2;
  }
  std::FILE* list = std::fopen(argv[1], "r");
  if (list == nullptr) {
    std::perror(argv[1]);
    return 2;
  }
  char* path = nullptr;
  std::size_t capacity = 0;
  unsigned long files = 0;
  while (::getdelim(&path, &capacity, '\0', list) > 0) {
    if (module ? replayModule(path) : readStart(path)) ++files;
  }
  std::free(path);
  std::fclose(list);
  std::printf("%lu\n", files);
  return 0;
}
