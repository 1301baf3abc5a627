// qxid_reload: a host that loads the module, identifies a few files and
// unloads it again, cycle after cycle. Every cycle must give the first
// cycle's answers and the module must really be gone after each unload;
// with --memory, what a load takes the unload must also give back: the
// heap bytes in use stay flat.
//
//   qxid_reload [--memory] CYCLES FILE...
//
// --memory  also require the heap bytes in use to stay flat.
//
// Every FILE is identified by path and through a stream the host builds,
// so that each cycle also allocates and frees a host block.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "module.h"
#include "report.h"

namespace {

using namespace qxtest;

// Cycles before the first reading of memory: the heap and the loader's own
// caches grow to their working size first.
constexpr int kWarmUpCycles = 20;
// Growth allowed over the measured cycles, in bytes per cycle: anything a
// load keeps after its unload (a table, a buffer, a pool of the runtime
// linked into the module) costs more.
constexpr std::size_t kAllowedGrowthPerCycle = 1024;

// The bytes the process's heaps hold in use. Blocks in use, not the memory
// committed: freed blocks the heap keeps for reuse, and the holes that
// blocks of different sizes leave, are no growth.
std::size_t heapBytesInUse() {
  HANDLE heaps[64];
  DWORD count = GetProcessHeaps(64, heaps);
  if (count > 64) count = 64;
  std::size_t total = 0;
  for (DWORD i = 0; i < count; ++i) {
    if (!HeapLock(heaps[i])) continue;
    PROCESS_HEAP_ENTRY entry{};
    while (HeapWalk(heaps[i], &entry)) {
      if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) total += entry.cbData;
    }
    HeapUnlock(heaps[i]);
  }
  return total;
}

std::vector<Answer> identifyAll(const Module& module, const std::vector<std::string>& files) {
  std::vector<Answer> answers;
  for (const std::string& file : files) {
    answers.push_back(identify(module, file.c_str()));
    answers.push_back(identify(module, file.c_str(), true));
  }
  return answers;
}

}  // namespace

int main(int argc, char** argv) {
  Report report;
  const bool checkMemory = argc > 1 && std::strcmp(argv[1], "--memory") == 0;
  const int firstArgument = checkMemory ? 2 : 1;
  const int cycles = argc > firstArgument ? std::atoi(argv[firstArgument]) : 0;
  if (argc < firstArgument + 2 || cycles <= kWarmUpCycles) {
    report.fail("usage: qxid_reload [--memory] CYCLES FILE... (more than %d cycles)", kWarmUpCycles);
    return 2;
  }
  const std::vector<std::string> files(argv + firstArgument + 1, argv + argc);

  std::vector<Answer> first;
  std::size_t before = 0;
  for (int cycle = 1; cycle <= cycles && report.failures() == 0; ++cycle) {
    {
      const Module module;
      if (!module.usable()) {
        report.fail("cycle %d: cannot load qxid.dll or it lacks an export (error %lu)", cycle, GetLastError());
        break;
      }
      const std::vector<Answer> answers = identifyAll(module, files);
      if (cycle == 1) first = answers;
      for (std::size_t i = 0; i < answers.size(); ++i) {
        if (answers[i] != first[i]) {
          report.fail("cycle %d: %s answered %s, in the first cycle %s", cycle, files[i / 2].c_str(),
                      answers[i].text().c_str(), first[i].text().c_str());
        }
      }
    }
    if (GetModuleHandleA("qxid.dll") != nullptr) report.fail("cycle %d: qxid.dll is still loaded after its unload", cycle);
    if (cycle == kWarmUpCycles) before = heapBytesInUse();
  }
  if (report.failures() != 0) return 1;
  if (!checkMemory) return report.finish("%d load, identify and unload cycles gave the same answers", cycles);

  const std::size_t after = heapBytesInUse();
  const std::size_t measured = static_cast<std::size_t>(cycles - kWarmUpCycles);
  const std::size_t growth = after > before ? after - before : 0;
  report.note("heap bytes in use after %d cycles: %lu KiB, after %d: %lu KiB", kWarmUpCycles,
              static_cast<unsigned long>(before / 1024), cycles, static_cast<unsigned long>(after / 1024));
  if (growth > kAllowedGrowthPerCycle * measured) {
    report.fail("heap bytes in use grew by %lu KiB over %lu cycles: the unload keeps what the load took",
                static_cast<unsigned long>(growth / 1024), static_cast<unsigned long>(measured));
  }
  return report.finish("%d load, identify and unload cycles gave the same answers in flat memory", cycles);
}
