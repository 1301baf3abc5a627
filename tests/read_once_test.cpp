// One identification reads the start of its file once: the later reads of
// the same bytes are answered from a copy, each as the file would answer
// it, and reads past the copy still go to the file.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/start_block.h"
#include "qxid/qxid.h"
#include "qxio/stream.h"
#include "support/compound_writer.h"
#include "support/temp_files.h"
#include "support/window_builder.h"

namespace {

using qx::platform::StartBlock;
using qxtest::Bytes;
using qxtest::TempDir;

// Bytes that differ at every offset within a few hundred, so that a read
// served from the wrong place shows.
Bytes pattern(std::size_t length) {
  Bytes bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return bytes;
}

// A file as a reader of the block sees it: at most `chunk` bytes a read,
// reads from `failFrom` on failing, and the size it reports.
struct FakeFile {
  Bytes bytes;
  std::int64_t reportedSize;
  std::int32_t chunk = StartBlock::kBytes;
  std::int32_t failFrom = -1;  // none
  int reads = 0;

  std::int32_t readAt(std::int32_t at, void* into, std::uint16_t asked) {
    ++reads;
    if (failFrom >= 0 && at >= failFrom) return -1;
    const auto left = static_cast<std::int64_t>(bytes.size()) - at;
    const auto delivered = static_cast<std::int32_t>(std::clamp<std::int64_t>(left, 0, std::min<std::int32_t>(asked, chunk)));
    if (delivered > 0) std::memcpy(into, bytes.data() + at, static_cast<std::size_t>(delivered));
    return delivered;
  }
};

struct BlockCase {
  const char* what;
  FakeFile file;
  int fillReads;
  std::uint16_t windowsServed;  // the longer of the window reads at 0 it must answer, 0 for neither
};

TEST(StartBlock, AnswersOnlyWhatTheFileWould) {
  BlockCase cases[] = {
      {"an empty file", {Bytes{}, 0}, 1, 8192},
      {"a short file", {pattern(700), 700}, 1, 8192},
      {"exactly the block", {pattern(StartBlock::kBytes), StartBlock::kBytes}, 1, 8192},
      {"a long file", {pattern(20000), 20000}, 1, 8192},
      {"a long file in short reads", {pattern(20000), 20000, 3000}, 3, 8192},
      // A short read that the size does not confirm is not taken for the end.
      {"a short file of unknown size", {pattern(700), -1}, 2, 8192},
      {"a file shorter than its size said", {pattern(700), 5000}, 2, 8192},
      {"a read failing after the first", {pattern(20000), 20000, 4096, 4096}, 2, 1024},
      {"every read failing", {pattern(20000), 20000, StartBlock::kBytes, 0}, 1, 0},
  };
  const std::pair<std::uint64_t, std::uint16_t> reads[] = {
      {0, 1024}, {0, 512}, {0, 8192}, {0, 0},      {100, 4},     {699, 10},    {700, 1},    {4090, 10},
      {8000, 192}, {8000, 500}, {8191, 1}, {8192, 1}, {9000, 100}, {30000, 10}, {0, 65535},
  };
  for (BlockCase& c : cases) {
    SCOPED_TRACE(c.what);
    StartBlock block;
    block.fill([&c](std::int32_t at, void* into, std::uint16_t asked) { return c.file.readAt(at, into, asked); },
               [&c] { return c.file.reportedSize; });
    EXPECT_EQ(c.file.reads, c.fillReads);
    for (const auto& [position, count] : reads) {
      SCOPED_TRACE(testing::Message() << count << " bytes at " << position);
      std::vector<std::uint8_t> got(count + 1, 0xEE);
      const auto served = block.serve(position, got.data(), count);
      const bool windowRead = position == 0 && (count == 1024 || count == 8192);
      if (windowRead) {
        EXPECT_EQ(served.has_value(), count <= c.windowsServed);
      }
      if (!served) continue;
      const auto length = static_cast<std::uint64_t>(c.file.bytes.size());
      const std::uint64_t expected = position < length ? std::min<std::uint64_t>(count, length - position) : 0;
      ASSERT_EQ(static_cast<std::uint64_t>(*served), expected);
      EXPECT_TRUE(std::equal(got.begin(), got.begin() + *served, c.file.bytes.begin() + static_cast<std::ptrdiff_t>(position)));
      EXPECT_EQ(got[static_cast<std::size_t>(*served)], 0xEE);  // nothing written past what it delivered
    }
  }
}

struct OwnedStream {
  explicit OwnedStream(const std::string& path) : handle(qx::fsNew(path.c_str(), 0, 0, 0, 0)) {}
  ~OwnedStream() { qx::fsDispose(handle); }
  OwnedStream(const OwnedStream&) = delete;
  OwnedStream& operator=(const OwnedStream&) = delete;
  qx::Stream handle;
};

std::string readBytes(const OwnedStream& stream, std::uint32_t count) {
  std::string got(count, '\0');
  const std::int16_t result = qx::fsRead(stream.handle, got.data(), count);
  if (result < 0) return "status " + std::to_string(result);
  got.resize(static_cast<std::size_t>(result));
  return got;
}

std::string slice(const Bytes& bytes, std::size_t at, std::size_t count) {
  at = std::min(at, bytes.size());
  return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                     bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), at + count)));
}

