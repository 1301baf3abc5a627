// Work run in a child process under a deadline, so that a hang or a crash
// fails one test instead of stopping the suite, and so that the work can run
// under another identity than the test's.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

namespace qxtest {

enum class Identity {
  Same,
  // The unprivileged user "nobody" when the tests run as root, for whom file
  // permissions apply; unchanged otherwise.
  Unprivileged,
};

struct ChildOutcome {
  enum class End { Answered, TimedOut, Died, NoIdentity } end = End::Died;
  std::int32_t answer = 0;
  // The work's reads in the child: the module's reads of files, as it
  // counts them, and the bytes the system delivered to all reads, as it
  // counts them.
  std::uint64_t reads = 0;
  std::uint64_t bytesRead = 0;
};

std::ostream& operator<<(std::ostream& out, ChildOutcome::End end);

ChildOutcome runInChild(const std::function<std::int32_t()>& work, double deadlineSeconds,
                        Identity identity = Identity::Same);

// The same work in `count` child processes running at once, all forked from
// the calling thread (a fork while another thread runs leaves a child with
// that thread's memory and nothing that owns it); their outcomes.
std::vector<ChildOutcome> runInChildrenAtOnce(const std::function<std::int32_t()>& work, int count,
                                              double deadlineSeconds);

// A deadline scaled for slow runners: QXID_TEST_TIME_SCALE
// (for example 50 under valgrind) multiplies it.
double scaledSeconds(double seconds);

}  // namespace qxtest
