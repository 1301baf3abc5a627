// Archive headers and mail encodings: isPrimaryComArciv, isSecondaryComArciv,
// isMimeArciv, isBinhexArciv, isUucodeArciv.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "idfilcor/detectors.h"
#include "support/identify.h"
#include "support/window_builder.h"

namespace {

using qxtest::Bytes;
using qxtest::WindowBuilder;

struct HeaderCase {
  const char* what;
  Bytes head;                                      // from offset 0
  std::vector<std::pair<std::size_t, Bytes>> more;  // further runs
  std::int16_t primary;
  std::int16_t secondary;
};

// Each window goes to both header detectors: a signature of one must not
// be taken by the other.
TEST(ArchiveHeaders, SignaturesAndNearMisses) {
  const HeaderCase cases[] = {
      {"gzip", {0x1F, 0x8B, 0x08}, {}, 503, 0},
      {"StuffIt with !", {'S', 'I', 'T', '!'}, {}, 508, 0},
      {"StuffIt SITD: the fourth byte is not examined", {'S', 'I', 'T', 'D'}, {}, 508, 0},
      {"SIx is not StuffIt", {'S', 'I', 'x', '!'}, {}, 0, 0},
      {"Zip local header", {0x50, 0x4B, 0x03, 0x04}, {}, 511, 0},
      {"empty Zip archive", {0x50, 0x4B, 0x05, 0x06}, {}, 0, 0},
      {"compress", {0x1F, 0x9D, 0x90}, {}, 514, 0},
      {"LHA", {0x1F, 0xA0}, {}, 0, 505},
      {"MacBinary", {0x00, 0x05, 0x41, 0x42}, {}, 515, 0},
      {"MacBinary, name length 63 and name bytes at their limits", {0x00, 0x3F, 0xA0, 0xA0}, {}, 515, 0},
      {"MacBinary, name byte 2 at its low limit", {0x00, 0x01, 0x21, 0x00}, {}, 515, 0},
      {"MacBinary, name length 0", {0x00, 0x00, 0x41, 0x42}, {}, 0, 0},
      {"MacBinary, name length 64", {0x00, 0x40, 0x41, 0x42}, {}, 0, 0},
      {"MacBinary, name byte 2 below 21", {0x00, 0x05, 0x20, 0x42}, {}, 0, 0},
      {"MacBinary, name byte 2 above A0", {0x00, 0x05, 0xA1, 0x42}, {}, 0, 0},
      {"MacBinary, name byte 3 above A0", {0x00, 0x05, 0x41, 0xA1}, {}, 0, 0},
      {"MacBinary, version byte not 0", {0x01, 0x05, 0x41, 0x42}, {}, 0, 0},
      {"MacBinary, byte 74 not 0", {0x00, 0x05, 0x41, 0x42}, {{74, {0x01}}}, 0, 0},
      {"MacBinary, byte 82 not 0", {0x00, 0x05, 0x41, 0x42}, {{82, {0x01}}}, 0, 0},
      {"ARC", {0x1A, 0x08, 0x41}, {}, 0, 500},
      {"ARC, method 0 and name z", {0x1A, 0x00, 0x7A}, {}, 0, 500},
      {"ARC, method 9", {0x1A, 0x09, 0x61}, {}, 0, 500},
      {"ARC, method above 9", {0x1A, 0x0A, 0x41}, {}, 0, 0},
      {"ARC, name starting with a digit", {0x1A, 0x08, 0x31}, {}, 0, 0},
      {"ARC, name byte 40", {0x1A, 0x08, 0x40}, {}, 0, 0},
      {"ARC, name byte 7B", {0x1A, 0x08, 0x7B}, {}, 0, 0},
      {"ARJ", {0x60, 0xEA}, {}, 0, 501},
      {"Compact Pro", {0x01, 0x01}, {}, 0, 502},
      {"pack", {0x1F, 0x1E}, {}, 0, 507},
      {"Zoo tag, least significant byte first", {}, {{20, {0xDC, 0xA7, 0xC4, 0xFD}}}, 0, 512},
      {"Zoo tag in the wrong byte order", {}, {{20, {0xFD, 0xC4, 0xA7, 0xDC}}}, 0, 0},
      {"Zoo tag one byte early", {}, {{19, {0xDC, 0xA7, 0xC4, 0xFD}}}, 0, 0},
      {"all zeros", {}, {}, 0, 0},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.what);
    WindowBuilder w;
    for (std::size_t i = 0; i < c.head.size(); ++i) w.bytes(i, {c.head[i]});
    for (const auto& [offset, run] : c.more) {
      for (std::size_t i = 0; i < run.size(); ++i) w.bytes(offset + i, {run[i]});
    }
    EXPECT_EQ(qx::isPrimaryComArciv(w.window()), c.primary);
    EXPECT_EQ(qx::isSecondaryComArciv(w.window()), c.secondary);
  }
}

// A tar header: the name at 0, a mode field at 100, the size field at 124.
WindowBuilder tarHeader(const std::string& name) {
  WindowBuilder w;
  w.text(0, name).text(100, std::string("0000644") + '\0').text(124, "00000000012");
  return w;
}

