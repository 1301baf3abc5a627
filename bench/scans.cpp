// The window scans one at a time, over the windows of a list of files: each
// file's first 8192 bytes in a window with zeros past them, as the second
// read leaves it (the header stage's scans get the count of the first read).
// The windows are taken a group at a time, small enough to stay in the
// cache as a file's window does while it is identified; each scan runs over
// a group several times and the best time counts, so a disturbed pass costs
// nothing. Prints each scan's mean nanoseconds a window and how many
// windows it answered for, so that two builds' answers can be compared.
//   qxid_scans_bench LIST [ROUNDS]   LIST separated by NUL bytes
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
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
    {"isHTML",
     [](const Loaded& w) -> int { return qx::isHTML(*w.window, static_cast<std::int16_t>(firstCount(w))); }},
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
  long answers = 0;  // kept, so that no call is optimised away
  for (std::size_t first = 0; first < windows.size(); first += kGroup) {
    const std::size_t last = std::min(windows.size(), first + kGroup);
    for (std::size_t s = 0; s < std::size(kScans); ++s) {
      double groupBest = 1e300;
      for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = first; i < last; ++i) answers += kScans[s].run(windows[i]);
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        groupBest = std::min(groupBest, took.count());
      }
      best[s] += groupBest;
    }
  }
  double total = 0;
  for (std::size_t s = 0; s < std::size(kScans); ++s) {
    const double perWindow = best[s] / static_cast<double>(windows.size());
    total += perWindow;
    std::printf("%-22s %8.1f ns  %6ld answered\n", kScans[s].name, perWindow, answered[s]);
  }
  std::printf("%-22s %8.1f ns  (%zu windows)\n", "all", total, windows.size());
  std::printf("%-22s %8ld\n", "(checksum)", answers / rounds);
  return 0;
}
