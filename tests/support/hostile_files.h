// The worst files we can think of for each scan and walk of the module:
// windows full of near-miss markers, index walks that run to their limits,
// compound files with long or cyclic chains, high or cyclic sibling links and
// header values no writer would use. Each must still be identified at once.
// Shared by the time-bound tests and the fuzzing seeds.
#pragma once

#include <string>
#include <vector>

#include "support/temp_files.h"

namespace qxtest {

struct NamedFile {
  std::string what;  // what makes it hard
  std::string name;  // the file name to give it (its extension may matter)
  Bytes content;
};

std::vector<NamedFile> hostileWindows();
std::vector<NamedFile> hostileIndexWalks();
std::vector<NamedFile> hostileCompoundFiles();

}  // namespace qxtest
