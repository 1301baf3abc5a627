// Readers never collide: identifications of one file on many threads, and in
// several processes at once, all succeed; another program's shared lock lets
// the module read, a writer's exclusive one does not; and the module's reads
// never make another reader's lock attempt fail.
#include <dirent.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "qxid/qxid.h"
#include "support/child_process.h"
#include "support/file_locks.h"
#include "support/temp_files.h"

namespace {

using qxtest::HeldLock;

struct Answer {
  std::int32_t result;
  std::int32_t formatId;
  bool operator==(const Answer&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Answer& a) {
  return out << "result " << a.result << ", format " << a.formatId;
}

Answer recognize(const std::string& path) {
  QxRequest request{};
  std::memcpy(request.filePath, path.c_str(), path.size() + 1);
  const std::int32_t result = Recognize(&request);
  return {result, request.formatId};
}

const std::string kSamples = QXID_SAMPLES_DIR;

// The regular files of samples/, each with its answer taken alone.
std::vector<std::pair<std::string, Answer>> samplesWithAnswers() {
  std::vector<std::pair<std::string, Answer>> files;
  DIR* dir = ::opendir(kSamples.c_str());
  while (const dirent* entry = dir != nullptr ? ::readdir(dir) : nullptr) {
    if (entry->d_type != DT_REG) continue;
    const std::string path = kSamples + "/" + entry->d_name;
    files.emplace_back(path, recognize(path));
  }
  if (dir != nullptr) ::closedir(dir);
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return files;
}

// Each file in turn, 32 threads at once on it: every call gets the answer
// that the file gets alone. A compound document is opened and read again by
// its stream rules, a Palm database by its first-record test.
TEST(SharedReading, ThreadsOnOneFileAllGetTheAnswerItGetsAlone) {
  constexpr int kThreads = 32;
  constexpr int kCalls = 200;
  for (const char* name : {"word97-libreoffice.doc", "palm-doc-notes.pdb", "unix-text.txt"}) {
    const std::string path = kSamples + "/" + name;
    const Answer alone = recognize(path);
    ASSERT_EQ(alone.result, QXID_RECOGNISED) << name;
    std::atomic<int> different{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        for (int call = 0; call < kCalls; ++call) {
          if (!(recognize(path) == alone)) ++different;
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(different.load(), 0) << name << ": of " << kThreads * kCalls << " calls";
  }
}

// Two processes over one tree at the same time, each many times over it:
// every answer is the one each file gets alone.
TEST(SharedReading, TwoProcessesOverOneTreeNeverCollide) {
  constexpr int kRounds = 300;
  const auto files = samplesWithAnswers();
  ASSERT_FALSE(files.empty());
  const auto overTheTree = [&files] {
    std::int32_t different = 0;
    for (int round = 0; round < kRounds; ++round) {
      for (const auto& [path, alone] : files) {
        if (!(recognize(path) == alone)) ++different;
      }
    }
    return different;
  };
  const auto outcomes = qxtest::runInChildrenAtOnce(overTheTree, 2, qxtest::scaledSeconds(60));
  for (const qxtest::ChildOutcome& outcome : outcomes) {
    ASSERT_EQ(outcome.end, qxtest::ChildOutcome::End::Answered) << outcome.end;
    EXPECT_EQ(outcome.answer, 0) << "answers that differ from the file's own";
  }
}

// What another program's lock on the file leaves the module: readers' locks
// let it read, a writer's exclusive flock makes the open fail.
TEST(SharedReading, AnotherProgramsLocks) {
  qxtest::TempDir dir;
  const std::string path = dir.write("held.txt", "one\ntwo\n");
  const struct {
    HeldLock lock;
    Answer answer;
  } cases[] = {
      {HeldLock::SharedFlock, {QXID_RECOGNISED, 7}},
      {HeldLock::ReadRecordLock, {QXID_RECOGNISED, 7}},
      {HeldLock::ExclusiveFlock, {QXID_OPEN_FAILED, -1}},
  };
  for (const auto& c : cases) {
    const qxtest::LockHolder holder(path, c.lock);
    ASSERT_TRUE(holder.holding()) << static_cast<int>(c.lock);
    EXPECT_EQ(recognize(path), c.answer) << static_cast<int>(c.lock);
  }
  EXPECT_EQ(recognize(path), (Answer{QXID_RECOGNISED, 7}));
}

// Another program takes and drops readers' locks on a compound document,
// shared flocks and record locks for reading, while the module identifies
// it again and again (a compound document is opened and read several times
// in each): none of its attempts fails.
TEST(SharedReading, OtherReadersLockAttemptsNeverFail) {
  const std::string path = kSamples + "/word97-libreoffice.doc";
  const Answer alone = recognize(path);
  qxtest::LockAttempts attempts(path);
  int different = 0;
  for (int call = 0; call < 3000; ++call) {
    if (!(recognize(path) == alone)) ++different;
  }
  const qxtest::LockAttempts::Counts found = attempts.stop();
  EXPECT_EQ(different, 0);
  EXPECT_GT(found.attempts, 0);
  EXPECT_EQ(found.refused, 0) << "of " << found.attempts << " attempts";
}

}  // namespace
