// Work per file is bounded whatever the content: the worst files we can
// think of for each scan and walk are each identified with their reads
// bounded by the file's size: a few passes over it at most, in reads of a
// few bytes each at the least. Each identification runs in a child process,
// where its reads are counted apart from the suite's (the module counts its
// reads of files, the system the bytes delivered), and so that one that
// runs away fails its case at the deadline instead of holding up the suite.
// Their times are the benchmark's (bench/README.md).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/hostile_files.h"
#include "support/identify.h"

namespace {

constexpr double kDeadlineSeconds = 20.0;
// The passes over the file: FindType reads its windows and FindOLEType
// walks a compound file twice, once in each byte order. A walk that went
// round a cycle, or through entries the file does not hold, would read more.
constexpr std::uint64_t kPasses = 3;
// The smallest read a walk makes, an index entry of 14 bytes: the full
// 65535-entry index walk is a read per entry.
constexpr std::uint64_t kSmallestRead = 14;
// The windows, the opens and the counting itself.
constexpr std::uint64_t kFixedReads = 64;
constexpr std::uint64_t kFixedBytes = 16384;

void expectEachBounded(const std::vector<qxtest::NamedFile>& files) {
  qxtest::TempDir dir;
  for (const auto& file : files) {
    const std::string path = dir.write(file.name, file.content);
    const auto outcome =
        qxtest::runInChild([&] { return qxtest::findTypeOfPath(path); }, qxtest::scaledSeconds(kDeadlineSeconds));
    if (outcome.end != qxtest::ChildOutcome::End::Answered) {
      ADD_FAILURE() << file.what << ": " << outcome.end;
      continue;
    }
    const std::uint64_t size = file.content.size();
    EXPECT_LE(outcome.reads, size / kSmallestRead + kFixedReads) << file.what << " (answer " << outcome.answer << ")";
    EXPECT_LE(outcome.bytesRead, kPasses * size + kFixedBytes) << file.what << " (answer " << outcome.answer << ")";
  }
}

TEST(HostileFiles, WindowsFullOfNearMissMarkers) { expectEachBounded(qxtest::hostileWindows()); }

TEST(HostileFiles, IndexWalksToTheirLimits) { expectEachBounded(qxtest::hostileIndexWalks()); }

TEST(HostileFiles, CompoundChainsLinksAndHeaders) { expectEachBounded(qxtest::hostileCompoundFiles()); }

}  // namespace
