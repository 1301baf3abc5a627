// What the walk hands on (an item) and what comes back from it (a record),
// in input order.
#pragma once

#include <sys/types.h>

#include <string>

#include "identify.h"

namespace qxcli {

// A file's identity, to keep two threads from opening one file at the same
// time (the module locks a file exclusively while it reads it).
struct FileKey {
  dev_t device = 0;
  ino_t inode = 0;
  bool known = false;
};

struct Item {
  std::string path;
  FileKey key;
  std::string skipped;  // non-empty: not handed to the module, for this reason
};

struct Record {
  std::string path;
  bool identified = false;  // false: skipped, see problem
  Answer answer;
  std::string problem;  // why the file was skipped or could not be read; "" when read
};

// Identifies an item (or passes its skip on) and finds the reason of a failure.
Record process(Item item, bool explain);

}  // namespace qxcli