TEST(ArchiveHeaders, TarNameLengths) {
  struct {
    std::size_t length;
    std::int16_t expected;
  } const cases[] = {{1, 509}, {5, 509}, {94, 509}, {95, 509}, {96, 0}, {97, 0}, {99, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ(qx::isSecondaryComArciv(tarHeader(std::string(c.length, 'a')).window()), c.expected);
  }
}

TEST(ArchiveHeaders, TarFieldChecks) {
  struct {
    const char* what;
    WindowBuilder w;
    std::int16_t expected;
  } const cases[] = {
      {"a.txt", tarHeader("a.txt"), 509},
      {"name starting with a space", tarHeader(" a"), 509},
      {"name starting with z", tarHeader("z"), 509},
      {"name starting with {", tarHeader("{a"), 0},
      {"name starting with a control byte", tarHeader("\x1f" "a"), 0},
      {"a non-zero byte at 99, inside the name's padding", tarHeader("a.txt").bytes(99, {'x'}), 0},
      {"a mode field of one character", tarHeader("a.txt").bytes(101, {0x00}), 0},
      {"size field starting with 8", tarHeader("a.txt").bytes(124, {'8'}), 509},
      {"size field starting with a space", tarHeader("a.txt").bytes(124, {' '}), 509},
      {"size field starting with 9", tarHeader("a.txt").bytes(124, {'9'}), 0},
      {"size field starting with a zero byte", tarHeader("a.txt").bytes(124, {0x00}), 0},
      // With nothing from the name's end to 123, the zero run reaches 124 and
      // the size field's second character stands in for the mode field.
      {"empty mode to gid fields, size field of two characters", WindowBuilder().text(0, "a").text(124, "00"), 509},
      {"empty mode to gid fields, size field of one character", WindowBuilder().text(0, "a").text(124, "0"), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(qx::isSecondaryComArciv(c.w.window()), c.expected);
  }
}

TEST(ArchiveHeaders, EarlierRulesWinOverTar) {
  // A Zoo archive starts with its text banner, which would pass the tar
  // name test; the Zoo tag is tried first.
  WindowBuilder zoo = tarHeader("ZOO 2.10 Archive.");
  zoo.bytes(20, {0xDC, 0xA7, 0xC4, 0xFD});
  EXPECT_EQ(qx::isSecondaryComArciv(zoo.window()), 512);
}

using Scanner = std::int16_t (*)(const qx::Window&, std::int16_t);

struct ScanCase {
  const char* what;
  Scanner scan;
  std::string text;
  std::size_t at;
  std::int32_t n;  // the count handed to the scanner
  std::int16_t expected;
};

// The window always holds the whole text; n alone says how much was read,
// so a scan that looks past n is caught by the cases one past the last offset.
TEST(EncodingScans, MarkersAndBounds) {
  const ScanCase cases[] = {
      {"MIME-Version at 0", qx::isMimeArciv, "MIME-Version: 1.0\n", 0, 18, 506},
      {"Content-Type in lower case past 4 KB", qx::isMimeArciv, "content-type: text/plain", 5000, 8192, 506},
      {"MIME-VERSION in capitals", qx::isMimeArciv, "MIME-VERSION:", 100, 8192, 506},
      {"mid-line MIME marker", qx::isMimeArciv, "xxMime-Version:", 0, 8192, 506},
      {"MIME-Version without its colon", qx::isMimeArciv, "MIME-Version 1.0", 0, 8192, 0},
      {"bytes one case bit away from - and :", qx::isMimeArciv, "Content\x0dType\x1a", 0, 8192, 0},
      {"MIME marker ending with the last byte read", qx::isMimeArciv, "Content-Type:", 300, 313, 506},
      {"MIME marker one byte past what was read", qx::isMimeArciv, "Content-Type:", 300, 312, 0},
      {"MIME marker at the last offset of a full window", qx::isMimeArciv, "MIME-Version:", 8179, 8192, 506},
      {"12 bytes read", qx::isMimeArciv, "MIME-Version:", 0, 12, 0},
      {"BinHex banner", qx::isBinhexArciv, "(This file must be converted with BinHex 4.0)", 0, 46, 504},
      {"BinHex banner with a lower-case t", qx::isBinhexArciv, "(this file must be converted", 0, 8192, 0},
      {"file of exactly the 10 marker bytes", qx::isBinhexArciv, "(This file", 0, 10, 0},
      {"the marker and one more byte", qx::isBinhexArciv, "(This file.", 0, 11, 504},
      {"BinHex marker at n - 11", qx::isBinhexArciv, "(This file", 2000, 2011, 504},
      {"BinHex marker at n - 10", qx::isBinhexArciv, "(This file", 2001, 2011, 0},
      {"BinHex marker at the last offset of a full window", qx::isBinhexArciv, "(This file", 8181, 8192, 504},
      {"BinHex marker one past it", qx::isBinhexArciv, "(This file", 8182, 8192, 0},
      {"begin 644 notes.txt", qx::isUucodeArciv, "begin 644 notes.txt\n", 0, 20, 510},
      {"begin line after other text", qx::isUucodeArciv, "hello\nbegin 600 a\n", 3000, 8192, 510},
      {"mode 777", qx::isUucodeArciv, "begin 777 x", 0, 11, 510},
      {"mode 000", qx::isUucodeArciv, "begin 000 x", 0, 11, 510},
      {"mode with a letter", qx::isUucodeArciv, "begin 6a4 notes.txt\n", 0, 20, 0},
      {"mode with an 8", qx::isUucodeArciv, "begin 684 notes.txt\n", 0, 20, 0},
      {"capital B", qx::isUucodeArciv, "Begin 644 notes.txt\n", 0, 20, 0},
      {"two spaces", qx::isUucodeArciv, "begin  644 notes.txt\n", 0, 21, 0},
      {"file of exactly 9 bytes", qx::isUucodeArciv, "begin 644", 0, 9, 0},
      {"the 9 bytes and one more", qx::isUucodeArciv, "begin 644 ", 0, 10, 510},
      {"begin line at n - 10", qx::isUucodeArciv, "begin 644", 700, 710, 510},
      {"begin line at n - 9", qx::isUucodeArciv, "begin 644", 701, 710, 0},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.what);
    WindowBuilder w;
    w.text(c.at, c.text);
    EXPECT_EQ(c.scan(w.window(), static_cast<std::int16_t>(c.n)), c.expected);
  }
}

TEST(EncodingScans, NothingInAnEmptyOrZeroWindow) {
  const qx::Window zeros{};
  for (Scanner scan : {qx::isMimeArciv, qx::isBinhexArciv, qx::isUucodeArciv}) {
    EXPECT_EQ(scan(zeros, 8192), 0);
    EXPECT_EQ(scan(zeros, 1), 0);
  }
}

TEST(EncodingScans, CountBeyondTheWindowScansOnlyTheWindow) {
  // The driver never hands more than 8192; a larger count must still not
  // read past the buffer.
  WindowBuilder w;
  w.text(qx::kWindowBytes - 13, "MIME-Version:");
  EXPECT_EQ(qx::isMimeArciv(w.window(), 32767), 506);
  EXPECT_EQ(qx::isBinhexArciv(w.window(), 32767), 0);
  EXPECT_EQ(qx::isUucodeArciv(w.window(), 32767), 0);
}

// End to end: each scanner works on the second window, not the first.
TEST(EncodingScans, MarkersBeyondTheFirstWindowAreFound) {
  struct {
    const char* marker;
    std::int16_t expected;
  } const cases[] = {{"MIME-Version: 1.0\n", 506}, {"(This file must be converted\n", 504}, {"begin 644 a\n", 510}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.marker);
    std::string text(4000, 'x');
    text += '\n';
    text += c.marker;
    EXPECT_EQ(qxtest::findTypeOf(qxtest::bytesOf(text), "mail"), c.expected);
  }
}

