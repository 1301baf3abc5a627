// The window scans one at a time, over the windows of a list of files: each
// file's first 8192 bytes in a window with zeros past them, as the second
// read leaves it (the header stage's scans get the count of the first read).
// The windows are taken a group at a time, small enough to stay in the
// cache, and read just before each scan runs over them, as a file's window
// is while it is identified. A scan sees a group once a round, after every
// other group: run over the same few windows again and again, the branch
// predictor learns where their candidates are, and a search whose branches
// follow the bytes looks faster than it is. The best round of each group
// counts, so a disturbed pass costs nothing. Prints each scan's mean nanoseconds a window and how many
// windows it answered for, so that two builds' answers can be compared.
//   qxid_scans_bench LIST [ROUNDS]   LIST separated by NUL bytes
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "idfilcor/detectors.h"
#include "idfilcor/driver_scans.h"
#include "idfilcor/header_rules_80_81_scans.h"
#include "idfilcor/html.h"

namespace {

constexpr std::size_t kGroup = 24;  // windows of 16 KB: well inside the second-level cache

struct Loaded {
  std::unique_ptr<qx::Window> window;
  std::int16_t n;
};

std::vector<Loaded> load(const char* list) {
  std::vector<Loaded> windows;
  std::FILE* in = std::fopen(list, "rb");
  if (in == nullptr) {
    std::perror(list);
    std::exit(2);
  }
  std::string path;
  for (int c; (c = std::fgetc(in)) != EOF;) {
    if (c != '\0') {
      path.push_back(static_cast<char>(c));
      continue;
    }
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
      auto window = std::make_unique<qx::Window>();
      window->fill(0);
      const std::size_t got = std::fread(window->data(), 1, qx::kSecondWindowRead, file);
      std::fclose(file);
      if (got > 0) windows.push_back({std::move(window), static_cast<std::int16_t>(got)});
    }
    path.clear();
  }
  std::fclose(in);
  return windows;
}

// The timed calls' answers end here, so that none is left out.
volatile long keptResults;

// Reads a window's bytes into the cache; their sum, so that it is not left out.
int warm(const Loaded& w) {
  int sum = 0;
  for (std::int32_t i = 0; i < w.n; i += 64) sum += (*w.window)[static_cast<std::size_t>(i)];
  return sum;
}

struct Scan {
  const char* name;
  int (*run)(const Loaded&);
};

std::int32_t firstCount(const Loaded& w) { return std::min<std::int32_t>(w.n, qx::kFirstWindowRead); }

qx::rules::Context context(const Loaded& w) { return {*w.window, w.n, "", {}}; }

const Scan kScans[] = {
    {"isBinhexArciv", [](const Loaded& w) -> int { return qx::isBinhexArciv(*w.window, w.n); }},
    {"isMimeArciv", [](const Loaded& w) -> int { return qx::isMimeArciv(*w.window, w.n); }},
    {"isUucodeArciv", [](const Loaded& w) -> int { return qx::isUucodeArciv(*w.window, w.n); }},
    {"findsFreelanceText", [](const Loaded& w) -> int { return qx::driver::findsFreelanceText(context(w)); }},
    {"findsPostScriptHeader", [](const Loaded& w) -> int { return qx::driver::findsPostScriptHeader(context(w)); }},
    {"epsTextScanFinds", [](const Loaded& w) -> int { return qx::header::epsTextScanFinds(*w.window, firstCount(w)); }},
    {"isHTML", [](const Loaded& w) -> int { return qx::isHTML(*w.window, static_cast<std::int16_t>(firstCount(w))); }},
    {"classifyText", [](const Loaded& w) -> int { return qx::classifyText(*w.window, w.n, ""); }},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s LIST [ROUNDS]\n", argv[0]);
    return 2;
  }
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  const std::vector<Loaded> windows = load(argv[1]);
  if (windows.empty()) {
    std::fprintf(stderr, "no file of the list could be read\n");
    return 2;
  }
  std::vector<double> best(std::size(kScans), 0.0);
  std::vector<long> answered(std::size(kScans), 0);
  for (std::size_t s = 0; s < std::size(kScans); ++s) {
    for (const Loaded& w : windows) answered[s] += kScans[s].run(w) != 0;
  }
  long answers = 0;
  const std::size_t groups = (windows.size() + kGroup - 1) / kGroup;
  std::vector<double> groupBest(groups * std::size(kScans), 1e300);
  for (int r = 0; r < rounds; ++r) {
    for (std::size_t g = 0; g < groups; ++g) {
      const std::size_t first = g * kGroup;
      const std::size_t last = std::min(windows.size(), first + kGroup);
      for (std::size_t s = 0; s < std::size(kScans); ++s) {
        for (std::size_t i = first; i < last; ++i) answers += warm(windows[i]);
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = first; i < last; ++i) answers += kScans[s].run(windows[i]);
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        double& groupMin = groupBest[g * std::size(kScans) + s];
        groupMin = std::min(groupMin, took.count());
      }
    }
  }
  for (std::size_t g = 0; g < groups; ++g) {
    for (std::size_t s = 0; s < std::size(kScans); ++s) best[s] += groupBest[g * std::size(kScans) + s];
  }
  double total = 0;
  for (std::size_t s = 0; s < std::size(kScans); ++s) {
    const double perWindow = best[s] / static_cast<double>(windows.size());
    total += perWindow;
    std::printf("%-22s %8.1f ns  %6ld answered\n", kScans[s].name, perWindow, answered[s]);
  }
  std::printf("%-22s %8.1f ns  (%zu windows)\n", "all", total, windows.size());
  std::printf("%-22s %8ld\n", "(answers)", std::accumulate(answered.begin(), answered.end(), 0L));
  keptResults = answers;
  return 0;
}
