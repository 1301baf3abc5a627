// File streams: status codes, 16-bit results, exclusive opens, extensions.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "qxio/stream.h"
#include "qxutil/memblock.h"
#include "support/temp_files.h"

namespace {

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

TEST(Stream, OpensAreExclusiveAndReleasedOnClose) {
  TempDir dir;
  const std::string path = dir.write("shared", "data");
  OwnedStream first(path);
  OwnedStream second(path);
  ASSERT_EQ(qx::fsOpenPerm(first.handle, 1), 0);
  EXPECT_EQ(qx::fsOpenPerm(second.handle, 1), qx::fsOpenErr);
  ASSERT_EQ(qx::fsClose(first.handle), 0);
  EXPECT_EQ(qx::fsOpenPerm(second.handle, 1), 0);
}

TEST(Stream, OpenFailsWhileAnotherProcessHoldsTheFile) {
  TempDir dir;
  const std::string path = dir.write("held", "data");
  int ready[2];
  int release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    ::flock(fd, LOCK_EX);
    char c = 'r';
    (void)!::write(ready[1], &c, 1);
    (void)!::read(release[0], &c, 1);
    ::_exit(0);
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  OwnedStream stream(path);
  EXPECT_EQ(qx::fsOpenPerm(stream.handle, 1), qx::fsOpenErr);
  (void)!::write(release[1], &c, 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(qx::fsOpenPerm(stream.handle, 1), 0);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
}

TEST(Stream, NeverOpensForWritingNorOpensADirectory) {
  TempDir dir;
  const std::string path = dir.write("keep", "data");
  for (const std::int16_t permission : {std::int16_t{2}, std::int16_t{3}, std::int16_t{0}}) {
    OwnedStream stream(path);
    EXPECT_EQ(qx::fsOpenPerm(stream.handle, permission), qx::fsOpenErr) << permission;
  }
  OwnedStream directory(dir.path());
  EXPECT_EQ(qx::fsOpenPerm(directory.handle, 1), qx::fsOpenErr);
}

TEST(Stream, FifoWithoutWriterDoesNotBlock) {
  TempDir dir;
  const std::string path = dir.path() + "/fifo";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  OwnedStream stream(path);
  ASSERT_EQ(qx::fsOpenPerm(stream.handle, 1), 0);
  std::array<unsigned char, 16> buffer{};
  EXPECT_LT(qx::fsRead(stream.handle, buffer.data(), 16), 0);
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

TEST(Stream, ExtensionIsCutTo254Characters) {
  const std::string path = "f." + std::string(257, 'e');
  OwnedStream stream(path);
  char extension[qx::kExtensionBuffer];
  qx::fsGetExt(stream.handle, extension);
  // The split keeps 255 characters with the dot; the dot is then dropped.
  EXPECT_EQ(std::strlen(extension), 254u);
}

}  // namespace
