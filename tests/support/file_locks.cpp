/*
 * Tries a file's locks from a separate open, either in this process or in a forked child. Both
 * child classes use one pipe to hear from the child and another whose closing tells it to finish.
 * Their constructors wait for a ready byte; closing the parent's write end then lets the child
 * exit, and it is reaped.
 */
#include "support/file_locks.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace qxtest {
namespace {

constexpr int kReadyMilliseconds = 10000;

bool recordLock(int fd, short type) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;  // l_start 0, l_len 0: the whole file
  return ::fcntl(fd, F_SETLK, &range) == 0;
}

bool take(int fd, HeldLock lock) {
  // The flock calls wait for a conflicting lock to go, while the record lock fails at once; the
  // parent's wait is bounded by kReadyMilliseconds.
  switch (lock) {
    case HeldLock::SharedFlock: return ::flock(fd, LOCK_SH) == 0;
    case HeldLock::ExclusiveFlock: return ::flock(fd, LOCK_EX) == 0;
    case HeldLock::ReadRecordLock: return recordLock(fd, F_RDLCK);
  }
  return false;
}

// Whether the descriptor became readable in time.
bool readable(int fd, int milliseconds) {
  pollfd ready{fd, POLLIN, 0};
  int got;
  do {
    got = ::poll(&ready, 1, milliseconds);
  } while (got < 0 && errno == EINTR);
  // A closed far end counts as readable too, which is how the child of LockAttempts notices
  // stop().
  return got > 0;
}

void reap(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

// A child process that runs body(pipe ends it is given) and exits; the
// parent's ends of both pipes, or -1 each when no child could be made.
template <typename Body>
pid_t forkWithPipes(int (&toChild)[2], int (&fromChild)[2], Body body) {
  if (::pipe(toChild) != 0) return -1;
  if (::pipe(fromChild) != 0) {
    ::close(toChild[0]);
    ::close(toChild[1]);
    return -1;
  }
  std::fflush(nullptr);
  const pid_t child = ::fork();
  // The child must drop its copy of the parent's write end, or it would never see end of file when
  // the parent closes its own.
  if (child == 0) {
    ::close(toChild[1]);
    ::close(fromChild[0]);
    body(toChild[0], fromChild[1]);
    ::_exit(0);
  }
  ::close(toChild[0]);
  ::close(fromChild[1]);
  if (child < 0) {
    ::close(toChild[1]);
    ::close(fromChild[0]);
  }
  return child;
}

}  // namespace

bool lockableElsewhere(const std::string& path, LockKind kind) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // A flock belongs to the open file description, so this fresh open conflicts even with a lock
  // this same process holds.
  const bool locked = fd >= 0 && ::flock(fd, (kind == LockKind::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0;
  if (fd >= 0) ::close(fd);
  return locked;
}

LockHolder::LockHolder(const std::string& path, HeldLock lock) {
  int toChild[2];
  int fromChild[2];
  child_ = forkWithPipes(toChild, fromChild, [&](int release, int ready) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    // Returning without the ready byte closes the pipe on exit, so the parent reads 0 bytes and
    // holding_ stays false.
    if (fd < 0 || !take(fd, lock)) return;
    const char byte = 'r';
    (void)!::write(ready, &byte, 1);
    char ignored;
    (void)!::read(release, &ignored, 1);  // returns when the parent closes its end
  });
  if (child_ < 0) return;
  release_ = toChild[1];
  char byte;
  holding_ = readable(fromChild[0], kReadyMilliseconds) && ::read(fromChild[0], &byte, 1) == 1;
  ::close(fromChild[0]);
}

LockHolder::~LockHolder() {
  if (child_ < 0) return;
  ::close(release_);
  reap(child_);
}

LockAttempts::LockAttempts(const std::string& path) {
  int toChild[2];
  int fromChild[2];
  child_ = forkWithPipes(toChild, fromChild, [&](int stop, int counts) {
    Counts found;
    const int fd = ::open(path.c_str(), O_RDONLY);
    bool first = true;
    // A zero timeout only looks, so the attempts go on without a pause.
    while (fd >= 0 && !readable(stop, 0)) {
      ++found.attempts;
      if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
        ::flock(fd, LOCK_UN);
      } else {
        ++found.refused;
      }
      ++found.attempts;
      if (recordLock(fd, F_RDLCK)) {
        recordLock(fd, F_UNLCK);
      } else {
        ++found.refused;
      }
      // Sent once, after a full round of two attempts, so that just one byte precedes the counts
      // in the pipe.
      if (first) {
        const char byte = 'r';
        (void)!::write(counts, &byte, 1);
        first = false;
      }
    }
    (void)!::write(counts, &found, sizeof found);
  });
  if (child_ < 0) return;
  stop_ = toChild[1];
  counts_ = fromChild[0];
  // The attempts are under way before the constructor returns.
  char byte;
  if (readable(counts_, kReadyMilliseconds)) (void)!::read(counts_, &byte, 1);
}

LockAttempts::Counts LockAttempts::stop() {
  Counts found;
  if (child_ < 0) return found;
  ::close(stop_);
  // If the child could not open the file, the constructor's read took the first byte of the
  // counts, so this read falls short and gives zeros.
  if (::read(counts_, &found, sizeof found) != static_cast<ssize_t>(sizeof found)) found = {};
  ::close(counts_);
  reap(child_);
  // Keeps the destructor from stopping again; a second stop() returns zeros.
  child_ = -1;
  return found;
}

LockAttempts::~LockAttempts() {
  if (child_ >= 0) stop();
}

}  // namespace qxtest
