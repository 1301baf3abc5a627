// FindOLEType's stream rules, through FindType, on compound files built in
// code and on real documents.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "idfilcor/compound_file.h"
#include "idfilcor/detectors.h"
#include "qxio/stream.h"
#include "support/compound_writer.h"
#include "support/decision_cases.h"
#include "support/identify.h"
#include "support/temp_files.h"

namespace {

using qxtest::Bytes;
using qxtest::CompoundWriter;
using qxtest::hex;
using qxtest::text;
using qxtest::WindowBuilder;

// A stream's data: these bytes, then zeros up to `size`.
Bytes data(WindowBuilder first, std::size_t size = 64) { return first.atLeast(size).file(); }

// data() pads each of these to 64 bytes, so an offset not set here reads as zero. kWord97 leaves
// b[18] at zero, which is what separates its answer, 420, from the 477 of kWord98.
const Bytes kWord97 = data(hex(0, "EC A5 C1 00"));
const Bytes kWord98 = data(hex(0, "EC A5 C1 00").hex(18, "01"));
// b[18] is set here as well, but after DC A5 the expected answer is still 266, while after EC A5
// the same byte turns 420 into 477.
const Bytes kWord6 = data(hex(0, "DC A5").hex(18, "01"));
// b[12] is C9 here and C8 below: bit 0 alone separates 401 from 382.
const Bytes kExcel97 = data(hex(0, "09 08 10 00 00 06 05 00").hex(12, "C9"));
const Bytes kExcel98 = data(hex(0, "09 08 10 00 00 06 05 00").hex(12, "C8"));
const Bytes kExcel5 = data(hex(0, "09 08 08 00 00 05 05 00"));
const Bytes kQuattro9 = data(hex(0, "01 00 0E 00").text(4, "QPW9"));
// Bytes that meet none of the content tests in these cases. A stream holding them either fails its
// rule or, where the name alone decides, shows that the content does not matter.
const Bytes kNothing = data(hex(0, "12 34"));

// PerfectOffice_MAIN with the WPC signature, version 01 0A 02 02, and an
// index at offset 16 of `count` entries; the entry numbers listed pass.
Bytes perfectOffice(std::uint16_t count, std::initializer_list<std::size_t> passing, std::uint16_t indexAt = 0) {
  WindowBuilder out = hex(0, "FF 57 50 43 10 00 00 00 01 0A 02 02").le16(14, indexAt);
  // The header bytes, with the offset field at 14 and 15, fill the first 16 bytes. An offset of 15
  // or less would point into them, so the index then starts at 16; 0x40 is taken as it stands.
  const std::size_t index = indexAt <= 15 ? 16 : indexAt;
  out.le16(index + 2, count);
  for (const std::size_t entry : passing) {
    // Entries are 14 bytes long and begin 14 bytes into the index. With the index at 16, entry 1
    // begins at 16 + 14 + 14 = 44, so its two tested bytes land at 45 and 50.
    const std::size_t at = index + 14 + 14 * entry;
    out.hex(at + 1, "5E").hex(at + 6, "01");
  }
  // 600 bytes hold the entries the cases set, while a count of 0x7FFF reaches far beyond them:
  // 0x7FFE entries of 14 bytes would need 458,724 bytes.
  return data(out, 600);
}

struct Case {
  const char* what;
  std::vector<std::pair<std::string, Bytes>> streams;
  std::int16_t answer;
  int rule;  // the rule that decided, 0 for none
};

// The sector size is two to the power of sectorShift: 9 gives 512-byte sectors and 12 gives
// 4096-byte ones.
Bytes compound(const std::vector<std::pair<std::string, Bytes>>& streams, int sectorShift = 9) {
  CompoundWriter writer(sectorShift);
  for (const auto& [name, bytes] : streams) writer.addStream(name, bytes);
  return writer.build();
}

// The file name is the same for each case, so only the streams can change the answer. The
// identification is passed as a callable for expectDecided to run, and rule 0 becomes an empty
// DecidedBy.
void expectCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const Bytes file = compound(c.streams);
    qxtest::expectDecided(
        c.what, [&] { return qxtest::findTypeOf(file, "file.doc"); }, c.answer,
        c.rule != 0 ? qxtest::DecidedBy{"compound stream rule", c.rule} : qxtest::DecidedBy{});
  }
}

