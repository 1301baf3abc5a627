// File streams: status codes, 16-bit results, sharing, what opens, extensions.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>

#include "platform/platform.h"
#include "qxio/stream.h"
#include "qxutil/memblock.h"
#include "support/file_locks.h"
#include "support/temp_files.h"

namespace {

using qxtest::HeldLock;
using qxtest::LockHolder;
using qxtest::LockKind;
using qxtest::lockableElsewhere;
using qxtest::TempDir;

// A stream that disposes of itself.
struct OwnedStream {
  explicit OwnedStream(const std::string& path) : handle(qx::fsNew(path.c_str(), 7, 8, 9, 10)) {}
  ~OwnedStream() {
    qx::fsClose(handle);
    qx::fsDispose(handle);
  }
  std::int16_t lastError() const {
    const auto* record = static_cast<const qx::StreamRecord*>(qxLock(handle));
    const std::int16_t status = record->lastError;
    qxUnlock(handle);
    return status;
  }
  qx::Stream handle;
};

// A copy of a packed field: assertions bind references, which a packed
// field cannot give.
template <typename T>
T value(T field) {
  return field;
}

TEST(Stream, NewFillsTheRecord) {
  OwnedStream stream("C:\\docs\\memo.PDB");
  ASSERT_NE(stream.handle, 0u);
  EXPECT_EQ(qxGetSize(stream.handle), 292);
  const auto* r = static_cast<const qx::StreamRecord*>(qxLock(stream.handle));
  EXPECT_EQ(value(r->fileHandle), -1);
  EXPECT_EQ(value(r->lastError), 0);
  EXPECT_EQ(value(r->callerWord1), 7);
  EXPECT_EQ(value(r->callerLong1), 8u);
  EXPECT_EQ(value(r->callerLong2), 9u);
  EXPECT_EQ(value(r->callerWord2), 10);
  EXPECT_EQ(value(r->fileType), 0x54455854u);
  EXPECT_EQ(value(r->fileCreator), 0x4D444F53u);
  EXPECT_STREQ(r->path, "C:\\docs\\memo.PDB");
  EXPECT_EQ(value(r->reservedWord), 0);
  EXPECT_EQ(value(r->reservedLong), 0u);
  qxUnlock(stream.handle);
}

TEST(Stream, NewRefusesAPathThatDoesNotFit) {
  EXPECT_NE(qx::fsNew(std::string(259, 'a').c_str(), 0, 0, 0, 0), 0u);
  EXPECT_EQ(qx::fsNew(std::string(260, 'a').c_str(), 0, 0, 0, 0), 0u);
}

// An identification's own stream reads like one in a block and reaches its
// record only while it lives (the innermost of nested ones).
TEST(Stream, OwnStreamReadsItsFileWhileItLives) {
  TempDir dir;
  const std::string outerPath = dir.write("outer", "outer bytes");
  const std::string innerPath = dir.write("inner", "inner");
  EXPECT_EQ(qx::OwnStream(std::string(260, 'a').c_str()).stream(), 0u);

  qx::Stream outerHandle;
  {
    const qx::OwnStream outer(outerPath.c_str());
    outerHandle = outer.stream();
    ASSERT_NE(outerHandle, 0u);
    {
      const qx::OwnStream inner(innerPath.c_str());
      ASSERT_EQ(qx::fsOpenPerm(inner.stream(), 1), 0);
      char bytes[16] = {};
      EXPECT_EQ(qx::fsRead(inner.stream(), bytes, sizeof bytes), 5);
      EXPECT_STREQ(bytes, "inner");
      EXPECT_EQ(qx::fsClose(inner.stream()), 0);
    }
    ASSERT_EQ(qx::fsOpenPerm(outer.stream(), 1), 0);
    char bytes[16] = {};
    EXPECT_EQ(qx::fsRead(outer.stream(), bytes, sizeof bytes), 11);
    EXPECT_STREQ(bytes, "outer bytes");
    char extension[qx::kExtensionBuffer];
    qx::fsGetExt(outer.stream(), extension);
    EXPECT_STREQ(extension, "");
    EXPECT_EQ(qx::fsClose(outer.stream()), 0);
  }
  // Gone with its object: the handle names nothing.
  EXPECT_EQ(qx::fsOpenPerm(outerHandle, 1), qx::fsOpenErr);
  EXPECT_FALSE(qx::fsIsOpen(outerHandle));
}

TEST(Stream, MissingFileOpensWithOpenError) {
  TempDir dir;
  OwnedStream stream(dir.path() + "/absent");
  ASSERT_NE(stream.handle, 0u);
  EXPECT_EQ(qx::fsOpenPerm(stream.handle, 1), qx::fsOpenErr);
  EXPECT_FALSE(qx::fsIsOpen(stream.handle));
  EXPECT_EQ(qx::fsClose(stream.handle), 0);

  // A later successful open reports success again.
  dir.write("absent", "now here");
  EXPECT_EQ(qx::fsOpenPerm(stream.handle, 1), 0);
  EXPECT_EQ(stream.lastError(), 0);
}

TEST(Stream, ReadResultsAndStatuses) {
  TempDir dir;
  OwnedStream stream(dir.write("hundred", std::string(100, 'x')));
  ASSERT_EQ(qx::fsOpenPerm(stream.handle, 1), 0);

  EXPECT_EQ(qx::fsRead(stream.handle, nullptr, 0), 0);
  EXPECT_EQ(stream.lastError(), 0);

  std::array<unsigned char, 1024> buffer;
  buffer.fill(0xAA);
  EXPECT_EQ(qx::fsRead(stream.handle, buffer.data(), 1024), 100);
  EXPECT_EQ(stream.lastError(), 0);
  EXPECT_EQ(buffer[99], 'x');
  EXPECT_EQ(buffer[100], 0xAA);  // not written past the data

  EXPECT_EQ(qx::fsRead(stream.handle, buffer.data(), 1024), qx::fsEofErr);
  EXPECT_EQ(stream.lastError(), qx::fsEofErr);
  EXPECT_EQ(qx::fsReadN(stream.handle, buffer.data(), 1024), 65497u);

  // Only the low 16 bits of a count are used: 0x10000 asks for nothing.
  ASSERT_EQ(qx::fsSeek(stream.handle, 0, 0), 0);
  EXPECT_EQ(qx::fsRead(stream.handle, buffer.data(), 0x10000), 0);
  EXPECT_EQ(qx::fsReadN(stream.handle, buffer.data(), 1024), 100u);

  EXPECT_EQ(qx::fsClose(stream.handle), 0);
  EXPECT_EQ(qx::fsReadN(stream.handle, buffer.data(), 8), 65486u);  // a closed stream cannot read
  EXPECT_EQ(stream.lastError(), qx::fsIoErr);
  EXPECT_EQ(qx::fsSeek(stream.handle, 0, 0), qx::fsIoErr);
}

// Seeks to where a file already stands are answered without the system;
// every read must still come from the place asked for, on either of two
// streams used in turn.
TEST(Stream, ReadsComeFromWhereTheSeeksPut) {
  TempDir dir;
  OwnedStream digits(dir.write("digits", "0123456789"));
  OwnedStream letters(dir.write("letters", "abcdefghij"));
  ASSERT_EQ(qx::fsOpenPerm(letters.handle, 1), 0);
  ASSERT_EQ(qx::fsOpenPerm(digits.handle, 1), 0);  // the last opened: its seeks may be spared
  const auto readFrom = [](const OwnedStream& stream, std::int32_t offset, std::int16_t origin, std::uint32_t count) {
    std::string got(count, '?');
    if (qx::fsSeek(stream.handle, offset, origin) != 0) return std::string("seek failed");
    const std::int16_t delivered = qx::fsRead(stream.handle, got.data(), count);
    got.resize(delivered < 0 ? 0 : static_cast<std::size_t>(delivered));
    return got;
  };
  EXPECT_EQ(readFrom(digits, 0, 0, 4), "0123");
  EXPECT_EQ(readFrom(letters, 0, 0, 2), "ab");
  EXPECT_EQ(readFrom(digits, 4, 0, 2), "45");
  EXPECT_EQ(readFrom(digits, 0, 0, 3), "012");
  EXPECT_EQ(readFrom(letters, 2, 0, 1), "c");
  EXPECT_EQ(readFrom(digits, 2, 1, 2), "56");
  EXPECT_EQ(readFrom(digits, -2, 2, 5), "89");
  EXPECT_EQ(readFrom(digits, 10, 0, 1), "");
  EXPECT_EQ(readFrom(digits, -1, 0, 1), "seek failed");
  EXPECT_EQ(readFrom(digits, 1, 0, 1), "1");
  EXPECT_EQ(qx::fsClose(letters.handle), 0);
  EXPECT_EQ(qx::fsClose(digits.handle), 0);
}

// Opens share the file with every other reader and shut out writers: a
// second open of the same file succeeds, and while either is open only a
// shared lock can be taken elsewhere.
TEST(Stream, OpensShareWithReadersAndShutOutWriters) {
  TempDir dir;
  const std::string path = dir.write("shared", "data");
  OwnedStream first(path);
  OwnedStream second(path);
  ASSERT_EQ(qx::fsOpenPerm(first.handle, 1), 0);
  EXPECT_EQ(qx::fsOpenPerm(second.handle, 1), 0);
  EXPECT_TRUE(lockableElsewhere(path, LockKind::Shared));
  EXPECT_FALSE(lockableElsewhere(path, LockKind::Exclusive));
  ASSERT_EQ(qx::fsClose(first.handle), 0);
  EXPECT_FALSE(lockableElsewhere(path, LockKind::Exclusive));
  ASSERT_EQ(qx::fsClose(second.handle), 0);
  EXPECT_TRUE(lockableElsewhere(path, LockKind::Exclusive));
}

// Another process's lock on the file: only an exclusive flock, a writer's,
// keeps the open from succeeding, and the open succeeds once it is gone.
TEST(Stream, OpenFailsOnlyWhileAnotherProcessHoldsTheFileExclusively) {
  TempDir dir;
  const std::string path = dir.write("held", "data");
  const struct {
    HeldLock lock;
    std::int16_t status;
  } cases[] = {
      {HeldLock::SharedFlock, 0},
      {HeldLock::ReadRecordLock, 0},
      {HeldLock::ExclusiveFlock, qx::fsOpenErr},
  };
  for (const auto& c : cases) {
    OwnedStream stream(path);
    {
      const LockHolder holder(path, c.lock);
      ASSERT_TRUE(holder.holding()) << static_cast<int>(c.lock);
      EXPECT_EQ(qx::fsOpenPerm(stream.handle, 1), c.status) << static_cast<int>(c.lock);
      EXPECT_EQ(qx::fsClose(stream.handle), 0);
    }
    EXPECT_EQ(qx::fsOpenPerm(stream.handle, 1), 0) << static_cast<int>(c.lock);
  }
}

bool descriptorOpen(std::int32_t fd) { return ::fcntl(fd, F_GETFD) != -1; }

std::int32_t fileHandleOf(const OwnedStream& stream) {
  const auto* record = static_cast<const qx::StreamRecord*>(qxLock(stream.handle));
  const std::int32_t handle = record->fileHandle;
  qxUnlock(stream.handle);
  return handle;
}

// During one identification a closed regular file stays open and locked and
// comes back at its start for the next open of the same path; the scope's
// end, or an open of another path, closes it.
TEST(Stream, OneIdentificationTakesItsClosedFileBack) {
  TempDir dir;
  const std::string digitsPath = dir.write("digits", "0123456789");
  const std::string lettersPath = dir.write("letters", "abcdefghij");
  OwnedStream digits(digitsPath);
  OwnedStream letters(lettersPath);
  const auto readFour = [](const OwnedStream& stream) {
    std::string got(4, '?');
    return qx::fsRead(stream.handle, got.data(), 4) == 4 ? got : std::string("read failed");
  };
  std::int32_t digitsFile = -1;
  {
    const qx::platform::FileReuseScope identification;
    ASSERT_EQ(qx::fsOpenPerm(digits.handle, 1), 0);
    digitsFile = fileHandleOf(digits);
    EXPECT_EQ(readFour(digits), "0123");
    ASSERT_EQ(qx::fsClose(digits.handle), 0);
    EXPECT_FALSE(qx::fsIsOpen(digits.handle));
    EXPECT_TRUE(descriptorOpen(digitsFile));
    EXPECT_FALSE(lockableElsewhere(digitsPath));

    ASSERT_EQ(qx::fsOpenPerm(digits.handle, 1), 0);
    EXPECT_EQ(fileHandleOf(digits), digitsFile);
    EXPECT_EQ(readFour(digits), "0123");  // at the start, with no seek asked for
    EXPECT_EQ(readFour(digits), "4567");
    ASSERT_EQ(qx::fsClose(digits.handle), 0);

    // Another path: the held file is closed before the new one opens.
    ASSERT_EQ(qx::fsOpenPerm(letters.handle, 1), 0);
    EXPECT_TRUE(lockableElsewhere(digitsPath));
    EXPECT_EQ(readFour(letters), "abcd");
    ASSERT_EQ(qx::fsClose(letters.handle), 0);
    EXPECT_FALSE(lockableElsewhere(lettersPath));
  }
  EXPECT_TRUE(lockableElsewhere(lettersPath));
  EXPECT_TRUE(lockableElsewhere(digitsPath));

  // Outside a scope a close closes.
  ASSERT_EQ(qx::fsOpenPerm(digits.handle, 1), 0);
  digitsFile = fileHandleOf(digits);
  ASSERT_EQ(qx::fsClose(digits.handle), 0);
  EXPECT_FALSE(descriptorOpen(digitsFile));
  EXPECT_TRUE(lockableElsewhere(digitsPath));
}

TEST(Stream, OpensOnlyRegularFilesForReading) {
  TempDir dir;
  const std::string path = dir.write("keep", "data");
  for (const std::int16_t permission : {std::int16_t{2}, std::int16_t{3}, std::int16_t{0}}) {
    OwnedStream stream(path);
    EXPECT_EQ(qx::fsOpenPerm(stream.handle, permission), qx::fsOpenErr) << permission;
  }
  const std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Inside an identification as well, where a regular file would be kept.
  const qx::platform::FileReuseScope identification;
  for (const std::string& other : {dir.path(), fifo, std::string("/dev/null")}) {
    OwnedStream stream(other);
    EXPECT_EQ(qx::fsOpenPerm(stream.handle, 1), qx::fsOpenErr) << other;
    EXPECT_FALSE(qx::fsIsOpen(stream.handle)) << other;
  }
}

// A regular file of size 0 reads as end of file without a read, also once
// another file has opened after it or a seek of it has failed. This procfs
// file shows size 0 and has text to give: any read would deliver it.
TEST(Stream, ZeroSizeFileReadsAsEndOfFileWithoutARead) {
  struct stat info {};
  const char* made = "/proc/self/status";
  if (::stat(made, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != 0) GTEST_SKIP() << "no procfs";
  TempDir dir;
  OwnedStream empty(made);
  OwnedStream other(dir.write("other", "other"));
  std::array<unsigned char, 64> buffer{};
  ASSERT_EQ(qx::fsOpenPerm(empty.handle, 1), 0);
  EXPECT_EQ(qx::fsRead(empty.handle, buffer.data(), 64), qx::fsEofErr);
  ASSERT_EQ(qx::fsOpenPerm(other.handle, 1), 0);
  EXPECT_EQ(qx::fsRead(empty.handle, buffer.data(), 64), qx::fsEofErr);
  EXPECT_EQ(qx::fsRead(other.handle, buffer.data(), 64), 5);
  ASSERT_EQ(qx::fsClose(other.handle), 0);
  EXPECT_EQ(qx::fsSeek(empty.handle, -1, 0), qx::fsIoErr);
  EXPECT_EQ(qx::fsRead(empty.handle, buffer.data(), 64), qx::fsEofErr);
}

// A host's block smaller than a stream record, whatever size its prefix
// claims: every operation fails and nothing of the block is written, nor
// read past it (AddressSanitizer sees any access beyond). The largest holds
// a closed record's path of a real file, as far as it fits.
TEST(Stream, BlockSmallerThanARecordIsRefused) {
  TempDir dir;
  const std::string path = dir.write("file", "data");
  for (const std::int32_t payload : {0, 8, 291}) {
    const QxHandle block = qxAlloc(payload);
    ASSERT_NE(block, 0u);
    qxtest::Bytes host(static_cast<std::size_t>(payload), 0x5A);
    if (host.size() >= 4) std::memset(host.data(), 0xFF, 4);  // fileHandle -1: closed
    if (host.size() > 26 + path.size()) std::memcpy(host.data() + 26, path.c_str(), path.size() + 1);
    auto* bytes = static_cast<unsigned char*>(qxLock(block));
    const std::int32_t claimed = 292;
    std::memcpy(bytes - 4, &claimed, 4);  // the size prefix, as a careless host may write it
    if (!host.empty()) std::memcpy(bytes, host.data(), host.size());
    qxUnlock(block);

    std::array<unsigned char, 16> buffer{};
    char extension[qx::kExtensionBuffer] = "#";
    EXPECT_EQ(qx::fsOpenPerm(block, 1), qx::fsOpenErr) << payload;
    EXPECT_FALSE(qx::fsIsOpen(block)) << payload;
    EXPECT_EQ(qx::fsRead(block, buffer.data(), 16), qx::fsIoErr) << payload;
    EXPECT_EQ(qx::fsSeek(block, 0, 0), qx::fsIoErr) << payload;
    EXPECT_EQ(qx::fsClose(block), qx::fsIoErr) << payload;
    qx::fsGetExt(block, extension);
    EXPECT_STREQ(extension, "") << payload;

    bytes = static_cast<unsigned char*>(qxLock(block));
    EXPECT_EQ(qxtest::Bytes(bytes, bytes + payload), host) << payload;
    qxUnlock(block);
    qxFree(block);
  }
}

TEST(Stream, Extensions) {
  const struct {
    const char* path;
    const char* extension;
  } cases[] = {
      {"C:\\docs\\memo.PDB", "PDB"}, {"/tmp/a.tar.gz", "gz"},      {"C:\\old.dir\\readme", ""},
      {"C:\\docs\\memo.", ""},       {"C:memo.txt", "txt"},        {"/a.b/c\\d.e/f", ""},
      {"dir/.profile", "profile"},   {"C:", ""},                   {"", ""},
      {"x.URL", "URL"},              {"a/b\\c.Doc", "Doc"},        {"C:.x", "x"},
  };
  for (const auto& c : cases) {
    OwnedStream stream(c.path);
    char extension[qx::kExtensionBuffer];
    std::memset(extension, '#', sizeof extension);
    qx::fsGetExt(stream.handle, extension);
    EXPECT_STREQ(extension, c.extension) << c.path;
    EXPECT_EQ(stream.lastError(), 0);
  }
}

// The split as the runtime describes it, read forwards: the drive prefix
// passed, the last dot after the last separator, to the end.
std::string extensionReadForwards(const std::string& path) {
  std::size_t start = path.size() >= 2 && path[1] == ':' ? 2 : 0;
  for (std::size_t i = start; i < path.size(); ++i) {
    if (path[i] == '/' || path[i] == '\\') start = i + 1;
  }
  const std::size_t dot = path.find('.', start) == std::string::npos ? std::string::npos : path.rfind('.');
  return dot == std::string::npos ? "" : path.substr(dot, qx::kExtensionBuffer - 1);
}

TEST(Stream, SplitFindsTheExtensionAsAForwardReadingDoes) {
  std::mt19937 random(20261225);
  const char bytes[] = {'.', '/', '\\', ':', 'a', 'C'};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof bytes - 1);
  std::uniform_int_distribution<std::size_t> length(0, 12);
  for (int round = 0; round < 20000; ++round) {
    std::string path(length(random), ' ');
    for (char& c : path) c = bytes[pick(random)];
    char extension[qx::kExtensionBuffer];
    qx::platform::splitExtension(path.c_str(), extension);
    ASSERT_EQ(extension, extensionReadForwards(path)) << path;
  }
}

TEST(Stream, ExtensionIsCutTo254Characters) {
  const std::string path = "f." + std::string(257, 'e');
  OwnedStream stream(path);
  char extension[qx::kExtensionBuffer];
  qx::fsGetExt(stream.handle, extension);
  // The split keeps 255 characters with the dot; the dot is then dropped.
  EXPECT_EQ(std::strlen(extension), 254u);
}

}  // namespace
