// What the walk hands on (an item) and what comes back from it (a record),
// in input order.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "directory_handle.h"

#include "identify.h"

namespace qxcli {

inline constexpr char kNotRegular[] = "not a regular file: skipped";
inline constexpr char kDirectoryNotWalked[] = "is a directory: skipped (walk it with -r)";

struct Item {
  std::string path;
  std::string skipped;  // non-empty: not handed to the module, for this reason
  bool unexamined = false;  // a path named by the user, not yet looked at
  // For a file found by the walk: the directory it was found in, held open
  // until the file is identified.
  std::shared_ptr<const DirectoryHandle> directory;
  // Set for standard input ("-" on the command line): the name it is
  // identified under.
  std::optional<std::string> standardInput;
};

// Looks at an unexamined path: a directory or anything else that is not a
// regular file is skipped. A path that cannot
// be looked at is left to the module to answer for.
void examine(Item& item);

struct Record {
  std::string path;
  bool identified = false;  // false: skipped, see problem
  Answer answer;
  std::string problem;  // why the file was skipped or could not be read; "" when read
};

// Identifies an examined item (or passes its skip on) and finds the reason
// of a failure.
Record process(Item item, bool explain);

}  // namespace qxcli