TEST(CompoundRules, WordAndExcel) {
  // A name matches by its beginning, so WordDocumentX and Bookkeeping serve. A WordDocument whose
  // content fails leaves the later rules free to answer. A failing Workbook, in contrast, hides
  // Book, although the same bytes in Book alone give 272.
  expectCases({
      {"Word 97", {{"WordDocument", kWord97}}, 420, 1},
      {"Word 98", {{"WordDocument", kWord98}}, 477, 1},
      {"Word 6 whatever follows", {{"WordDocument", kWord6}}, 266, 1},
      {"a longer name serves", {{"WordDocumentX", kWord97}}, 420, 1},
      {"a Word stream failing goes on", {{"WordDocument", kNothing}, {"Workbook", kExcel97}}, 401, 2},
      {"Excel 98", {{"1Table", kWord97}, {"Workbook", kExcel98}}, 382, 2},
      {"Excel 5", {{"Book", kExcel5}}, 272, 3},
      {"Bookkeeping serves", {{"Bookkeeping", kExcel5}}, 272, 3},
      {"Book unseen beside a failing Workbook", {{"Workbook", kExcel5}, {"Book", kExcel5}}, 0, 0},
      {"Excel 5 bytes in Workbook", {{"Workbook", kExcel5}}, 0, 0},
  });
}

TEST(CompoundRules, PerfectOffice) {
  const Bytes wp8 = data(hex(0, "FF 57 50 43 00 00 00 00 01 0A 02 04"));
  // 413 is the answer when no index entry passes. A count of 3 reads entries 0 and 1, so entry 1
  // gives 488; a count of 2 reads entry 0 only and misses it. The count is signed: 0x8000 is
  // -32768 and 0xFFFF is -1, so neither reads an entry.
  expectCases({
      {"WordPerfect 8", {{"PerfectOffice_MAIN", wp8}}, 438, 4},
      {"Quattro Pro 7", {{"PerfectOffice_MAIN", data(hex(0, "00 00 02 00 07 10"))}}, 415, 4},
      {"index entry 1 of 3 passes", {{"PerfectOffice_MAIN", perfectOffice(3, {1})}}, 488, 4},
      {"index at its own offset", {{"PerfectOffice_MAIN", perfectOffice(3, {0}, 0x40)}}, 488, 4},
      {"only c - 1 entries are read", {{"PerfectOffice_MAIN", perfectOffice(2, {1})}}, 413, 4},
      {"count 1 reads nothing", {{"PerfectOffice_MAIN", perfectOffice(1, {0})}}, 413, 4},
      {"count 0", {{"PerfectOffice_MAIN", perfectOffice(0, {0})}}, 413, 4},
      {"count 0x8000 is negative", {{"PerfectOffice_MAIN", perfectOffice(0x8000, {0})}}, 413, 4},
      {"count 0xFFFF", {{"PerfectOffice_MAIN", perfectOffice(0xFFFF, {0})}}, 413, 4},
      {"a large count past the stream's end", {{"PerfectOffice_MAIN", perfectOffice(0x7FFF, {})}}, 413, 4},
  });
}

