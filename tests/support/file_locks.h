// Other openers of a file: whether they could lock it, and other processes
// holding or trying its locks while a test identifies it.
#pragma once

#include <sys/types.h>

#include <string>

namespace qxtest {

enum class LockKind { Shared, Exclusive };

// Whether someone else (another open of the file) could take a flock of this
// kind on it right now.
bool lockableElsewhere(const std::string& path, LockKind kind = LockKind::Exclusive);

// The locks another program may hold: flock's two kinds, and a POSIX record
// lock for reading over the whole file (fcntl), which flock does not see.
enum class HeldLock { SharedFlock, ExclusiveFlock, ReadRecordLock };

// Another process holding a lock on the file for as long as this lives.
class LockHolder {
 public:
  LockHolder(const std::string& path, HeldLock lock);
  ~LockHolder();
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  // Whether the lock was taken (within a few seconds).
  bool holding() const { return holding_; }

 private:
  pid_t child_ = -1;
  int release_ = -1;  // closed to let the child go
  bool holding_ = false;
};

// Another process taking and dropping the readers' locks on its own open of
// the file, a shared flock and a record lock for reading in turn, as fast as
// it can from before the constructor returns until stop().
class LockAttempts {
 public:
  explicit LockAttempts(const std::string& path);
  ~LockAttempts();
  LockAttempts(const LockAttempts&) = delete;
  LockAttempts& operator=(const LockAttempts&) = delete;

  struct Counts {
    long attempts = 0;
    long refused = 0;  // attempts that another's lock made fail
    bool operator==(const Counts&) const = default;
  };
  // Ends the attempts; what they found. Attempts 0 when the process failed.
  Counts stop();

 private:
  pid_t child_ = -1;
  int stop_ = -1;     // closed to end the attempts
  int counts_ = -1;   // the child's counts, written once at the end
};

}  // namespace qxtest