// Seeks and reads of a held file, from its start and past it, land where
// they would without the copy, and so does the next read of a file left
// open while another one was opened.
TEST(StartBlock, StreamPositionsAreTheFilesOwn) {
  TempDir dir;
  const Bytes content = pattern(20000);
  const std::string path = dir.write("long", content);
  const std::string otherPath = dir.write("other", "other");
  struct Step {
    std::int32_t offset;
    std::int16_t origin;
    std::int32_t position;  // fsSeek's answer
    std::uint32_t count;    // then read
    std::size_t from;       // where the bytes must come from
  };
  const Step steps[] = {
      {0, 0, 0, 1024, 0},            // fills the copy
      {5000, 1, 6024, 4, 6024},      // from the current place, inside the copy
      {8190, 0, 8190, 6, 8190},      // across its end: from the file
      {3, 1, 8199, 4, 8199},         // past it
      {-10, 2, 19990, 20, 19990},    // from the end: the last ten bytes
      {100, 0, 100, 4, 100},         // back inside it
  };
  const qx::platform::FileReuseScope identification;
  OwnedStream stream(path);
  ASSERT_EQ(qx::fsOpenPerm(stream.handle, 1), 0);
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "seek " << s.offset << " from " << s.origin);
    EXPECT_EQ(qx::fsSeek(stream.handle, s.offset, s.origin), 0);
    EXPECT_EQ(qx::fsSeek(stream.handle, 0, 1), 0);
    EXPECT_EQ(readBytes(stream, s.count), slice(content, s.from, s.count));
  }
  // A seek below 0 fails and loses nothing of what follows.
  EXPECT_LT(qx::fsSeek(stream.handle, -200, 1), 0);
  EXPECT_EQ(readBytes(stream, 4), slice(content, 104, 4));
  EXPECT_EQ(qx::fsClose(stream.handle), 0);

  // Taken back at its start; then it stays open while another file opens,
  // and its next reads go on from where it stood.
  ASSERT_EQ(qx::fsOpenPerm(stream.handle, 1), 0);
  EXPECT_EQ(readBytes(stream, 8), slice(content, 0, 8));
  ASSERT_EQ(qx::fsSeek(stream.handle, -10, 2), 0);  // the system's offset is moved here
  ASSERT_EQ(qx::fsSeek(stream.handle, 7000, 0), 0);  // and this one is only kept
  OwnedStream other(otherPath);
  ASSERT_EQ(qx::fsOpenPerm(other.handle, 1), 0);
  EXPECT_EQ(readBytes(stream, 8), slice(content, 7000, 8));
  EXPECT_EQ(readBytes(other, 8), "other");
  EXPECT_LT(qx::fsSeek(stream.handle, -20000, 1), 0);
  EXPECT_EQ(readBytes(stream, 8), slice(content, 7008, 8));
  EXPECT_EQ(qx::fsClose(other.handle), 0);
  EXPECT_EQ(qx::fsClose(stream.handle), 0);
}

// Recognize's reads of the file (by path) and qxRecognizeDescriptor's (of a
// descriptor): the answer and the reads the system was asked for.
struct Counted {
  std::int32_t result;
  std::int32_t format;
  std::uint64_t reads;
};