TEST(CompoundRules, PendingResults) {
  const std::pair<std::string, Bytes> quattro{"NativeContent_MAIN", kQuattro9};
  // Rule 5 does not return 489 at once but keeps it pending. If an MP or PageMaker stream exists
  // and fails its tests, the pending answer is returned there. A later content match returns its
  // own answer, and rules 11 and 12, which go by stream names alone, replace the pending one, rule
  // 12 last.
  expectCases({
      {"Quattro Pro 9 alone", {quattro}, 489, 5},
      {"returned by rule 6 when MP exists", {quattro, {"MP", kNothing}}, 489, 5},
      {"returned by rule 9 when PageMaker exists", {quattro, {"PageMaker", kNothing}}, 489, 5},
      {"a later match returns first", {quattro, {"PP40", data(hex(0, "ED DE AD 0B 04 00"))}}, 463, 10},
      {"replaced by PowerPoint 97", {quattro, {"PowerPoint Document", kNothing}}, 464, 11},
      {"replaced by PowerPoint 95", {quattro, {"PowerPoint Document", kNothing}, {"Header", kNothing}}, 534, 11},
      {"replaced by a message file",
       {quattro, {"PowerPoint Document", kNothing}, {"__nameid_version1.0", kNothing}},
       470,
       12},
      {"PowerPoint 97", {{"PowerPoint Document", kNothing}}, 464, 11},
      {"PowerPoint 95", {{"Header", kNothing}, {"PowerPoint Document", kNothing}}, 534, 11},
      {"a message file", {{"__nameid_version1.0", kNothing}}, 470, 12},
      {"PowerPoint then a message file",
       {{"PowerPoint Document", kNothing}, {"__nameid_version1.0", kNothing}},
       470,
       12},
      {"a failing MP stream with nothing pending", {{"MP", kNothing}}, 0, 0},
  });
}

TEST(CompoundRules, WorksPageMakerAndPowerPoint4) {
  const WindowBuilder worksDb = hex(0, "FF 54 00 00 00 00 05 54");
  const Bytes worksDb4 = data(WindowBuilder(worksDb).hex(10, "00 13"));  // le16(10) & 0x1C00 = 0x1000
  // 0x0C00 & 0x1C00 leaves 0x0C00 instead of 0x1000, which moves the answer from 410 to 246.
  const Bytes worksDb3 = data(WindowBuilder(worksDb).hex(10, "00 0C"));
  // Rule 7 repeats rule 6's tests on MN0 before rule 8 tries its own. For PageMaker and PP40 the
  // byte order picks the answer: 99 FF against FF 99, and 0B AD DE ED against the same four bytes
  // reversed.
  expectCases({
      {"Works 4 database", {{"MP", worksDb4}}, 410, 6},
      {"Works 3 database", {{"MP", worksDb3}}, 246, 6},
      {"Works 4.5 word processing", {{"MP", data(hex(0, "06 FE"))}}, 408, 6},
      {"rule 6's tests on MN0", {{"MN0", worksDb4}}, 410, 7},
      {"Works 3 word processing", {{"MN0", data(hex(0, "04 FE"))}}, 258, 8},
      {"Works Mac word processing", {{"MN0", data(text(0, "CHNKINK "))}}, 117, 8},
      {"CHNKINK then a non-zero byte", {{"MN0", data(text(0, "CHNKINK \x01"))}}, 0, 0},
      {"Works Mac spreadsheet", {{"MN0", data(hex(0, "00 00 00 0B").hex(17, "03"))}}, 270, 8},
      {"Works Mac database", {{"MN0", data(hex(0, "00 00 00 0B").hex(17, "02"))}}, 271, 8},
      {"Works Mac with b[16] set", {{"MN0", data(hex(0, "00 00 00 0B").hex(16, "01 02"))}}, 0, 0},
      {"PageMaker Mac", {{"PageMaker", data(hex(0, "00 00 00 00 00 00 99 FF"))}}, 460, 9},
      {"PageMaker Windows", {{"PageMaker", data(hex(0, "00 00 00 00 00 00 FF 99"))}}, 461, 9},
      {"PowerPoint Mac 4", {{"PP40", data(hex(0, "0B AD DE ED 00 00 00 04"))}}, 462, 10},
      {"PowerPoint Windows 4", {{"PP40", data(hex(0, "ED DE AD 0B 04 00"))}}, 463, 10},
  });
}

