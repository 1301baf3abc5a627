// The floor of the benchmark: the least any identifier must do per file.
// Opens each file of a NUL-separated list, reads up to 8 KiB from its start
// and closes it; prints how many files it read.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: floor LIST (NUL-separated paths)\n", stderr);
    return 2;
  }
  std::FILE* list = std::fopen(argv[1], "r");
  if (list == nullptr) {
    std::perror(argv[1]);
    return 2;
  }
  static char buffer[8192];
  char* path = nullptr;
  std::size_t capacity = 0;
  unsigned long files = 0;
  while (::getdelim(&path, &capacity, '\0', list) > 0) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    if (::read(fd, buffer, sizeof buffer) >= 0) ++files;
    ::close(fd);
  }
  std::free(path);
  std::fclose(list);
  std::printf("%lu\n", files);
  return 0;
}
