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
#include "support/decision_cases.h"

namespace {

using qxtest::Bytes;
using qxtest::TempDir;
using qxtest::text;
using qxtest::WindowBuilder;

// A database header with its type at 60 and creator at 64 (codes of four
// bytes, written as given, zeros included).
WindowBuilder palmHeader(const std::string& type, const std::string& creator) {
  return text(0, "Palm test").text(60, type).text(64, creator);
}

const std::string kZeroCode(4, '\0');

// What decides a row: nothing, the type and creator codes, or the extension.
enum class By { Nothing, Codes, Extension };

struct CodeCase {
  const char* type;
  std::string creator;
  const char* extension;
  std::int16_t expected;
  By by;
};

TEST(PalmCodes, TypeAndCreatorTable) {
  const CodeCase cases[] = {
      {"appl", kZeroCode, "prc", 481, By::Extension},  // creator 0 fails, the extension decides
      {"appl", kZeroCode, "doc", 0, By::Nothing},
      {"appl", "abcd", "doc", 482, By::Codes},
      {"appl", std::string("\0\0\0\1", 4), "", 482, By::Codes},
      {"APPL", kZeroCode, "", 482, By::Codes},
      {"APPL", "QRVP", "pdb", 482, By::Codes},
      {"Appl", "abcd", "", 0, By::Nothing},
      {"TEXt", "REAd", "txt", 479, By::Codes},
      {"TEXt", "REAd", "", 479, By::Codes},
      {"TEXt", "READ", "pdb", 481, By::Extension},
      {"TEXT", "REAd", "", 0, By::Nothing},
      {"DATA", "QRVP", "", 487, By::Codes},
      {"DATA", "QRVS", "pdb", 481, By::Extension},
      {"DATA", "QRVS", "txt", 0, By::Nothing},
      {"data", "QRVP", "", 0, By::Nothing},
      {"SPR1", "QRVS", "", 486, By::Codes},
      {"SPR1", "QRVP", "", 486, By::Codes},
      {"SPR1", "QRVR", "pdb", 481, By::Extension},
      {"SPR1", "QRVR", "", 0, By::Nothing},
      {"CLQ1", "QRVS", "", 496, By::Codes},
      {"CLQ1", "QRVP", "", 496, By::Codes},
      {"CLQ1", "QRVR", "", 0, By::Nothing},
      {"RCH1", "QRVS", "pdb", 481, By::Extension},  // a failing creator never reaches the first record
      {"RCH1", "QRVS", "", 0, By::Nothing},
      {"SSPR", "SSQV", "", 601, By::Codes},
      {"SSPR", "QRVP", "", 601, By::Codes},
      {"SSPR", "QRVS", "", 0, By::Nothing},
      {"QXGR", "QRVP", "", 536, By::Codes},
      {"QXGR", "QRVS", "", 0, By::Nothing},
      {"MSWD", "QRVP", "", 604, By::Codes},
      {"MSWD", "QRVS", "", 0, By::Nothing},
      {"MSXL", "QRVP", "", 605, By::Codes},
      {"MSXL", "QRVS", "", 0, By::Nothing},
      {"MSPP", "QRVP", "", 606, By::Codes},
      {"MSPP", "QRVS", "", 0, By::Nothing},
      {"JPEG", "QRVP", "", 607, By::Codes},
      {"JPEG", "QRVS", "", 0, By::Nothing},
      {"DBMP", "QRVP", "", 608, By::Codes},
      {"DBMP", "qrvp", "", 0, By::Nothing},
      {"BOOK", "MOBI", "pdb", 481, By::Extension},
      {"BOOK", "MOBI", "PDB", 481, By::Extension},
      {"BOOK", "MOBI", "prc", 481, By::Extension},
      {"BOOK", "MOBI", "PRC", 481, By::Extension},
      {"BOOK", "MOBI", "Pdb", 0, By::Nothing},
      {"BOOK", "MOBI", "pRC", 0, By::Nothing},
      {"BOOK", "MOBI", "pdbx", 0, By::Nothing},
      {"BOOK", "MOBI", "pd", 0, By::Nothing},
      {"BOOK", "MOBI", "", 0, By::Nothing},
  };
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " / " + c.creator + " ." + c.extension);
    const WindowBuilder w = palmHeader(c.type, c.creator);
    const qx::Window before = w.window();
    qx::Window window = before;
    const qxtest::DecidedBy by = c.by == By::Codes       ? qxtest::DecidedBy{"Palm type and creator", 0, c.type}
                                 : c.by == By::Extension ? qxtest::DecidedBy{"Palm extension", 0, c.extension}
                                                         : qxtest::DecidedBy{};
    // No stream: none of these may reach the file.
    qxtest::expectDecided(
        "", [&] { return qx::isPalmPilotFormat(window, static_cast<std::int16_t>(w.n()), c.extension, 0); },
        c.expected, by);
    EXPECT_TRUE(window == before);
  }
}

TEST(PalmCodes, ShortFileHasAPartialTypeAndFallsToTheExtension) {
  // 62 bytes: the type's last two bytes are the zeros past the data.
  const WindowBuilder w = text(0, "short").text(60, "TE");
  EXPECT_EQ(w.n(), 62);
  qx::Window window = w.window();
  EXPECT_EQ(qx::isPalmPilotFormat(window, 62, "pdb", 0), 481);
  EXPECT_EQ(qx::isPalmPilotFormat(window, 62, "doc", 0), 0);
}

// A word-processor database written to a file: header, then the first
// record at recordAt.
WindowBuilder rch1(const std::string& creator, std::uint32_t recordAt) {
  return palmHeader("RCH1", creator).be32(78, recordAt);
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
  qx::Window window = qxtest::windowRead(file);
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
      {"record past the first window", rch1("QRVR", 3000).bytes(3000, {0x00, 0x04, 0x02, 0x00, 0x00, 0x02}).file(),
       535},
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
  qx::Window window = qxtest::windowRead(file);
  EXPECT_EQ(qx::isPalmPilotFormat(window, 1024, "pdb", stream), 485);
  EXPECT_FALSE(qx::fsIsOpen(stream));
  qx::fsDispose(stream);
}

// End to end: relies on no header rule claiming these headers.
TEST(PalmDecisions, TheDecidingRowIsNoted) {
  const struct {
    const char* what;
    WindowBuilder bytes;
    const char* extension;
    std::int16_t answer;
    qxtest::DecidedBy by;
  } cases[] = {
      {"Brenlet", rch1("QRVP", 96).hex(96, "00 04 02 00 00 02"), "pdb", 535, {"Palm type and creator", 0, "RCH1"}},
      {"unknown codes, extension prc", palmHeader("BOOK", "MOBI"), "prc", 481, {"Palm extension", 0, "prc"}},
  };
  for (const auto& c : cases) {
    qxtest::expectDecided(c.what, [&] { return qxtest::throughFindType(c.bytes, c.extension); }, c.answer, c.by);
  }
}

// A real document database; the answer relies on no header rule (stage 3,
// before this detector) claiming its bytes, and none names them.
TEST(PalmSamples, DocDatabaseMadeByTxt2pdbdoc) {
  EXPECT_EQ(qxtest::findTypeOfPath(std::string(QXID_SAMPLES_DIR) + "/palm-doc-notes.pdb"), 479);
}

}  // namespace