TEST(CompoundRules, StreamsAreFoundInEveryLayout) {
  const std::vector<std::pair<std::string, Bytes>> word = {{"1Table", kNothing}, {"WordDocument", kWord97}};
  // Streams under 4096 bytes live in the mini stream. 5000 bytes exceed that limit, so this one
  // takes ordinary sectors: two of 4096 bytes or ten of 512, which have to be followed through the
  // FAT.
  const std::vector<std::pair<std::string, Bytes>> large = {{"WordDocument", data(hex(0, "EC A5"), 5000)}};
  EXPECT_EQ(qxtest::findTypeOf(compound(word, 12)), 420);
  EXPECT_EQ(qxtest::findTypeOf(compound(large, 12)), 420);
  EXPECT_EQ(qxtest::findTypeOf(compound(large, 9)), 420);

  CompoundWriter bigEndian;
  bigEndian.bigEndian().addStream("WordDocument", kWord97);
  EXPECT_EQ(qxtest::findTypeOf(bigEndian.build()), 420);

  // FF FF over little-endian numbers: the first call reads a sector shift
  // of 0x0900 and finds nothing, the second reads the file little-endian.
  CompoundWriter marked;
  marked.orderBytes(0xFF, 0xFF).addStream("WordDocument", kWord97);
  qxtest::TempDir dir;
  const qx::Stream stream = qx::fsNew(dir.write("marked", marked.build()).c_str(), 0, 0, 0, 0);
  EXPECT_EQ(qx::FindOLEType(stream, 0), 0);
  EXPECT_FALSE(qx::fsIsOpen(stream));
  // The first call left the stream closed, so this one has to open it again by itself. The flag is
  // all that differs between the two calls.
  EXPECT_EQ(qx::FindOLEType(stream, 1), 420);
  EXPECT_FALSE(qx::fsIsOpen(stream));
  EXPECT_EQ(qx::FindType(stream), 420);
  qx::fsDispose(stream);
}

// Directory sectors far into the file: the FAT entry that leads to the
// directory's second sector lies in FAT sector 108, which only the header's
// last DIFAT entry names, or in FAT sector 109, which only a DIFAT sector
// names.
TEST(CompoundRules, DirectoryBeyondTheFatSectorsTheHeaderRecordLists) {
  for (const std::int32_t fatSector : {108, 109}) {
    CompoundWriter writer;
    // With the root entry these make five directory entries, and a 512-byte sector holds four.
    // WordDocument is the sixth, so it can be found only by following the chain to the directory's
    // second sector.
    for (int i = 0; i < 4; ++i) writer.addStream("Other", kNothing);
    writer.addStream("WordDocument", kWord97);
    // A 512-byte FAT sector has 128 entries, so FAT sector 108 covers sectors 13824 to 13951. The
    // padding and the mini stream's sector come to 13829, which places the directory inside that
    // range.
    writer.padding(fatSector * 128 + 5 - 1);  // after the mini stream's one sector
    const Bytes file = writer.build();
    // Checked first, because a directory in another range would let the final check pass without
    // using the FAT entry in question.
    ASSERT_EQ(writer.layout().directorySectors[0] / 128, fatSector);
    // The header has room for 109 FAT sectors, numbers 0 to 108; number 109 needs a DIFAT sector.
    EXPECT_EQ(writer.layout().difatSectors.size(), fatSector == 109 ? 1u : 0u);
    EXPECT_EQ(qxtest::findTypeOf(file), 420) << fatSector;
  }
}

TEST(CompoundRules, UnrecognisedCompoundFilesAnswerZero) {
  CompoundWriter empty;
  Bytes noEntries = empty.build();
  EXPECT_EQ(qxtest::findTypeOf(noEntries), 0);
  // Not even a root entry; the file would pass as text otherwise.
  const Bytes headerOnly = WindowBuilder().fill(0, 512, 'a').hex(0, qxtest::kCompoundSignature).file();
  EXPECT_EQ(qxtest::findTypeOf(headerOnly, "file.txt"), 0);
  EXPECT_EQ(qxtest::findTypeOf(hex(0, qxtest::kCompoundSignature).file()), 0);
}

