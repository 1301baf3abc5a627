// A host that loads the module, identifies one file through a stream of its
// own and unloads the module again, over and over: whatever the module takes
// while loaded must be given back at unload, so the host's resident memory
// stays flat however many cycles it runs.
//
//   qxid_unload_cycles LIBRARY FILE CYCLES
//
// Exit status 0 when every cycle identified the file and unloaded the module
// and memory grew by less than the bound; the figures go to standard output.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qxid/qxid.h"

namespace {

// Far above what the allocator's own bookkeeping may wander by, far below
// what a table kept per load adds up to over the cycles.
constexpr long kGrowthBoundKiB = 8 * 1024;
constexpr int kWarmUpCycles = 50;

// AddressSanitizer keeps the shadow of every place the module was ever
// mapped at, a few dozen KiB a load: there the figures are reported only,
// and its leak check at exit finds whatever an unload did not give back.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentMemoryCounts = false;
#else
constexpr bool kResidentMemoryCounts = true;
#endif

long residentKiB() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, "VmRSS:", 6) == 0) kib = std::strtol(line + 6, nullptr, 10);
  }
  std::fclose(status);
  return kib;
}

template <typename F>
F symbol(void* module, const char* name) {
  return reinterpret_cast<F>(dlsym(module, name));
}

// One cycle: load, identify the file by path and again through a stream the
// host allocates from the module and then leaves behind (freed by the
// unload, not by the host), unload. An empty string when all went well.
std::string cycle(const char* library, const char* file) {
  void* module = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) return std::string("cannot load: ") + dlerror();
  const auto recognize = symbol<std::int32_t (*)(QxRequest*)>(module, "Recognize");
  const auto alloc = symbol<QxHandle (*)(std::int32_t)>(module, "qxAlloc");
  const auto lock = symbol<void* (*)(QxHandle)>(module, "qxLock");
  const auto unlock = symbol<void (*)(QxHandle)>(module, "qxUnlock");
  if (recognize == nullptr || alloc == nullptr || lock == nullptr || unlock == nullptr) return "missing export";

  QxRequest request{};
  std::memcpy(request.filePath, file, std::strlen(file) + 1);
  const std::int32_t byPath = recognize(&request);
  const std::int32_t format = request.formatId;

  const QxHandle stream = alloc(292);
  auto* record = static_cast<unsigned char*>(lock(stream));
  if (record == nullptr) return "no stream block";
  std::memset(record, 0, 292);
  std::memset(record, 0xFF, 4);  // closed
  std::memcpy(record + 26, file, std::strlen(file) + 1);
  unlock(stream);
  request = QxRequest{};
  request.fileStream = stream;
  const std::int32_t byStream = recognize(&request);

  if (byPath != QXID_RECOGNISED || byStream != QXID_RECOGNISED || request.formatId != format) {
    return "answers " + std::to_string(byPath) + " and " + std::to_string(byStream);
  }
  if (dlclose(module) != 0) return std::string("cannot unload: ") + dlerror();
  // Still mapped would mean this host measures nothing.
  if (void* still = dlopen(library, RTLD_NOW | RTLD_NOLOAD)) {
    dlclose(still);
    return "still loaded after dlclose";
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s LIBRARY FILE CYCLES\n", argv[0]);
    return 2;
  }
  const int cycles = std::atoi(argv[3]);
  if (cycles <= kWarmUpCycles) {
    std::fprintf(stderr, "CYCLES must be more than %d\n", kWarmUpCycles);
    return 2;
  }
  long before = 0;
  for (int i = 0; i < cycles; ++i) {
    if (i == kWarmUpCycles) before = residentKiB();
    const std::string fault = cycle(argv[1], argv[2]);
    if (!fault.empty()) {
      std::printf("cycle %d: %s\n", i, fault.c_str());
      return 1;
    }
  }
  const long after = residentKiB();
  const long growth = after - before;
  std::printf("%d cycles: resident %ld KiB after %d, %ld KiB at the end, %+ld KiB (bound %ld)\n", cycles, before,
              kWarmUpCycles, after, growth, kGrowthBoundKiB);
  if (!kResidentMemoryCounts) return 0;
  return before > 0 && after > 0 && growth < kGrowthBoundKiB ? 0 : 1;
}
