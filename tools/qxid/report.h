// Everything written about the files, in input order: one line per file in
// the chosen form, a line on standard error for each problem, the summary,
// and the exit status they add up to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "options.h"
#include "progress.h"
#include "record.h"

namespace qxcli {

class Report {
 public:
  Report(const Options& options, Progress& progress);
  void emit(const Record& record);
  // The summary, if asked for; clears the progress line.
  void finish();
  // 0 when every file was read, 1 when some was not (or output failed).
  int exitStatus() const;

 private:
  struct Tally {
    std::string name;
    std::string ext;
    std::size_t count = 0;
  };
  using TallyKey = std::pair<std::int32_t, std::int32_t>;  // result, format ID

  void writeLine(const std::string& line);
  void writeProblem(const Record& record);
  void writeSummary();

  const Options& options_;
  Progress& progress_;
  std::map<TallyKey, Tally> tallies_;
  std::size_t done_ = 0;
  std::size_t identified_ = 0;
  std::size_t skipped_ = 0;
  std::size_t inArchives_ = 0;  // of the identified, the members of archives
  bool problems_ = false;
  std::string line_;
};

}  // namespace qxcli
