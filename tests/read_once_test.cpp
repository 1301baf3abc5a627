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
#include "platform/file_blocks.h"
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

  std::int32_t readAt(std::uint64_t at, void* into, std::uint16_t asked) {
    ++reads;
    if (failFrom >= 0 && at >= static_cast<std::uint64_t>(failFrom)) return -1;
    const auto left = static_cast<std::int64_t>(bytes.size()) - static_cast<std::int64_t>(at);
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
    block.fill(
        0, [&c](std::uint64_t at, void* into, std::uint16_t asked) { return c.file.readAt(at, into, asked); },
        [&c] { return c.file.reportedSize; });
    EXPECT_EQ(c.file.reads, c.fillReads);
    for (const auto& [position, count] : reads) {
      SCOPED_TRACE(testing::Message() << count << " bytes at " << position);
      std::vector<std::uint8_t> got(count + 1, 0xEE);
      const std::int32_t served = block.serve(position, got.data(), count);
      const bool windowRead = position == 0 && (count == 1024 || count == 8192);
      if (windowRead) {
        EXPECT_EQ(served != qx::platform::kReadTheFile, count <= c.windowsServed);
      }
      if (served == qx::platform::kReadTheFile) continue;
      const auto length = static_cast<std::uint64_t>(c.file.bytes.size());
      const std::uint64_t expected = position < length ? std::min<std::uint64_t>(count, length - position) : 0;
      ASSERT_EQ(static_cast<std::uint64_t>(served), expected);
      EXPECT_TRUE(std::equal(got.begin(), got.begin() + served, c.file.bytes.begin() + static_cast<std::ptrdiff_t>(position)));
      EXPECT_EQ(got[static_cast<std::size_t>(served)], 0xEE);  // nothing written past what it delivered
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

// A WordPerfect 6 document whose index lies at `index` and has `entries`
// entries to examine, the last of type `type` and value 1.
Bytes wordPerfect(std::uint16_t index, std::uint8_t type, std::uint16_t entries = 1) {
  const std::size_t last = index + 14u * entries;
  return qxtest::hex(0, "FF 57 50 43 10 00 00 00 01 0A 02 01")
      .le16(14, index)
      .le16(index + 2u, static_cast<std::uint16_t>(entries + 1u))
      .bytes(last + 1u, {type})
      .hex(last + 6u, "01")
      .atLeast(last + 14u)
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

namespace {

// An index walked entry by entry past the start is read a block at a time:
// 1,000 entries (14,000 bytes) in a handful of reads, not one a entry, with
// the same answers, by path and by descriptor.
TEST(ReadOnce, AnIndexPastTheStartIsReadInBlocks) {
  struct Case {
    const char* what;
    std::uint8_t lastType;
    std::int16_t format;
  };
  const Case cases[] = {
      {"the marker in the last of 1,000 entries", 0x5E, 488},
      {"1,000 entries without it", 0x10, 239},
  };
  constexpr std::uint16_t kEntries = 1000;
  // The start, then the index's count and entries in blocks from where they begin.
  constexpr std::uint64_t kMostReads = 1 + (2u + 14u * kEntries) / qx::platform::LaterBlock::kBytes + 2;
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.write("file", wordPerfect(9000, c.lastType, kEntries));
    for (const Counted& got : {byPath(path), byDescriptor(path)}) {
      EXPECT_EQ(got.result, QXID_RECOGNISED);
      EXPECT_EQ(got.format, c.format);
      EXPECT_GT(got.reads, 1u);
      EXPECT_LE(got.reads, kMostReads);
    }
  }
}

// A sequence of reads of a file through the blocks, each checked against
// what the file itself delivers there: bytes, count, and nothing written
// past them; the reads that go to the file are made of it directly.
TEST(FileBlocks, EveryReadAnswersAsTheFileWould) {
  using qx::platform::FileBlocks;
  struct Read {
    std::uint64_t position;
    std::uint16_t count;
  };
  struct Case {
    const char* what;
    std::size_t length;
    std::int64_t reportedSize;
    std::int32_t failFrom;  // -1 for none
    std::vector<Read> reads;
    int systemReads;  // block fills and direct reads together
  };
  std::vector<Read> walk;  // an index walk past the start: 600 entries of 14 bytes
  walk.push_back({0, 1024});
  for (std::uint64_t at = 9000; at < 9000 + 14 * 600; at += 14) walk.push_back({at, 14});
  const Case cases[] = {
      {"a walk past the start, three blocks", 30000, 30000, -1, walk, 4},
      {"a walk past the start over the file's end", 12000, 12000, -1, walk, 2},
      // The end shows when a further read delivers nothing.
      {"the same with the size unknown", 12000, -1, -1, walk, 3},
      {"a read straddling a block's end reads the next", 30000, 30000, -1,
       {{9000, 14}, {9000 + 4096 - 7, 14}, {9000 + 4096 + 7, 14}}, 2},
      {"a large read past the start goes to the file", 30000, 30000, -1,
       {{0, 8192}, {12000, 4096}, {12000, 4096}, {12000, 512}}, 4},
      {"a read before a block reads one from there", 30000, 30000, -1, {{20000, 10}, {19990, 10}, {20000, 10}}, 2},
      {"reads at and past the end", 700, 700, -1, {{0, 1024}, {700, 1}, {5000, 14}, {9000, 14}}, 1},
      {"a read straddling the start's end", 30000, 30000, -1, {{0, 1024}, {8185, 14}, {8199, 14}}, 2},
      {"every read failing past the start", 30000, 30000, 8192, {{0, 1024}, {9000, 14}, {9014, 14}}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeFile file{pattern(c.length), c.reportedSize};
    file.failFrom = c.failFrom;
    FakeFile direct = file;
    direct.chunk = 65535;
    FileBlocks blocks;
    for (const Read& r : c.reads) {
      SCOPED_TRACE(testing::Message() << r.count << " bytes at " << r.position);
      std::vector<std::uint8_t> got(r.count + 1u, 0xEE);
      std::vector<std::uint8_t> expected(r.count + 1u, 0xEE);
      std::int32_t served = blocks.read(
          r.position, got.data(), r.count,
          [&](std::uint64_t at, void* into, std::uint16_t asked) { return file.readAt(at, into, asked); },
          [&] { return file.reportedSize; });
      if (served == qx::platform::kReadTheFile) served = file.readAt(r.position, got.data(), r.count);
      ASSERT_EQ(served, direct.readAt(r.position, expected.data(), r.count));
      EXPECT_EQ(got, expected);
    }
    EXPECT_EQ(file.reads, c.systemReads);
  }
}

}  // namespace
