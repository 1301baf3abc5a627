// Header rule 5: the WordPerfect index walk through the stream, its counts,
// its failure answers, and the stream left closed on every path.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "idfilcor/detectors.h"
#include "qxio/stream.h"
#include "support/decision_cases.h"
#include "support/identify.h"
#include "support/temp_files.h"
#include "support/window_builder.h"

namespace {

using qxtest::Bytes;
using qxtest::WindowBuilder;

constexpr std::uint8_t kMarker = 0x5E;

struct IndexEntry {
  std::uint8_t type;
  std::uint32_t value;
};

// A WordPerfect 6 header (rule 5's bytes) whose le16(14) is indexField.
WindowBuilder wordPerfectHeader(std::uint16_t indexField) {
  return qxtest::hex(0, "FF 57 50 43 10 00 00 00 01 0A 02 01").le16(14, indexField);
}

// An index at `at`: a 14-byte header with the entry count at its byte 2,
// then 14-byte entries (type at byte 1, value at bytes 6 to 9). The file
// ends after the last entry.
WindowBuilder& putIndex(WindowBuilder& file, std::size_t at, std::uint16_t count,
                        const std::vector<IndexEntry>& entries) {
  file.atLeast(at + 14 + 14 * entries.size()).le16(at + 2, count);
  std::size_t entry = at + 14;
  for (const IndexEntry& e : entries) {
    file.fill(entry, 14, 0x00).bytes(entry + 1, {e.type}).le32(entry + 6, e.value);
    entry += 14;
  }
  return file;
}

Bytes documentWithIndex(std::uint16_t count, const std::vector<IndexEntry>& entries) {
  WindowBuilder file = wordPerfectHeader(16);
  return putIndex(file, 16, count, entries).file();
}

struct Walk {
  std::int16_t answer;
  bool leftOpen;
};

// isSupportedFormat on the file's first window, the stream made from
// streamPath (the file itself unless given).
Walk walk(const Bytes& file, const std::string& streamPath = "") {
  qxtest::TempDir dir;
  const std::string path = dir.write("doc.wpd", file);
  const qx::Window window = qxtest::windowRead(file);
  const std::size_t count = std::min<std::size_t>(file.size(), qx::kFirstWindowRead);
  const qx::Stream stream = qx::fsNew((streamPath.empty() ? path : dir.path() + "/" + streamPath).c_str(), 0, 0, 0, 0);
  EXPECT_NE(stream, 0u);
  const std::int16_t answer = qx::isSupportedFormat(window, static_cast<std::int16_t>(count), stream);
  const bool open = qx::fsIsOpen(stream);
  qx::fsDispose(stream);
  return {answer, open};
}

const qxtest::DecidedBy kRule5{"header rule", 5};

// The walk answers, rule 5 decides, and the stream is left closed.
void expectWalk(std::string_view what, const Bytes& file, std::int16_t answer, const std::string& streamPath = "") {
  bool leftOpen = true;
  qxtest::expectDecided(
      what,
      [&] {
        const Walk w = walk(file, streamPath);
        leftOpen = w.leftOpen;
        return w.answer;
      },
      answer, kRule5);
  EXPECT_FALSE(leftOpen) << what;
}

struct WalkCase {
  const char* what;
  Bytes file;
  std::int16_t answer;
};

Bytes withTail(const Bytes& file, std::initializer_list<std::uint8_t> tail) {
  return WindowBuilder().bytes(0, file).bytes(file.size(), tail).file();
}

Bytes decoyedIndex() {
  // le16(14) = 40: the index at 40 decides; a count of 1 at the floor
  // position 16 would have given 239.
  WindowBuilder file = wordPerfectHeader(40);
  putIndex(file, 16, 1, {});
  return putIndex(file, 40, 2, {{kMarker, 1}}).file();
}

Bytes indexAt(std::uint16_t indexField) {
  WindowBuilder file = wordPerfectHeader(indexField);
  return putIndex(file, 16, 2, {{kMarker, 7}}).file();
}

TEST(WordPerfectIndex, Answers) {
  const WalkCase cases[] = {
      {"count 1 reads no entry", documentWithIndex(1, {{kMarker, 1}}), 239},
      {"count 2, a marker", documentWithIndex(2, {{kMarker, 1}}), 488},
      {"a marker with a zero value", documentWithIndex(2, {{kMarker, 0}}), 239},
      {"the marker second", documentWithIndex(3, {{0x10, 5}, {kMarker, 9}}), 488},
      {"a zero marker, then one with the top bit", documentWithIndex(4, {{kMarker, 0}, {kMarker, 0x80000000u}}), 488},
      {"the marker past the count", documentWithIndex(2, {{0x10, 5}, {kMarker, 9}}), 239},
      {"the value is bytes 6 to 9 only",
       withTail(documentWithIndex(2, {}),
                {0x00, kMarker, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}),
       239},
      {"the file ends before the count's entries", documentWithIndex(3, {{0x10, 5}}), -2},
      {"the first marker ends the walk before a failing read", documentWithIndex(3, {{kMarker, 3}}), 488},
      {"count 0 allows 65535 entries", documentWithIndex(0, {{0x10, 5}, {0x11, 6}, {kMarker, 2}}), 488},
      {"count 0, the file ends first", documentWithIndex(0, {{0x10, 5}, {0x11, 6}}), -2},
      {"le16(14) = 0 means 16", indexAt(0), 488},
      {"le16(14) = 15 means 16", indexAt(15), 488},
      {"le16(14) = 16", indexAt(16), 488},
      {"le16(14) above the floor", decoyedIndex(), 488},
      {"the index past the file's end", wordPerfectHeader(5000).file(), -2},
      {"no byte at o + 2", withTail(wordPerfectHeader(16).file(), {0x00, 0x00}), -2},
      {"one byte of the count", withTail(wordPerfectHeader(16).file(), {0x00, 0x00, 0x01}), 239},
      // A short entry read counts as success; what it did not fill is zero,
      // not the previous entry's bytes.
      {"a short entry after a full one",
       withTail(documentWithIndex(3, {{0x10, 0xFFFFFFFFu}}), {0x00, kMarker, 0x00, 0x00, 0x00}), 239},
      {"a short entry that holds part of its value",
       withTail(documentWithIndex(3, {{0x10, 0}}), {0x00, kMarker, 0x00, 0x00, 0x00, 0x00, 0x01}), 488},
  };
  for (const WalkCase& c : cases) expectWalk(c.what, c.file, c.answer);
}

TEST(WordPerfectIndex, OffsetsDoNotWrapAt16Bits) {
  // o = 0xFFFA: the first entry is at 0x10008, not at 8.
  WindowBuilder file = wordPerfectHeader(0xFFFA);
  EXPECT_EQ(walk(putIndex(file, 0xFFFA, 2, {{kMarker, 1}}).file()).answer, 488);
}

TEST(WordPerfectIndex, ReopenFailureIsMinusOne) {
  expectWalk("stream of a file deleted since", documentWithIndex(2, {{kMarker, 1}}), -1, "deleted-since");
}

TEST(WordPerfectIndex, EndsIdentificationThroughFindType) {
  const Bytes marked = documentWithIndex(2, {{kMarker, 1}});
  qxtest::expectDecided("a marker", [&] { return qxtest::findTypeOf(marked, "doc.wpd"); }, 488, kRule5);
  // A failed walk is final: no later rule or stage is tried.
  const Bytes cut = documentWithIndex(3, {});
  qxtest::expectDecided("the file ends first", [&] { return qxtest::findTypeOf(cut, "doc.wpd"); }, -2, kRule5);
}

}  // namespace
