// Never writes: identification leaves a file's bytes, size and modification
// and status-change times as they were, and never opens it for writing (an
// inotify watch sees no modification, attribute change or close after
// writing), including files that a rule goes back to read again.
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "qxid/qxid.h"
#include "support/compound_writer.h"
#include "support/temp_files.h"

namespace {

using qxtest::Bytes;
using qxtest::bytesOf;

struct Snapshot {
  Bytes bytes;
  struct stat info;
};

Snapshot snapshot(const std::string& path) {
  Snapshot s{qxtest::readFile(path), {}};
  EXPECT_EQ(::stat(path.c_str(), &s.info), 0);
  return s;
}

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// A WordPerfect 6 header whose index (at 16) the header rules walk in the file.
Bytes wordPerfectWithIndex() {
  return qxtest::hex(0, "FF 57 50 43 00 00 00 00 01 0A 02 01")
      .hex(18, "03")               // entry count: two entries examined
      .hex(16 + 14 + 14 + 1, "5E")  // the second entry: type 0x5E ...
      .hex(16 + 14 + 14 + 6, "01")  // ... with a non-zero value
      .atLeast(16 + 14 * 4)
      .file();
}

// A compound file whose "WordDocument" stream the stream rules read.
Bytes compoundWithWordDocument() {
  qxtest::RawCompound f;
  f.le32(qxtest::raw::entryStart(1, 0) + 76, 1);
  qxtest::RawEntry word;
  word.name = "WordDocument";
  word.start = 2;
  word.size = 4096;
  f.entry(qxtest::raw::entryStart(1, 1), word).le32(qxtest::raw::sectorStart(0) + 8, qxtest::raw::kEndOfChain);
  f.hex(qxtest::raw::sectorStart(2), "EC A5 C1 00");
  return f.atLeast(qxtest::raw::sectorStart(3)).file();
}

// A Palm database of type RCH1 whose first record the Palm rules read.
Bytes palmWithFirstRecord() {
  return qxtest::text(60, "RCH1QRVR").be32(78, 96).hex(96, "00 04 02 00 00 02").file();  // first record at 96
}

TEST(UntouchedFiles, IdentificationChangesNothing) {
  const struct {
    const char* what;
    const char* name;
    Bytes content;
  } cases[] = {
      {"UNIX text", "notes.txt", bytesOf("one\ntwo\n")},
      {"empty file", "empty", Bytes{}},
      {"WordPerfect index", "letter.wpd", wordPerfectWithIndex()},
      {"compound document", "report.doc", compoundWithWordDocument()},
      {"Palm database", "memo.pdb", palmWithFirstRecord()},
  };
  qxtest::TempDir dir;
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  for (const auto& c : cases) {
    const std::string path = dir.write(c.name, c.content);
    // An old modification time, so that any write would show.
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
    const Snapshot before = snapshot(path);
    const int watched = watch >= 0 ? ::inotify_add_watch(watch, path.c_str(),
                                                         IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVE_SELF |
                                                             IN_DELETE_SELF)
                                   : -1;

    QxRequest request{};
    std::memcpy(request.filePath, path.c_str(), path.size() + 1);
    Recognize(&request);

    const Snapshot after = snapshot(path);
    EXPECT_EQ(after.bytes, before.bytes) << c.what;
    EXPECT_EQ(after.info.st_size, before.info.st_size) << c.what;
    EXPECT_TRUE(sameTime(after.info.st_mtim, before.info.st_mtim)) << c.what;
    EXPECT_TRUE(sameTime(after.info.st_ctim, before.info.st_ctim)) << c.what;
    if (watched >= 0) {
      std::array<char, 4096> events;
      EXPECT_LT(::read(watch, events.data(), events.size()), 0) << c.what << ": written, or opened for writing";
      ::inotify_rm_watch(watch, watched);
      while (::read(watch, events.data(), events.size()) > 0) {
      }
    }
  }
  if (watch >= 0) ::close(watch);
}

}  // namespace
