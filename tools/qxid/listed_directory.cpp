#include "listed_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "long_path.h"

namespace qxcli {
namespace {

// An entry of a listing costs about a quarter of a look at a name (0.2
// against 0.85 us where it was measured), so a listing pays for itself once
// a run has more paths in the directory than a quarter of its entries. It is
// read after the first paths of a run, and again each time their count has
// grown fourfold, allowed as many entries as the paths so far could pay for:
// a listing that comes too late or too long costs at most as much as the
// looks already made, while a run that covers most of its directory (find's
// order) looks at only its first paths.
constexpr std::size_t kFirstReading = 16;
constexpr std::size_t kGrowth = 4;
constexpr std::size_t kEntriesPerPath = 8;
// The most entries held, so that the memory a thread keeps stays small
// whatever the directory.
constexpr std::size_t kMostEntries = 16384;
// A directory's size promises about an entry for every 32 bytes (file
// systems give it in bytes of entries or in whole blocks of them): a listing
// that would read past what the paths pay for is not begun.
constexpr std::uintmax_t kBytesPerEntry = 32;
constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();

}  // namespace

std::shared_ptr<const DirectoryHandle> ListedDirectory::of(const std::string& path, std::size_t nameAt) {
  // A bare name saves no walk; "dir/" has no last component to look up
  // alone: resolved whole, it says "Not a directory" where it must.
  if (nameAt == 0 || nameAt == path.size()) return nullptr;
  // As splitPath cuts it: "/" for the root, "a/" for "a//b".
  const std::string_view part(path.data(), nameAt == 1 ? 1 : nameAt - 1);
  if (held_ && part == part_) {
    countPath();
    return held_;
  }
  release();
  if (!budget_.hasRoom()) return nullptr;
  const int fd = openDirectoryPath(std::string(part));
  if (fd < 0) return nullptr;
  held_ = budget_.adoptIfRoom(fd);
  if (!held_) return nullptr;
  part_.assign(part);
  nextReading_ = kFirstReading;
  countPath();
  return held_;
}

bool ListedDirectory::listsAsRegular(std::string_view name) const { return regular_.contains(name); }

void ListedDirectory::release() {
  held_.reset();
  part_.clear();
  paths_ = 0;
  nextReading_ = kNever;
  regular_.clear();
  entries_.clear();
}

void ListedDirectory::countPath() {
  if (++paths_ == nextReading_) readListing();
}

void ListedDirectory::readListing() {
  const std::size_t most = std::min(kMostEntries, kEntriesPerPath * paths_);
  nextReading_ = most < kMostEntries ? paths_ * kGrowth : kNever;
  struct stat info;
  if (::fstat(held_->fd(), &info) != 0 ||
      static_cast<std::uintmax_t>(std::max<off_t>(info.st_size, 0)) / kBytesPerEntry > most) {
    return;
  }
  // The held descriptor may only search the directory: the listing is read
  // through one of its own, as -r reads it.
  const int fd = ::openat(held_->fd(), ".", O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  const bool whole = readDirectoryEntries(fd, entries_, most);
  ::close(fd);
  if (!whole) {
    entries_.clear();
    return;
  }
  nextReading_ = kNever;
  for (const DirectoryEntry& entry : entries_) {
    if (entry.type == DT_REG) regular_.insert(entry.name);
  }
}

}  // namespace qxcli
