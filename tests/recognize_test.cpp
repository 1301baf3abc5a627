// Recognize: the request record, its result codes and copy semantics.
#include <dirent.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "idfilpc/format_text.h"
#include "qxid/qxid.h"
#include "qxio/stream.h"
#include "qxutil/memblock.h"
#include "support/file_locks.h"
#include "support/temp_files.h"

namespace {

using qxtest::TempDir;

// A record as a careless host leaves it: every byte set.
QxRequest dirtyRequest(const std::string& path) {
  QxRequest request;
  // Filling with a non-zero byte lets a test tell a field the call wrote, even with zeros, from
  // one it left alone.
  std::memset(&request, 0x5A, sizeof request);
  std::memcpy(request.filePath, path.c_str(), path.size() + 1);
  // Has to follow the fill, which would otherwise leave a non-zero stream handle here. With 0 the
  // record is identified by its path; tests that want a stream set the field afterwards.
  request.fileStream = 0;
  return request;
}

// Nothing exists at this path, yet the result is 1 where a missing .doc gives 1888, so the answer
// must come from the path's ending alone.
TEST(Recognize, InternetShortcutWithoutOpening) {
  QxRequest request = dirtyRequest("C:\\links\\news.url");
  EXPECT_EQ(Recognize(&request), 1);
  EXPECT_EQ(request.formatId, 393);
  EXPECT_STREQ(request.formatName, "Internet Shortcut");
  EXPECT_STREQ(request.formatExt, "URL");
  // Only the texts and their terminators are written.
  EXPECT_EQ(request.formatName[18], 0x5A);
  // "URL" takes bytes 0 to 2 and its terminator byte 3, so byte 4 is the first that must still
  // hold the filler.
  EXPECT_EQ(request.formatExt[4], 0x5A);
  EXPECT_EQ(request.infoText[0], 0);
  EXPECT_EQ(request.infoText[1], 0x5A);
}

// Ties each result code to the formatId that goes with it: 1888 with -1 for a file that does not
// open, 1889 with -2 for an empty one, 0 with 0 for unrecognised content, and -1 with 0 for a
// record naming no file. The .urlx row shows that an ending merely starting with .url still has
// the file opened.
TEST(Recognize, ResultCodes) {
  TempDir dir;
  const struct {
    std::string path;
    std::int32_t result;
    std::int32_t formatId;
    const char* name;
    const char* ext;
  } cases[] = {
      {dir.path() + "/absent.doc", 1888, -1, "", ""},
      {dir.path() + "/absent.urlx", 1888, -1, "", ""},
      {dir.path() + "/absent", 1888, -1, "", ""},
      {dir.write("empty.doc", ""), 1889, -2, "", ""},
      {dir.write("mac", "one\rtwo\r"), 1, 3, "Macintosh Text", ""},
      {dir.write("windows", "one\r\ntwo\r\n"), 1, 5, "Windows ANSI Text", "txt"},
      {dir.write("unix", "one\ntwo\n"), 1, 7, "UNIX Text", "txt"},
      {dir.write("binary", std::string(100, '\0')), 0, 0, "", ""},
      {"", -1, 0, "", ""},
  };
  for (const auto& c : cases) {
    // A fresh dirty record for each row means the empty name and extension expected on failure
    // must have been written by the call; leftover filler would not compare equal to "".
    QxRequest request = dirtyRequest(c.path);
    EXPECT_EQ(Recognize(&request), c.result) << c.path;
    EXPECT_EQ(request.formatId, c.formatId) << c.path;
    EXPECT_STREQ(request.formatName, c.name) << c.path;
    EXPECT_STREQ(request.formatExt, c.ext) << c.path;
  }
}

TEST(Recognize, CatalogueTextsFillTheFieldsWithZeros) {
  TempDir dir;
  QxRequest request = dirtyRequest(dir.write("windows.dat", "plain words"));
  ASSERT_EQ(Recognize(&request), 1);
  EXPECT_STREQ(request.formatName, "Windows ANSI Text");
  // Unlike the Internet Shortcut answer, which stops at the terminator, this one clears the field
  // to its last byte.
  for (std::size_t i = std::strlen("Windows ANSI Text"); i < sizeof request.formatName; ++i) {
    EXPECT_EQ(request.formatName[i], 0) << i;
  }
  for (std::size_t i = 3; i < sizeof request.formatExt; ++i) EXPECT_EQ(request.formatExt[i], 0) << i;
  // Fields the module does not own keep what the host put there.
  EXPECT_EQ(request.infoText[0], 0);
  EXPECT_EQ(request.infoText[2047], 0x5A);
}

TEST(Recognize, NullRecord) { EXPECT_EQ(Recognize(nullptr), -1); }

// Builds a stream the way a host does on this build: a block of the
// module's table holding the documented record.
QxHandle hostStream(const std::string& path) {
  // The record is 292 bytes: the file handle in the first four, -1 while closed, and the path from
  // byte 26. The caller owns the returned block and frees it with qxFree.
  const QxHandle block = qxAlloc(292);
  auto* record = static_cast<unsigned char*>(qxLock(block));
  std::memset(record, 0, 292);
  const std::int32_t closed = -1;
  std::memcpy(record, &closed, 4);
  std::memcpy(record + 26, path.c_str(), path.size() + 1);
  qxUnlock(block);
  return block;
}

TEST(Recognize, HostStreamIsIdentifiedAndLeftToTheHost) {
  TempDir dir;
  const QxHandle stream = hostStream(dir.write("host.txt", "host\n"));
  QxRequest request = dirtyRequest("");
  // The path in the record is empty, so format 7 can come only from the stream's file.
  request.fileStream = stream;
  EXPECT_EQ(Recognize(&request), 1);
  EXPECT_EQ(request.formatId, 7);
  // Still valid, closed, and reusable.
  ASSERT_NE(qxLock(stream), nullptr);
  std::int32_t fileHandle;
  std::memcpy(&fileHandle, qxLock(stream), 4);
  // Two unlocks, one for the lock in the assertion above and one for the lock inside the memcpy.
  qxUnlock(stream);
  qxUnlock(stream);
  EXPECT_EQ(fileHandle, -1);
  // A second run on the same stream shows that the first left it fit to be opened again.
  EXPECT_EQ(Recognize(&request), 1);
  qxFree(stream);
}

// A host's block too small for a stream record, whatever its size prefix
// claims, is a stream that does not open; the block is left as it was.
TEST(Recognize, HostBlockSmallerThanARecordDoesNotOpen) {
  TempDir dir;
  const std::string path = dir.write("host.txt", "host\n");
  // No room at all, room for the file handle but no path, and one byte short of the 292 a record
  // needs.
  for (const std::int32_t payload : {0, 8, 291}) {
    const QxHandle block = qxAlloc(payload);
    auto* bytes = static_cast<unsigned char*>(qxLock(block));
    const std::int32_t claimed = 292;
    // The size prefix sits in the four bytes before the payload. Making it claim 292 means a check
    // that believed it would accept the block.
    std::memcpy(bytes - 4, &claimed, 4);
    std::memset(bytes, 0, static_cast<std::size_t>(payload));
    // Of the three sizes only 291 can hold the path. That block then has a closed handle and the
    // path of a real file, leaving its size as the reason to refuse it.
    if (payload > 26 + static_cast<std::int32_t>(path.size())) std::memcpy(bytes + 26, path.c_str(), path.size() + 1);
    // Four 0xFF bytes are the -1 of a closed stream.
    if (payload >= 4) std::memset(bytes, 0xFF, 4);
    const std::string before(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(payload));
    qxUnlock(block);

    QxRequest request = dirtyRequest("");
    request.fileStream = block;
    EXPECT_EQ(Recognize(&request), QXID_OPEN_FAILED) << payload;
    EXPECT_EQ(request.formatId, -1) << payload;
    bytes = static_cast<unsigned char*>(qxLock(block));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(payload)), before);
    qxUnlock(block);
    qxFree(block);
  }
}

