// The memory entry against the path entry, in one process, over the same
// list (bench/run.py builds it against the library under test).
//   memory LIST [ROUNDS]   loads every file of the NUL-separated list into
//                          memory, then times ROUNDS passes of
//                          qxRecognizeMemory over the loaded bytes and of
//                          Recognize over the paths, and prints the best of
//                          each: "memory SECONDS CPU" and "path SECONDS CPU".
//                          Fails if the two entries answer differently.
//   memory LIST --load     loads the files and stops
//   memory LIST --once     loads them and makes one pass of qxRecognizeMemory:
//                          under strace -c, the difference from --load is
//                          what the memory entry asks of the kernel
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "qxid/qxid.h"

namespace {

struct Loaded {
  std::string path;
  std::vector<unsigned char> bytes;
};

std::vector<Loaded> load(const char* list) {
  std::vector<Loaded> files;
  std::FILE* in = std::fopen(list, "r");
  if (in == nullptr) {
    std::perror(list);
    std::exit(2);
  }
  char* path = nullptr;
  std::size_t capacity = 0;
  while (::getdelim(&path, &capacity, '\0', in) > 0) {
    Loaded file{path, {}};
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      unsigned char chunk[65536];
      ssize_t got;
      while ((got = ::read(fd, chunk, sizeof chunk)) > 0) file.bytes.insert(file.bytes.end(), chunk, chunk + got);
      ::close(fd);
    }
    files.push_back(std::move(file));
  }
  std::free(path);
  std::fclose(in);
  return files;
}

QxRequest requestFor(const std::string& path) {
  QxRequest request{};
  if (path.size() < sizeof request.filePath) std::memcpy(request.filePath, path.c_str(), path.size() + 1);
  return request;
}

double now(clockid_t clock) {
  timespec t{};
  ::clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Timing {
  double seconds = 1e300;
  double cpu = 0;
};

template <typename Pass>
Timing best(int rounds, Pass pass) {
  Timing result;
  for (int r = 0; r < rounds; ++r) {
    const double wall = now(CLOCK_MONOTONIC);
    const double cpu = now(CLOCK_PROCESS_CPUTIME_ID);
    pass();
    const double seconds = now(CLOCK_MONOTONIC) - wall;
    if (seconds < result.seconds) result = {seconds, now(CLOCK_PROCESS_CPUTIME_ID) - cpu};
  }
  return result;
}

std::int32_t fromMemory(const Loaded& file) {
  QxRequest request = requestFor(file.path);
  return qxRecognizeMemory(&request, file.bytes.data(), file.bytes.size()) * 65536 + (request.formatId & 0xFFFF);
}

std::int32_t fromPath(const Loaded& file) {
  QxRequest request = requestFor(file.path);
  return Recognize(&request) * 65536 + (request.formatId & 0xFFFF);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fputs("usage: memory LIST [ROUNDS | --load | --once]   (LIST: NUL-separated paths)\n", stderr);
    return 2;
  }
  const std::vector<Loaded> files = load(argv[1]);
  const std::string mode = argc == 3 ? argv[2] : "";
  if (mode == "--load") return 0;
  if (mode == "--once") {
    long sum = 0;
    for (const Loaded& file : files) sum += fromMemory(file);
    return sum == 0 ? 1 : 0;
  }
  for (const Loaded& file : files) {
    if (fromMemory(file) != fromPath(file)) {
      std::fprintf(stderr, "%s: the memory entry answers differently\n", file.path.c_str());
      return 1;
    }
  }
  const int rounds = mode.empty() ? 5 : std::atoi(mode.c_str());
  volatile long sink = 0;
  const Timing memory = best(rounds, [&] {
    for (const Loaded& file : files) sink = sink + fromMemory(file);
  });
  const Timing path = best(rounds, [&] {
    for (const Loaded& file : files) sink = sink + fromPath(file);
  });
  std::printf("memory %.6f %.6f\npath %.6f %.6f\n", memory.seconds, memory.cpu, path.seconds, path.cpu);
  return 0;
}
