// The directory of the paths named by the user (operands, --files-from
// lists), held while consecutive paths on one thread share it, so that each
// path is looked at and opened by its last component: the kernel resolves
// the directory part once for the run rather than twice for every path.
// A run is short (what one thread takes at a time), so that a tree that
// changes under a long list is met as -r meets it, each file in the
// directory that its path named when the run reached it.
//
// A path is looked at before it is opened, so that a FIFO or a device is
// told from a file without opening it; that look costs as much as the open.
// Where many paths of a run fall in one directory (a list made by find), the
// directory's listing is read once instead, and a name it shows as a regular
// file is opened without a look of its own, as -r opens what its listing
// shows. Every other name is looked at as before.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "directory_entries.h"
#include "directory_handle.h"

namespace qxcli {

class ListedDirectory {
 public:
  explicit ListedDirectory(DescriptorBudget& budget) : budget_(budget) {}

  // The directory to find path's last component in, or null where the path
  // is resolved whole, as given: a bare name, a name ending in a slash, a
  // directory part that does not open (so that the failure reads as the
  // whole path's does) and a budget with no room left. nameAt is where the
  // path's last component starts, as lastComponentAt finds it.
  std::shared_ptr<const DirectoryHandle> of(const std::string& path, std::size_t nameAt);
  // Whether the listing of the directory that `of` last gave, read during
  // this run, shows name there as a regular file. False where no listing
  // was read (few paths yet, a directory too large or unreadable) and for
  // any other kind of entry, a link among them.
  bool listsAsRegular(std::string_view name) const;
  // Ends the run: the directory closes once no file found in it waits.
  void release();

 private:
  void countPath();
  void readListing();

  DescriptorBudget& budget_;
  std::string part_;  // the directory part of the run's paths
  std::shared_ptr<const DirectoryHandle> held_;
  std::size_t paths_ = 0;                         // of the run in held_, so far
  std::size_t nextReading_ = 0;                   // at what count of paths the listing is next read
  std::vector<DirectoryEntry> entries_;           // the listing, once read
  std::unordered_set<std::string_view> regular_;  // its regular files' names
};

}  // namespace qxcli
