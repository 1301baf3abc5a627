// isPalmPilotFormat: type and creator codes, the first-record test of the
// word-processor type, and the extension fallback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "idfilcor/detectors.h"
#include "qxio/stream.h"
#include "support/identify.h"
#include "support/temp_files.h"
#include "support/window_builder.h"

namespace {

using qxtest::Bytes;
using qxtest::TempDir;
using qxtest::WindowBuilder;

// A database header with its type at 60 and creator at 64 (codes of four
// bytes, written as given, zeros included).
WindowBuilder palmHeader(const std::string& type, const std::string& creator) {
  WindowBuilder w;
  w.text(0, "Palm test").text(60, type).text(64, creator);
  return w;
}

const std::string kZeroCode(4, '\0');

struct CodeCase {
  const char* type;
  std::string creator;
  const char* extension;
  std::int16_t expected;
};

TEST(PalmCodes, TypeAndCreatorTable) {
  const CodeCase cases[] = {
      {"appl", kZeroCode, "prc", 481},  // creator 0 fails, the extension decides
      {"appl", kZeroCode, "doc", 0},
      {"appl", "abcd", "doc", 482},
      {"appl", std::string("\0\0\0\1", 4), "", 482},
      {"APPL", kZeroCode, "", 482},
      {"APPL", "QRVP", "pdb", 482},
      {"Appl", "abcd", "", 0},
      {"TEXt", "REAd", "txt", 479},
      {"TEXt", "REAd", "", 479},
      {"TEXt", "READ", "pdb", 481},
      {"TEXT", "REAd", "", 0},
      {"DATA", "QRVP", "", 487},
      {"DATA", "QRVS", "pdb", 481},
      {"DATA", "QRVS", "txt", 0},
      {"data", "QRVP", "", 0},
      {"SPR1", "QRVS", "", 486},
      {"SPR1", "QRVP", "", 486},
      {"SPR1", "QRVR", "pdb", 481},
      {"SPR1", "QRVR", "", 0},
      {"CLQ1", "QRVS", "", 496},
      {"CLQ1", "QRVP", "", 496},
      {"CLQ1", "QRVR", "", 0},
      {"RCH1", "QRVS", "pdb", 481},  // a failing creator never reaches the first record
      {"RCH1", "QRVS", "", 0},
      {"SSPR", "SSQV", "", 601},
      {"SSPR", "QRVP", "", 601},
      {"SSPR", "QRVS", "", 0},
      {"QXGR", "QRVP", "", 536},
      {"QXGR", "QRVS", "", 0},
      {"MSWD", "QRVP", "", 604},
      {"MSWD", "QRVS", "", 0},
      {"MSXL", "QRVP", "", 605},
      {"MSXL", "QRVS", "", 0},
      {"MSPP", "QRVP", "", 606},
      {"MSPP", "QRVS", "", 0},
      {"JPEG", "QRVP", "", 607},
      {"JPEG", "QRVS", "", 0},
      {"DBMP", "QRVP", "", 608},
      {"DBMP", "qrvp", "", 0},
      {"BOOK", "MOBI", "pdb", 481},
      {"BOOK", "MOBI", "PDB", 481},
      {"BOOK", "MOBI", "prc", 481},
      {"BOOK", "MOBI", "PRC", 481},
      {"BOOK", "MOBI", "Pdb", 0},
      {"BOOK", "MOBI", "pRC", 0},
      {"BOOK", "MOBI", "pdbx", 0},
      {"BOOK", "MOBI", "pd", 0},
      {"BOOK", "MOBI", "", 0},
  };
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " / " + c.creator + " ." + c.extension);
    WindowBuilder w = palmHeader(c.type, c.creator);
    const qx::Window before = w.window();
    // No stream: none of these may reach the file.
    EXPECT_EQ(qx::isPalmPilotFormat(w.window(), static_cast<std::int16_t>(w.n()), c.extension, 0), c.expected);
    EXPECT_TRUE(w.window() == before);
  }
}

TEST(PalmCodes, ShortFileHasAPartialTypeAndFallsToTheExtension) {
  // 62 bytes: the type's last two bytes are the zeros past the data.
  WindowBuilder w;
  w.text(0, "short").text(60, "TE");
  EXPECT_EQ(w.n(), 62);
  EXPECT_EQ(qx::isPalmPilotFormat(w.window(), 62, "pdb", 0), 481);
  EXPECT_EQ(qx::isPalmPilotFormat(w.window(), 62, "doc", 0), 0);
}

// A word-processor database written to a file: header, then the first
// record at recordAt.
WindowBuilder rch1(const std::string& creator, std::uint32_t recordAt) {
  WindowBuilder w = palmHeader("RCH1", creator);
  w.be32(78, recordAt);
  return w;
}

