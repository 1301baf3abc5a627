#include "directory_handle.h"

#include <sys/resource.h>
#include <unistd.h>

namespace qxcli {
namespace {

constexpr std::size_t kMostDirectories = 4096;  // past that, more open ones gain nothing
constexpr rlim_t kKeptForOthers = 16;

}  // namespace

DirectoryHandle::~DirectoryHandle() { budget_.giveBack(fd_); }

std::string DirectoryHandle::entryPath(std::string_view name) const {
  std::string path = "/proc/self/fd/" + std::to_string(fd_) + "/";
  path += name;
  return path;
}

std::size_t DescriptorBudget::fromDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kMostDirectories;
  if (limit.rlim_cur <= kKeptForOthers) return 0;
  const rlim_t share = (limit.rlim_cur - kKeptForOthers) / 2;
  return share < kMostDirectories ? static_cast<std::size_t>(share) : kMostDirectories;
}

DescriptorBudget::~DescriptorBudget() {
  std::unique_lock<std::mutex> lock(mutex_);
  closeHandedBack(lock);
}

bool DescriptorBudget::hasRoom() {
  std::unique_lock<std::mutex> lock(mutex_);
  closeHandedBack(lock);
  return open_ < limit_;
}

void DescriptorBudget::waitForRoom() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    closeHandedBack(lock);
    if (open_ < limit_) return;
    handedBack_.wait(lock, [this] { return !toClose_.empty(); });
  }
}

std::shared_ptr<const DirectoryHandle> DescriptorBudget::adopt(int fd) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    ++open_;
  }
  return std::make_shared<const DirectoryHandle>(fd, *this);
}

void DescriptorBudget::giveBack(int fd) {
  if (std::this_thread::get_id() == walker_) {
    ::close(fd);
    const std::lock_guard<std::mutex> lock(mutex_);
    --open_;
    return;
  }
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    toClose_.push_back(fd);
  }
  handedBack_.notify_one();
}

void DescriptorBudget::closeHandedBack(std::unique_lock<std::mutex>&) {
  for (const int fd : toClose_) ::close(fd);
  open_ -= toClose_.size();
  toClose_.clear();
}

}  // namespace qxcli
