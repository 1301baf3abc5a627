// FindType's own stages: failures, and the text classification that ends it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "idfilcor/detectors.h"
#include "support/decision_cases.h"
#include "support/identify.h"
#include "support/temp_files.h"

namespace {

using qxtest::Bytes;
using qxtest::bytesOf;
using qxtest::findTypeOf;

TEST(FindType, FailureAnswers) {
  qxtest::TempDir dir;
  EXPECT_EQ(qxtest::findTypeOfPath(dir.path() + "/absent"), -1);
  EXPECT_EQ(findTypeOf(Bytes{}), -2);
}

struct TextCase {
  const char* what;
  Bytes content;
  std::string name;
  std::int16_t answer;
};

Bytes withNonPrintable(std::size_t length, std::size_t count, std::uint8_t value) {
  qxtest::WindowBuilder content = qxtest::WindowBuilder().fill(0, length, 'a');
  for (std::size_t i = 0; i < count; ++i) content.bytes(i * 2 + 1, {value});
  return content.file();
}

TEST(FindType, TextClassification) {
  const TextCase cases[] = {
      {"one letter", bytesOf("a"), "f", 5},
      {"carriage returns", bytesOf("abc\rdef\r"), "f", 3},
      {"line feeds", bytesOf("abc\ndef\n"), "f", 7},
      {"pairs", bytesOf("abc\r\ndef\r\n"), "f", 5},
      {"no line breaks", bytesOf("letters and spaces"), "f", 5},
      {"one of each apart", bytesOf("ab\rcd\nef"), "f", 5},
      {"tabs and a final line feed", bytesOf("a\tb\tc\n"), "f", 7},
      {"2 of 16 non-printable", withNonPrintable(16, 2, 0x01), "f", 5},
      {"3 of 16, no extension", withNonPrintable(16, 3, 0x01), "f", 0},
      {"3 of 16, doc", withNonPrintable(16, 3, 0x01), "f.doc", 0},
      {"3 of 16, TXT", withNonPrintable(16, 3, 0x01), "f.TXT", 5},
      {"3 of 16, txt", withNonPrintable(16, 3, 0x01), "f.txt", 5},
      {"3 of 16, Txt", withNonPrintable(16, 3, 0x01), "f.Txt", 0},
      {"3 of 16, txts", withNonPrintable(16, 3, 0x01), "f.txts", 0},
      {"7 bytes, one zero", withNonPrintable(7, 1, 0x00), "f", 0},
      {"8 bytes, one zero", withNonPrintable(8, 1, 0x00), "f", 5},
      {"DEL is not printable", withNonPrintable(16, 3, 0x7F), "f", 0},
      {"form feed is not printable", withNonPrintable(16, 3, 0x0C), "f", 0},
      {"100 zeros", Bytes(100, 0), "f", 0},
      {"100 zeros, txt", Bytes(100, 0), "f.txt", 5},
      {"Latin-1 over one in eight", bytesOf("caf\xE9 d\xE9j\xE0 \xE9t\xE9\n"), "f", 0},
      {"Latin-1 over one in eight, txt", bytesOf("caf\xE9 d\xE9j\xE0 \xE9t\xE9\n"), "f.txt", 5},
      {"Latin-1 within one in eight", bytesOf("a caf\xE9 on the corner\n"), "f", 7},
  };
  for (const auto& c : cases) EXPECT_EQ(findTypeOf(c.content, c.name), c.answer) << c.what;
}

TEST(FindType, ClassifiesOnlyTheFirst8192Bytes) {
  Bytes content(9000, 0x00);  // zeros past the window: never seen
  std::fill_n(content.begin(), 8192, 'a');
  content[100] = '\n';
  EXPECT_EQ(findTypeOf(content), 7);
}

TEST(FindType, CountersAreBoundedByTheCount) {
  // The window is zero past the data; a short file is judged on its bytes only.
  qx::Window window{};
  window[0] = 'a';
  EXPECT_EQ(qx::classifyText(window, 1, ""), 5);
  window[1] = '\r';
  EXPECT_EQ(qx::classifyText(window, 1, ""), 5);
  EXPECT_EQ(qx::classifyText(window, 2, ""), 3);
}

// The counts are kept in short runs: every byte of the window counts, the
// runs' edges and the last byte included, up to the limit of one in eight.
TEST(FindType, CountsEveryByteOfTheWindow) {
  for (const std::size_t length : {239u, 240u, 241u, 481u, 4096u, 8192u}) {
    for (const std::size_t extra : {0u, 1u}) {
      const std::size_t others = length / 8 + extra;
      qxtest::WindowBuilder content = qxtest::WindowBuilder().fill(0, length, 'a');
      // Spread evenly from the first byte on, so that they fall in every run.
      for (std::size_t i = 0; i < others; ++i) content.bytes(i * (length - 1) / others, {0x01});
      content.bytes(length - 1, {'\n'});
      const std::int16_t answer = findTypeOf(content.file());
      EXPECT_EQ(answer, extra == 0 ? 7 : 0) << length << " bytes, " << others << " outside text";
    }
  }
}

TEST(FindType, NotesTheDecidingClass) {
  const struct {
    Bytes content;
    std::string name;
    std::int16_t answer;
    qxtest::DecidedBy by;
  } cases[] = {
      {bytesOf("a\rb"), "f", 3, {"text classification", 0, "carriage returns only"}},
      {bytesOf("a\nb"), "f", 7, {"text classification", 0, "line feeds only"}},
      {Bytes(10, 0), "f.txt", 5, {"extension fallback", 0, "txt"}},
  };
  for (const auto& c : cases) {
    qxtest::expectDecided(c.by.detail, [&] { return findTypeOf(c.content, c.name); }, c.answer, c.by);
  }
}

}  // namespace
