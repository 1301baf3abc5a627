// From the paths given to the items to identify: operands, the --files-from
// list, and with -r the directories below them, in a stable order (entries
// sorted by name), so that every run over the same tree reports alike.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "options.h"
#include "record.h"
#include "runner.h"

namespace qxcli {

class Walker {
 public:
  Walker(const Options& options, Runner& runner) : options_(options), runner_(runner) {}

  // A path named by the user: followed if it is a symbolic link.
  void operand(const std::string& path);
  // Every path of a list, one per line or NUL-terminated, read from a
  // descriptor as it comes; false (with errno) when it could not be read.
  bool list(int fd, bool nulSeparated);
  // Hands what was found over to the runner: after the operands.
  void flush() { runner_.flush(); }

 private:
  struct DirectoryKey {
    dev_t device;
    ino_t inode;
    bool operator==(const DirectoryKey&) const = default;
  };

  void walk(const std::string& path, const struct stat& info);
  // An input that gets a record without being identified.
  void skip(const std::string& path, Skip kind);
  void fail(const std::string& path, std::string reason);

  const Options& options_;
  Runner& runner_;
  std::vector<DirectoryKey> ancestors_;  // the directories being walked, outermost first
};

}  // namespace qxcli