// The count includes the "." and ".." entries and the descriptor opendir itself holds, so it is
// meaningful only when compared with another count taken the same way.
std::size_t openDescriptors() {
  DIR* fds = ::opendir("/proc/self/fd");
  std::size_t count = 0;
  while (::readdir(fds) != nullptr) ++count;
  ::closedir(fds);
  return count;
}

// One identification opens its file up to three times, more when a rule goes
// back to it; once Recognize returns, nothing of it is open or locked.
TEST(Recognize, LeavesNothingOpenNorLocked) {
  TempDir dir;
  const std::string samples = QXID_SAMPLES_DIR;
  // The explicit length of 12 keeps the zero bytes in the short.wpd header, where a plain literal
  // would end at the first of them.
  for (const std::string& path : {dir.write("lines.txt", "one\ntwo\n"), dir.write("empty.txt", ""),
                                 samples + "/word97-libreoffice.doc", samples + "/palm-doc-notes.pdb",
                                 dir.write("short.wpd", std::string_view("\xFFWPC\x10\0\0\0\x01\x0A\x02\x01", 12))}) {
    const std::size_t before = openDescriptors();
    QxRequest request = dirtyRequest(path);
    // The result is ignored: whatever the answer, nothing may stay open or locked.
    Recognize(&request);
    EXPECT_EQ(openDescriptors(), before) << path;
    EXPECT_TRUE(qxtest::lockableElsewhere(path)) << path;
  }
}