TEST(CompoundRules, TheStreamIsClosedOnEveryReturn) {
  qxtest::TempDir dir;
  // These take different ways out of FindOLEType: a direct match, a pending result, no streams,
  // and bytes that are no compound file.
  const std::vector<Bytes> files = {compound({{"WordDocument", kWord97}}),
                                    compound({{"NativeContent_MAIN", kQuattro9}}), compound({}), Bytes(100, 0xD0)};
  for (const Bytes& file : files) {
    const qx::Stream stream = qx::fsNew(dir.write("f", file).c_str(), 0, 0, 0, 0);
    for (const std::int16_t flag : {std::int16_t{0}, std::int16_t{1}}) {
      qx::FindOLEType(stream, flag);
      EXPECT_FALSE(qx::fsIsOpen(stream));
    }
    qx::fsDispose(stream);
  }
  const qx::Stream missing = qx::fsNew((dir.path() + "/missing").c_str(), 0, 0, 0, 0);
  // A file that cannot be opened answers -1, distinct from the 0 of an unrecognised one.
  EXPECT_EQ(qx::FindOLEType(missing, 0), -1);
  qx::fsDispose(missing);
}

// Each thread keeps its own entry count: identifications on several threads
// at once all answer as they do alone.
TEST(CompoundRules, ThreadsIdentifyIndependently) {
  // The files differ in their number of directory entries, so a count shared between threads could
  // make one walk stop early or run on.
  const std::vector<std::pair<Bytes, std::int16_t>> files = {
      {compound({{"WordDocument", kWord97}}), 420},
      {compound({{"A", kNothing}, {"B", kNothing}, {"C", kNothing}, {"Workbook", kExcel97}}), 401},
      {compound({{"PowerPoint Document", kNothing}}), 464},
      {compound({}), 0},
  };
  std::vector<std::thread> threads;
  // Sized before the threads start and never resized, with one element for each thread, so the
  // increments need no lock.
  std::vector<int> wrong(files.size(), 0);
  for (std::size_t t = 0; t < files.size(); ++t) {
    // t is copied because the loop goes on changing it; the vectors captured by reference outlive
    // the threads, which are joined below.
    threads.emplace_back([&, t] {
      qxtest::TempDir dir;
      const std::string path = dir.write("f", files[t].first);
      for (int i = 0; i < 40; ++i) {
        if (qxtest::findTypeOfPath(path) != files[t].second) ++wrong[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(files.size(), 0));
}

// Real documents made by real tools, answered as their bytes say.
TEST(CompoundSamples, AnsweredByTheirStreamRule) {
  const struct {
    const char* file;
    std::int16_t answer;
    int rule;
    const char* stream;
  } samples[] = {
      {"word97-libreoffice.doc", 420, 1, "WordDocument"},
      // LibreOffice leaves bit 0 of b[12] clear.
      {"excel97-libreoffice.xls", 382, 2, "Workbook"},
      {"excel97-gnumeric.xls", 401, 2, "Workbook"},
      {"excel5-gnumeric.xls", 272, 3, "Book"},
      {"powerpoint97-libreoffice.ppt", 464, 11, "PowerPoint Document"},
  };
  for (const auto& s : samples) {
    const Bytes content = qxtest::readFile(std::string(QXID_SAMPLES_DIR) + "/" + s.file);
    ASSERT_FALSE(content.empty()) << s.file;
    // Unlike the built files, the samples are also checked for the name of the stream that
    // decided.
    qxtest::expectDecided(
        s.file, [&] { return qxtest::findTypeOf(content, s.file); }, s.answer,
        {"compound stream rule", s.rule, s.stream});
  }
}

}  // namespace
