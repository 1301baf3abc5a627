// Time per file is bounded whatever the content: the worst files we can
// think of for each scan and walk are each identified well under a second.
// Each identification runs in a child process, so that one that runs away
// fails its case at the deadline instead of holding up the suite.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/hostile_files.h"
#include "support/identify.h"

namespace {

// The slowest today, the full 65535-entry index walk, takes a small part of
// this; a scan or walk that grew with a length the file chooses would not.
constexpr double kBoundSeconds = 0.5;
constexpr double kDeadlineSeconds = 20.0;

void expectEachQuick(const std::vector<qxtest::NamedFile>& files) {
  qxtest::TempDir dir;
  for (const auto& file : files) {
    const std::string path = dir.write(file.name, file.content);
    const auto outcome =
        qxtest::runInChild([&] { return qxtest::findTypeOfPath(path); }, qxtest::scaledSeconds(kDeadlineSeconds));
    if (outcome.end != qxtest::ChildOutcome::End::Answered) {
      ADD_FAILURE() << file.what << ": " << outcome.end;
      continue;
    }
    EXPECT_LT(outcome.seconds, qxtest::scaledSeconds(kBoundSeconds))
        << file.what << " took " << outcome.seconds << " s (answer " << outcome.answer << ")";
  }
}

TEST(HostileFiles, WindowsFullOfNearMissMarkers) { expectEachQuick(qxtest::hostileWindows()); }

TEST(HostileFiles, IndexWalksToTheirLimits) { expectEachQuick(qxtest::hostileIndexWalks()); }

TEST(HostileFiles, CompoundChainsLinksAndHeaders) { expectEachQuick(qxtest::hostileCompoundFiles()); }

}  // namespace