TEST(ArchiveDecisions, TheDecidingRuleIsNoted) {
  qx::Decision decision;
  EXPECT_EQ(qxtest::findTypeOf({0x1F, 0x8B, 0x08, 0x00}, "a.gz", decision), 503);
  EXPECT_STREQ(decision.stage, "primary archive rule");
  EXPECT_EQ(decision.rule, 1);

  EXPECT_EQ(qxtest::findTypeOf(tarHeader("a.txt").file(), "a.tar", decision), 509);
  EXPECT_STREQ(decision.stage, "secondary archive rule");
  EXPECT_EQ(decision.rule, 7);

  EXPECT_EQ(qxtest::findTypeOf(qxtest::bytesOf("begin 644 a\n"), "a.uue", decision), 510);
  EXPECT_STREQ(decision.stage, "encoding scan");
}

struct SampleCase {
  const char* file;
  std::int16_t expected;
};

std::int16_t identifySample(const char* file) { return qxtest::findTypeOfPath(std::string(QXID_SAMPLES_DIR) + "/" + file); }

// Decided in stage 3 by isPrimaryComArciv, before any other detector runs.
TEST(ArchiveSamples, FirstWindowArchives) {
  const SampleCase cases[] = {
      {"gzip-notes.txt.gz", 503},
      {"zip-notes.zip", 511},
      {"compress-notes.txt.Z", 514},
      {"tar-sit-named.tar", 508},  // the member's name starts with the letters SIT
  };
  for (const SampleCase& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(identifySample(c.file), c.expected);
  }
}

// These answers also rely on no header rule (stage 3) and no driver rule
// (stage 6) claiming the bytes; none of those rules names them.
TEST(ArchiveSamples, LaterStagesWhenNoHeaderOrDriverRuleClaimsThem) {
  const SampleCase cases[] = {
      {"binhex-notes.hqx", 504},
      {"mime-notes.msg", 506},
      {"uuencode-notes.uue", 510},
      {"arj-notes.arj", 501},
      {"tar-notes.tar", 509},
      // A real LHA header starts with its size and checksum (2B 00 "-lh0-"),
      // not 1F A0; the bytes are not text either, so nothing answers.
      {"lha-notes.lzh", 0},
  };
  for (const SampleCase& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(identifySample(c.file), c.expected);
  }
}

}  // namespace