TEST(Recognize, PathThatDoesNotFitIsRefusedNotCut) {
  TempDir dir;
  // The first 259 characters of this path name a real file: cutting the
  // path would identify the wrong one.
  const std::string prefix = dir.path() + "/" + std::string(259 - dir.path().size() - 1, 'p');
  ASSERT_EQ(prefix.size(), 259u);
  dir.write(prefix.substr(dir.path().size() + 1), "wrong file\n");
  const std::string tooLong = prefix + "q";

  QxRequest request = dirtyRequest(tooLong);
  EXPECT_EQ(Recognize(&request), -1);
  EXPECT_EQ(request.formatId, 0);

  // With a stream set, the same overlong path no longer matters. The stream's file ends its line
  // with a carriage return, so format 3 proves it was the one read.
  const QxHandle stream = hostStream(dir.write("right", "right\r"));
  request = dirtyRequest(tooLong);
  request.fileStream = stream;
  EXPECT_EQ(Recognize(&request), 1);
  EXPECT_EQ(request.formatId, 3);
  qxFree(stream);
}

TEST(Recognize, UnterminatedPathIsRefused) {
  QxRequest request = dirtyRequest("");
  // No byte of the field is zero, so a search for the path's end has to stop at the field's size.
  std::memset(request.filePath, 'a', sizeof request.filePath);
  EXPECT_EQ(Recognize(&request), -1);
  EXPECT_EQ(request.formatId, 0);
}

// Leading separators are skipped, a run of them counts as one, and anything after the second piece
// is dropped: "$$Name$$ext$more" gives "Name" and "ext".
TEST(FormatText, SplitsAsStrtokDoes) {
  const struct {
    const char* text;
    const char* name;
    const char* ext;
  } cases[] = {
      {"Macintosh Text", "Macintosh Text", "#"},
      {"Windows ANSI Text$txt", "Windows ANSI Text", "txt"},
      {"$$Name$$ext$more", "Name", "ext"},
      {"Name$", "Name", "#"},
      {"$", "#", "#"},
      {"", "#", "#"},
      {"MacDraw (II && Pro)", "MacDraw (II && Pro)", "#"},
  };
  for (const auto& c : cases) {
    char name[qx::kFormatNameField];
    char ext[qx::kFormatExtField];
    std::memset(name, 0, sizeof name);
    std::memset(ext, 0, sizeof ext);
    // With zeros behind it, this mark reads as "#" if the split leaves the field untouched, which
    // is what a missing piece must do.
    name[0] = '#';
    ext[0] = '#';
    qx::splitFormatText(c.text, name, ext);
    EXPECT_STREQ(name, c.name) << c.text;
    EXPECT_STREQ(ext, c.ext) << c.text;
  }
}

TEST(FormatText, ZeroFillsTheRestOfEachField) {
  char name[qx::kFormatNameField];
  char ext[qx::kFormatExtField];
  // The filler makes each zero expected below one that the split itself wrote.
  std::memset(name, 'x', sizeof name);
  std::memset(ext, 'x', sizeof ext);
  qx::splitFormatText("$Name$$ext", name, ext);
  EXPECT_EQ(std::string(name, sizeof name), "Name" + std::string(sizeof name - 4, '\0'));
  EXPECT_EQ(std::string(ext, sizeof ext), "ext" + std::string(sizeof ext - 3, '\0'));
}

TEST(FormatText, CopiesAtMostTheField) {
  const std::string longName(70, 'n');
  const std::string text = longName + "$" + std::string(20, 'e');
  char name[qx::kFormatNameField];
  char ext[qx::kFormatExtField];
  // The 70 and 20 characters are cut to the field sizes, 64 and 16. The results are compared by
  // length because neither field has a terminator to stop at.
  qx::splitFormatText(text.c_str(), name, ext);
  // A text of N or more characters fills the field without a terminator.
  EXPECT_EQ(std::string(name, sizeof name), std::string(64, 'n'));
  EXPECT_EQ(std::string(ext, sizeof ext), std::string(16, 'e'));
}

}  // namespace
