#include "support/child_process.h"

#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/file_blocks.h"

namespace qxtest {
namespace {

constexpr uid_t kNobody = 65534;

struct Report {
  std::int32_t noIdentity;
  std::int32_t answer;
  std::uint64_t reads;
  std::uint64_t bytesRead;
};

constexpr std::uint64_t kUnknown = ~std::uint64_t{0};

// The bytes the system has delivered to the process's reads so far, or
// kUnknown. (Its count of read calls would include a checker's own, such as
// valgrind's; the module counts its reads of files itself.)
std::uint64_t bytesReadSoFar() {
  std::uint64_t bytes = kUnknown;
  std::FILE* io = std::fopen("/proc/self/io", "r");
  if (io == nullptr) return bytes;
  char name[32];
  unsigned long long value = 0;
  while (std::fscanf(io, "%31s %llu", name, &value) == 2) {
    if (std::strcmp(name, "rchar:") == 0) bytes = value;
  }
  std::fclose(io);
  return bytes;
}

bool becomeUnprivileged() {
  if (::geteuid() != 0) return true;
  return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, ChildOutcome::End end) {
  switch (end) {
    case ChildOutcome::End::Answered: return out << "answered";
    case ChildOutcome::End::TimedOut: return out << "no answer by the deadline";
    case ChildOutcome::End::Died: return out << "died";
    case ChildOutcome::End::NoIdentity: return out << "could not change identity";
  }
  return out;
}

double scaledSeconds(double seconds) {
  const char* scale = std::getenv("QXID_TEST_TIME_SCALE");
  const double factor = scale != nullptr ? std::atof(scale) : 1.0;
  return factor > 1.0 ? seconds * factor : seconds;
}

namespace {

struct Child {
  pid_t pid = -1;
  int channel = -1;  // the parent's end of the child's report
};

// A child running work under the identity, its report written to the
// channel; a pid of -1 when none could be made.
Child startChild(const std::function<std::int32_t()>& work, Identity identity) {
  int channel[2];
  if (::pipe(channel) != 0) return {};
  // Nothing buffered may be written twice, once by each process.
  std::cout.flush();
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(channel[0]);
    ::close(channel[1]);
    return {};
  }
  if (child == 0) {
    ::close(channel[0]);
    Report report{0, 0, 0, 0};
    if (identity == Identity::Unprivileged && !becomeUnprivileged()) {
      report.noIdentity = 1;
    } else {
      const std::uint64_t readsBefore = qx::platform::systemFileReads();
      const std::uint64_t bytesBefore = bytesReadSoFar();
      report.answer = work();
      const std::uint64_t bytesAfter = bytesReadSoFar();
      report.reads = qx::platform::systemFileReads() - readsBefore;
      // Unknown stays unknown, the largest count there is.
      report.bytesRead = bytesBefore != kUnknown && bytesAfter != kUnknown ? bytesAfter - bytesBefore : kUnknown;
    }
    (void)!::write(channel[1], &report, sizeof report);
    ::_exit(0);
  }
  ::close(channel[1]);
  return {child, channel[0]};
}

// The child's outcome, waiting for its report until the deadline.
ChildOutcome finishChild(const Child& child, std::chrono::steady_clock::time_point deadline) {
  ChildOutcome outcome;
  if (child.pid < 0) return outcome;
  pollfd ready{child.channel, POLLIN, 0};
  int waited;
  do {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    waited = ::poll(&ready, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
  } while (waited < 0 && errno == EINTR);
  Report report{};
  if (waited == 0) {
    outcome.end = ChildOutcome::End::TimedOut;
    ::kill(child.pid, SIGKILL);
  } else if (::read(child.channel, &report, sizeof report) == static_cast<ssize_t>(sizeof report)) {
    outcome.end = report.noIdentity != 0 ? ChildOutcome::End::NoIdentity : ChildOutcome::End::Answered;
    outcome.answer = report.answer;
    outcome.reads = report.reads;
    outcome.bytesRead = report.bytesRead;
  }
  ::close(child.channel);
  int status = 0;
  ::waitpid(child.pid, &status, 0);
  // A child that answered and then failed on its way out (a checker such as
  // valgrind turns its findings into an exit status) did not answer soundly.
  const bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (outcome.end != ChildOutcome::End::TimedOut && !clean) outcome.end = ChildOutcome::End::Died;
  return outcome;
}

std::chrono::steady_clock::time_point deadlineIn(double seconds) {
  return std::chrono::steady_clock::now() +
         std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

ChildOutcome runInChild(const std::function<std::int32_t()>& work, double deadlineSeconds, Identity identity) {
  const Child child = startChild(work, identity);
  return finishChild(child, deadlineIn(deadlineSeconds));
}

std::vector<ChildOutcome> runInChildrenAtOnce(const std::function<std::int32_t()>& work, int count,
                                              double deadlineSeconds) {
  std::vector<Child> children;
  for (int i = 0; i < count; ++i) children.push_back(startChild(work, Identity::Same));
  const auto deadline = deadlineIn(deadlineSeconds);
  std::vector<ChildOutcome> outcomes;
  for (const Child& child : children) outcomes.push_back(finishChild(child, deadline));
  return outcomes;
}

}  // namespace qxtest
