// Header rule 5: the WordPerfect index walk through the stream, its counts,
// its failure answers, and the stream left closed on every path.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "idfilcor/detectors.h"
#include "idfilcor/explain.h"
#include "qxio/stream.h"
#include "support/identify.h"
#include "support/temp_files.h"

namespace {

using qxtest::Bytes;

constexpr std::uint8_t kMarker = 0x5E;

struct IndexEntry {
  std::uint8_t type;
  std::uint32_t value;
};

void putLe16(Bytes& file, std::size_t at, std::uint16_t value) {
  file[at] = static_cast<std::uint8_t>(value);
  file[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// A WordPerfect 6 header (rule 5's bytes) whose le16(14) is indexField.
Bytes wordPerfectHeader(std::uint16_t indexField) {
  Bytes file = {0xFF, 0x57, 0x50, 0x43, 0x10, 0x00, 0x00, 0x00, 0x01, 0x0A, 0x02, 0x01, 0x00, 0x00, 0x00, 0x00};
  putLe16(file, 14, indexField);
  return file;
}

// An index at `at`: a 14-byte header with the entry count at its byte 2,
// then 14-byte entries (type at byte 1, value at bytes 6 to 9). The file
// ends after the last entry.
void putIndex(Bytes& file, std::size_t at, std::uint16_t count, const std::vector<IndexEntry>& entries) {
  file.resize(std::max(file.size(), at + 14 + 14 * entries.size()), 0x00);
  putLe16(file, at + 2, count);
  std::size_t entry = at + 14;
  for (const IndexEntry& e : entries) {
    std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(entry), 14, 0x00);
    file[entry + 1] = e.type;
    for (std::size_t k = 0; k < 4; ++k) file[entry + 6 + k] = static_cast<std::uint8_t>(e.value >> (8 * k));
    entry += 14;
  }
}

Bytes documentWithIndex(std::uint16_t count, const std::vector<IndexEntry>& entries) {
  Bytes file = wordPerfectHeader(16);
  putIndex(file, 16, count, entries);
  return file;
}

struct Walk {
  std::int16_t answer;
  bool leftOpen;
  int rule;
};

// isSupportedFormat on the file's first window, the stream made from
// streamPath (the file itself unless given).
Walk walk(const Bytes& file, const std::string& streamPath = "") {
  qxtest::TempDir dir;
  const std::string path = dir.write("doc.wpd", file);
  qx::Window window{};
  const std::size_t count = std::min<std::size_t>(file.size(), qx::kFirstWindowRead);
  std::copy_n(file.begin(), count, window.begin());
  const qx::Stream stream = qx::fsNew((streamPath.empty() ? path : dir.path() + "/" + streamPath).c_str(), 0, 0, 0, 0);
  EXPECT_NE(stream, 0u);
  qx::Decision decision;
  std::int16_t answer;
  {
    qx::DecisionScope scope(decision);
    answer = qx::isSupportedFormat(window, static_cast<std::int16_t>(count), stream);
  }
  const bool open = qx::fsIsOpen(stream);
  qx::fsDispose(stream);
  return {answer, open, decision.rule};
}

struct WalkCase {
  const char* what;
  Bytes file;
  std::int16_t answer;
};

Bytes withTail(Bytes file, std::initializer_list<std::uint8_t> tail) {
  file.insert(file.end(), tail);
  return file;
}

Bytes decoyedIndex() {
  // le16(14) = 40: the index at 40 decides; a count of 1 at the floor
  // position 16 would have given 239.
  Bytes file = wordPerfectHeader(40);
  putIndex(file, 16, 1, {});
  putIndex(file, 40, 2, {{kMarker, 1}});
  return file;
}

Bytes indexAt(std::uint16_t indexField) {
  Bytes file = wordPerfectHeader(indexField);
  putIndex(file, 16, 2, {{kMarker, 7}});
  return file;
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
      {"the index past the file's end", wordPerfectHeader(5000), -2},
      {"no byte at o + 2", withTail(wordPerfectHeader(16), {0x00, 0x00}), -2},
      {"one byte of the count", withTail(wordPerfectHeader(16), {0x00, 0x00, 0x01}), 239},
      // A short entry read counts as success; what it did not fill is zero,
      // not the previous entry's bytes.
      {"a short entry after a full one",
       withTail(documentWithIndex(3, {{0x10, 0xFFFFFFFFu}}), {0x00, kMarker, 0x00, 0x00, 0x00}), 239},
      {"a short entry that holds part of its value",
       withTail(documentWithIndex(3, {{0x10, 0}}), {0x00, kMarker, 0x00, 0x00, 0x00, 0x00, 0x01}), 488},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Walk w = walk(c.file);
    EXPECT_EQ(w.answer, c.answer);
    EXPECT_EQ(w.rule, 5);
    EXPECT_FALSE(w.leftOpen);
  }
}

TEST(WordPerfectIndex, OffsetsDoNotWrapAt16Bits) {
  // o = 0xFFFA: the first entry is at 0x10008, not at 8.
  Bytes file = wordPerfectHeader(0xFFFA);
  putIndex(file, 0xFFFA, 2, {{kMarker, 1}});
  EXPECT_EQ(walk(file).answer, 488);
}

TEST(WordPerfectIndex, ReopenFailureIsMinusOne) {
  const Walk w = walk(documentWithIndex(2, {{kMarker, 1}}), "deleted-since");
  EXPECT_EQ(w.answer, -1);
  EXPECT_EQ(w.rule, 5);
  EXPECT_FALSE(w.leftOpen);
}

TEST(WordPerfectIndex, EndsIdentificationThroughFindType) {
  qx::Decision decision;
  EXPECT_EQ(qxtest::findTypeOf(documentWithIndex(2, {{kMarker, 1}}), "doc.wpd", decision), 488);
  EXPECT_EQ(decision.rule, 5);
  // A failed walk is final: no later rule or stage is tried.
  EXPECT_EQ(qxtest::findTypeOf(documentWithIndex(3, {}), "doc.wpd", decision), -2);
  EXPECT_EQ(decision.rule, 5);
}

}  // namespace
