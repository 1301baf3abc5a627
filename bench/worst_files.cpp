// The benchmark's worst-case row: the costliest compound files the tests
// build (tests/support/worst_compound.cpp), each identified end to end a few
// times with a warm cache. Prints, for each, the best and the median time of
// one identification against the target of 50 ms, and the reads of the file
// that the compound file reader made for it; exits 1 when a file is answered
// wrongly or misses the target.
//   qxid_worst_files [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "idfilcor/read_cache.h"
#include "support/identify.h"
#include "support/temp_files.h"
#include "support/worst_compound.h"

namespace {

constexpr double kTargetMs = 50.0;

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  bool met = true;
  std::printf("%-60s%10s%10s%10s\n", "worst compound file", "best ms", "median ms", "reads");
  for (const qxtest::WorstFile& worst : qxtest::worstCompoundFiles()) {
    const qxtest::TempDir dir;
    const std::string path = dir.write("file", worst.content);
    qxtest::findTypeOfPath(path);  // the file into the system's cache
    std::vector<double> times;
    std::uint64_t reads = 0;
    bool right = true;
    for (int round = 0; round < rounds; ++round) {
      const std::uint64_t before = qx::ReadCache::fileReads();
      const auto started = std::chrono::steady_clock::now();
      right = qxtest::findTypeOfPath(path) == worst.answer && right;
      times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
      reads = qx::ReadCache::fileReads() - before;
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    std::printf("%-60s%10.1f%10.1f%10llu%s\n", worst.what.c_str(), times.front(), median,
                static_cast<unsigned long long>(reads), right ? "" : "  WRONG ANSWER");
    met = met && right && median < kTargetMs;
  }
  std::printf("target: each under %.0f ms in a Release build: %s\n", kTargetMs, met ? "met" : "NOT MET");
  return met ? 0 : 1;
}
