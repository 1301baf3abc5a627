// What the walk hands on (an item) and what comes back from it (a record),
// in input order.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "directory_handle.h"

#include "identify.h"

namespace qxcli {

// A file's identity, to keep two threads from opening one file at the same
// time (the module locks a file exclusively while it reads it).
struct FileKey {
  dev_t device = 0;
  ino_t inode = 0;
  bool known = false;
};

inline constexpr char kNotRegular[] = "not a regular file: skipped";
inline constexpr char kDirectoryNotWalked[] = "is a directory: skipped (walk it with -r)";

struct Item {
  std::string path;
  FileKey key;
  std::string skipped;  // non-empty: not handed to the module, for this reason
  bool unexamined = false;  // a path named by the user, not yet looked at
  // For a file found by the walk: the directory it was found in, held open
  // until the file is identified.
  std::shared_ptr<const DirectoryHandle> directory;
};

// Looks at an unexamined path: a regular file gets its key, a directory or
// anything else that is not a regular file is skipped. A path that cannot
// be looked at is left to the module to answer for.
void examine(Item& item);

struct Record {
  std::string path;
  // For an archive's member, the names that lead to it inside path, the
  // outermost first; empty for the file itself.
  std::vector<std::string> members;
  bool scanned = false;  // a record of the archive scan
  bool identified = false;  // false: skipped, see problem
  Answer answer;
  std::string problem;  // why the file was skipped or could not be read; "" when read
};

// Identifies an examined item (or passes its skip on) and finds the reason
// of a failure.
Record process(Item item, bool explain);

}  // namespace qxcli
