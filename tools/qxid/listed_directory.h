// The directory of the paths named by the user (operands, --files-from
// lists), held while consecutive paths on one thread share it, so that each
// path is looked at and opened by its last component: the kernel resolves
// the directory part once for the run rather than twice for every path.
// A run is short (what one thread takes at a time), so that a tree that
// changes under a long list is met as -r meets it, each file in the
// directory that its path named when the run reached it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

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
  // Ends the run: the directory closes once no file found in it waits.
  void release();

 private:
  DescriptorBudget& budget_;
  std::string part_;  // the directory part of the run's paths
  std::shared_ptr<const DirectoryHandle> held_;
};

}  // namespace qxcli
