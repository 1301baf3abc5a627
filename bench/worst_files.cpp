// The benchmark's worst-case row: the costliest compound files the tests
// build (tests/support/worst_compound.cpp), each identified end to end a few
// times with a warm cache. Prints, for each, the best and the median time of
// one identification against the target of 50 ms, and the reads of the file
// that the compound file reader made for it; then the hostile files the tests
// bound the reads of (tests/support/hostile_files.cpp), each against the
// target of 500 ms. Exits 1 when a file is answered wrongly or misses its
// target.
//   qxid_worst_files [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "idfilcor/read_cache.h"
#include "support/hostile_files.h"
#include "support/identify.h"
#include "support/temp_files.h"
#include "support/worst_compound.h"

namespace {

constexpr double kTargetMs = 50.0;
constexpr double kHostileTargetMs = 500.0;

// The best and the median time of one identification of the file at path,
// and whether each gave the answer (any answer when it is null).
struct Timing {
  double best;
  double median;
  bool right;
};

Timing timeIdentifications(const std::string& path, int rounds, const std::int16_t* answer) {
  qxtest::findTypeOfPath(path);  // the file into the system's cache
  std::vector<double> times;
  bool right = true;
  for (int round = 0; round < rounds; ++round) {
    const auto started = std::chrono::steady_clock::now();
    const std::int16_t got = qxtest::findTypeOfPath(path);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    right = right && (answer == nullptr || got == *answer);
  }
  std::sort(times.begin(), times.end());
  return {times.front(), times[times.size() / 2], right};
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  bool met = true;
  std::printf("%-60s%10s%10s%10s\n", "worst compound file", "best ms", "median ms", "reads");
  for (const qxtest::WorstFile& worst : qxtest::worstCompoundFiles()) {
    const qxtest::TempDir dir;
    const std::string path = dir.write("file", worst.content);
    const std::uint64_t before = qx::ReadCache::fileReads();
    qxtest::findTypeOfPath(path);
    const std::uint64_t reads = qx::ReadCache::fileReads() - before;
    const Timing t = timeIdentifications(path, rounds, &worst.answer);
    std::printf("%-60s%10.1f%10.1f%10llu%s\n", worst.what.c_str(), t.best, t.median,
                static_cast<unsigned long long>(reads), t.right ? "" : "  WRONG ANSWER");
    met = met && t.right && t.median < kTargetMs;
  }
  std::printf("target: each under %.0f ms in a Release build: %s\n", kTargetMs, met ? "met" : "NOT MET");

  bool hostileMet = true;
  std::printf("\n%-90s%10s%10s\n", "hostile file", "best ms", "median ms");
  for (const auto& family : {qxtest::hostileWindows(), qxtest::hostileIndexWalks(), qxtest::hostileCompoundFiles()}) {
    for (const qxtest::NamedFile& file : family) {
      const qxtest::TempDir dir;
      const Timing t = timeIdentifications(dir.write(file.name, file.content), rounds, nullptr);
      std::printf("%-90s%10.1f%10.1f\n", file.what.c_str(), t.best, t.median);
      hostileMet = hostileMet && t.median < kHostileTargetMs;
    }
  }
  std::printf("target: each under %.0f ms in a Release build: %s\n", kHostileTargetMs, hostileMet ? "met" : "NOT MET");
  return met && hostileMet ? 0 : 1;
}