Counted byPath(const std::string& path) {
  QxRequest request{};
  std::memcpy(request.filePath, path.c_str(), path.size() + 1);
  const std::uint64_t before = qx::platform::systemFileReads();
  const std::int32_t result = Recognize(&request);
  return {result, request.formatId, qx::platform::systemFileReads() - before};
}

Counted byDescriptor(const std::string& path) {
  QxRequest request{};
  std::memcpy(request.filePath, path.c_str(), path.size() + 1);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0) << path;
  const std::uint64_t before = qx::platform::systemFileReads();
  const std::int32_t result = qxRecognizeDescriptor(&request, fd);
  const std::uint64_t reads = qx::platform::systemFileReads() - before;
  ::close(fd);
  return {result, request.formatId, reads};
}

Bytes text(std::size_t length) {
  Bytes bytes(length, 'a');
  for (std::size_t i = 79; i < length; i += 80) bytes[i] = '\n';
  return bytes;
}

Bytes withStart(const Bytes& bytes, std::string_view start) {
  return qxtest::WindowBuilder().bytes(0, bytes).text(0, start).file();
}

// A file that reaches the second window, or is answered from the first, or
// is a compound document whose header and stream lie in the first 8 KiB:
// one read of the system in all.
TEST(ReadOnce, OneIdentificationReadsTheStartOnce) {
  struct Case {
    const char* what;
    Bytes content;
    std::int16_t format;
  };
  qxtest::CompoundWriter word;
  word.addStream("WordDocument", {0xEC, 0xA5, 0xC1, 0x00});
  const Case cases[] = {
      {"one byte", qxtest::bytesOf("a"), 5},
      {"text shorter than the first window", text(600), 7},
      {"text of exactly the first window", text(1024), 7},
      {"text between the windows", text(5000), 7},
      {"text of exactly the second window", text(8192), 7},
      {"long text", text(100000), 7},
      {"answered from the first window", withStart(text(20000), "GIF89a"), 313},
      {"a small compound document", word.build(), 420},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.write("file", c.content);
    for (const Counted& got : {byPath(path), byDescriptor(path)}) {
      EXPECT_EQ(got.result, QXID_RECOGNISED);
      EXPECT_EQ(got.format, c.format);
      EXPECT_EQ(got.reads, 1u);
    }
  }
}

// A WordPerfect 6 document whose index lies at `index`, with its second
// entry of type `type` and value 1.
Bytes wordPerfect(std::uint16_t index, std::uint8_t type) {
  return qxtest::hex(0, "FF 57 50 43 10 00 00 00 01 0A 02 01")
      .le16(14, index)
      .le16(index + 2u, 2)
      .bytes(index + 14u + 1u, {type})
      .hex(index + 14u + 6u, "01")
      .atLeast(index + 14u + 14u)
      .file();
}

// A compound document whose directory and Word stream lie past the first
// 8 KiB, the stream starting with `start`.
Bytes deepWordDocument(qxtest::WindowBuilder start) {
  qxtest::CompoundWriter writer;
  writer.padding(24);
  writer.addStream("WordDocument", start.atLeast(5000).file());
  return writer.build();
}

// What lies past the first 8 KiB decides, and the answers follow it: those
// bytes come from the file, in further reads, by path and by descriptor.
TEST(ReadOnce, RulesReadingPastTheStartReadTheFile) {
  struct Case {
    const char* what;
    Bytes content;
    std::int16_t format;
  };
  const Case cases[] = {
      {"a WordPerfect index past the start, with the marker", wordPerfect(9000, 0x5E), 488},
      {"the same without it", wordPerfect(9000, 0x10), 239},
      {"a Word 97 stream deep in a compound file", deepWordDocument(qxtest::hex(0, "EC A5 C1 00")), 420},
      {"a Word 6 stream there", deepWordDocument(qxtest::hex(0, "DC A5").hex(18, "01")), 266},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_GT(c.content.size(), StartBlock::kBytes);
    const std::string path = dir.write("file", c.content);
    for (const Counted& got : {byPath(path), byDescriptor(path)}) {
      EXPECT_EQ(got.result, QXID_RECOGNISED);
      EXPECT_EQ(got.format, c.format);
      EXPECT_GT(got.reads, 1u);
    }
  }
}

}  // namespace