qx::Window windowOf(const Bytes& file) {
  qx::Window window{};
  std::copy_n(file.begin(), std::min(file.size(), std::size_t{1024}), window.begin());
  return window;
}

// The answer of the first-record test for a file with these bytes, and
// whether the stream was left closed.
struct FirstRecord {
  std::int16_t answer;
  bool closedAfter;
};

FirstRecord firstRecordOf(const Bytes& file) {
  TempDir dir;
  const std::string path = dir.write("doc.pdb", file);
  const qx::Stream stream = qx::fsNew(path.c_str(), 0, 0, 0, 0);
  qx::Window window = windowOf(file);
  const std::int16_t answer = qx::isPalmPilotFormat(window, 1024, "pdb", stream);
  const bool closed = !qx::fsIsOpen(stream);
  qx::fsDispose(stream);
  return {answer, closed};
}

TEST(PalmFirstRecord, BrenletOrPalmDocument) {
  struct {
    const char* what;
    Bytes file;
    std::int16_t expected;
  } const cases[] = {
      {"Brenlet record, creator QRVR", rch1("QRVR", 96).bytes(96, {0x00, 0x04, 0x02, 0x00, 0x00, 0x02}).file(), 535},
      {"Brenlet record, creator QRVP", rch1("QRVP", 96).bytes(96, {0x00, 0x04, 0x02, 0x00, 0x00, 0x02}).file(), 535},
      {"record past the first window", rch1("QRVR", 3000).bytes(3000, {0x00, 0x04, 0x02, 0x00, 0x00, 0x02}).file(), 535},
      {"last record value 1", rch1("QRVR", 96).bytes(96, {0x00, 0x04, 0x02, 0x00, 0x00, 0x01}).file(), 485},
      {"first record byte differs", rch1("QRVR", 96).bytes(96, {0x01, 0x04, 0x02, 0x00, 0x00, 0x02}).file(), 485},
      // Five bytes left: a short read, even though they match so far.
      {"record cut short", rch1("QRVR", 96).bytes(96, {0x00, 0x04, 0x02, 0x00, 0x00}).file(), 485},
      {"record offset at the end of the file", rch1("QRVR", 82).file(), 485},
      {"record offset far past the end of the file", rch1("QRVR", 0x00100000).file(), 485},
      // An offset of 2 GiB or more is a seek that fails unnoticed: the six
      // bytes come from the start of the file, where this one holds them.
      {"failed seek reads from the start",
       rch1("QRVR", 0xFFFFFFF0).bytes(0, {0x00, 0x04, 0x02, 0x00, 0x00, 0x02}).file(), 535},
      {"failed seek, start of the file differs", rch1("QRVR", 0xFFFFFFF0).file(), 485},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const FirstRecord result = firstRecordOf(c.file);
    EXPECT_EQ(result.answer, c.expected);
    EXPECT_TRUE(result.closedAfter);
  }
}

TEST(PalmFirstRecord, FileThatCanNoLongerBeOpened) {
  TempDir dir;
  const Bytes file = rch1("QRVR", 96).bytes(96, {0x00, 0x04, 0x02, 0x00, 0x00, 0x02}).file();
  const std::string path = dir.write("gone.pdb", file);
  const qx::Stream stream = qx::fsNew(path.c_str(), 0, 0, 0, 0);
  ASSERT_EQ(std::remove(path.c_str()), 0);
  qx::Window window = windowOf(file);
  EXPECT_EQ(qx::isPalmPilotFormat(window, 1024, "pdb", stream), 485);
  EXPECT_FALSE(qx::fsIsOpen(stream));
  qx::fsDispose(stream);
}

TEST(PalmDecisions, TheDecidingRowIsNoted) {
  qx::Decision decision;
  const Bytes brenlet = rch1("QRVP", 96).bytes(96, {0x00, 0x04, 0x02, 0x00, 0x00, 0x02}).file();
  // End to end: relies on no header rule claiming this header.
  EXPECT_EQ(qxtest::findTypeOf(brenlet, "doc.pdb", decision), 535);
  EXPECT_STREQ(decision.stage, "Palm type and creator");
  EXPECT_STREQ(decision.detail, "RCH1");

  EXPECT_EQ(qxtest::findTypeOf(palmHeader("BOOK", "MOBI").file(), "book.prc", decision), 481);
  EXPECT_STREQ(decision.stage, "Palm extension");
  EXPECT_STREQ(decision.detail, "prc");
}

// A real document database; the answer relies on no header rule (stage 3,
// before this detector) claiming its bytes, and none names them.
TEST(PalmSamples, DocDatabaseMadeByTxt2pdbdoc) {
  EXPECT_EQ(qxtest::findTypeOfPath(std::string(QXID_SAMPLES_DIR) + "/palm-doc-notes.pdb"), 479);
}

}  // namespace
