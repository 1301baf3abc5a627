// The costliest compound files we know of for the compound file reader,
// each built so that its answer needs the whole costly walk: the stream that
// decides lies at the far end of the longest chain or list the reader goes
// through, so a reader that gave up early would answer otherwise. Each comes
// twice: with Word 97 data (420), and with the first bytes 12 34, for which
// no rule holds, the file answers 0 and FindType runs FindOLEType a second
// time over the same walk. Shared by the tests that bound their reads and the
// benchmark that times them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/temp_files.h"

namespace qxtest {

struct WorstFile {
  std::string what;
  Bytes content;
  std::int16_t answer;
};

std::vector<WorstFile> worstCompoundFiles();

}  // namespace qxtest
