// The header rule cascade: which rule answers which window, the bounds of the
// EPS and PICT scans, and the first-rule-wins order.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "idfilcor/detectors.h"
#include "idfilcor/explain.h"
#include "support/hex_window.h"

namespace {

using qxtest::windowOf;

struct HeaderCase {
  const char* what;
  std::string bytes;        // as windowOf reads it
  std::int16_t answer;      // isSupportedFormat's answer
  int rule;                 // the header rule that answers; 0 when none does
  std::int32_t count = -1;  // the count handed over; -1 for the highest byte written
};

// Runs the cascade on the case's window; the stream is never needed (no case
// reaches rule 5), so a null handle stands in for it.
void expectCase(const HeaderCase& c) {
  SCOPED_TRACE(c.what);
  qxtest::WindowBuilder w = windowOf(c.bytes);
  if (c.count >= 0) w.count(c.count);
  qx::Decision decision;
  std::int16_t answer;
  {
    qx::DecisionScope scope(decision);
    answer = qx::isSupportedFormat(w.window(), static_cast<std::int16_t>(w.n()), 0);
  }
  EXPECT_EQ(answer, c.answer);
  if (c.rule != 0) {
    ASSERT_NE(decision.stage, nullptr);
    EXPECT_STREQ(decision.stage, "header rule");
    EXPECT_EQ(decision.rule, c.rule);
  } else if (answer == 0) {
    EXPECT_EQ(decision.stage, nullptr);
  }
}

constexpr char kWpc[] = "0: FF 57 50 43; ";

TEST(HeaderRules, WordProcessorsAndTextDocuments) {
  const std::string wpc = kWpc;
  const HeaderCase cases[] = {
      {"rule 1", "0: 31 BE 00 00 00 AB", 208, 1},
      {"rule 1 needs b[5]", "0: 31 BE 00 00 00 AC", 0, 0},
      {"rule 2", wpc + "8: 01 0A 00 00 00 00", 202, 2},
      {"WPC 5.0 with b[13] set", wpc + "8: 01 0A 00 00 00 01", 0, 0},
      {"rule 3", wpc + "8: 01 0A 00 01 00 00", 203, 3},
      {"rule 4", wpc + "8: 01 0A 02 00", 239, 4},
      {"rule 6", wpc + "8: 01 0A 02 03", 438, 6},
      {"WPC 01 0A 02 02 matches nothing", wpc + "8: 01 0A 02 02", 0, 0},
      {"rule 7", "0: 9B A5", 218, 7},
      {"rule 8", "0: DB A5", 201, 8},
      {"rule 9, rtf1", "0: '{\\rtf1\\ansi'", 207, 9},
      {"rule 9, rtf0", "0: '{\\rtf0'", 207, 9},
      {"rtf2 is not rule 9", "0: '{\\rtf2'", 0, 0},
      {"rule 10 whatever b[0..1]", "0: 31 BE E1 03", 206, 10},
      {"rule 10 before the HTML scan", "0: '<h'; 2: E1 03; 4: 'html>'", 206, 10},
      {"01 FE 00 00 is rule 11", "0: 01 FE 00 00", 209, 11},
      {"rule 12", "0: 01 FE 01 00", 209, 12},
      {"works M=3 U=0", "0: 01 FE 00 0C", 403, 13},
      {"works M=3 U=1", "0: 01 FE 00 2C", 209, 14},
      {"works M=0 U=1", "0: 01 FE 00 20", 209, 14},
      {"works M=1 U=2", "0: 01 FE 00 44", 210, 15},
      {"works M=3 U=2, low bits set", "0: 01 FE FF 4F", 210, 15},
      {"works M=4 U=2", "0: 01 FE 00 50", 0, 0},
      {"works M=3 U=3", "0: 01 FE 00 6C", 0, 0},
      {"rule 16, 0x55", "0: 1D 7D 00 00 55", 205, 16},
      {"rule 16, 0x70", "0: 1D 7D 00 00 70", 205, 16},
      {"rule 16, 0x56", "0: 1D 7D 00 00 56", 0, 0},
      {"Word Mac 0x00", "0: FE 37 00 00", 102, 17},
      {"Word Mac 0x22", "0: FE 37 00 22", 102, 17},
      {"Word Mac 0x23", "0: FE 37 00 23", 108, 18},
      {"Word Mac 0x24", "0: FE 37 00 24", 114, 19},
      {"Word Mac 0x80 is above 0x23", "0: FE 37 00 80", 114, 19},
      {"rule 20", wpc + "8: 01 2C 02 00", 106, 20},
      {"rule 21", wpc + "8: 01 2C 02 05", 107, 21},
      {"rule 22, b[8..9] not examined", wpc + "8: 99 99 04 01", 116, 22},
      {"rule 22, 03 00", wpc + "8: 77 77 03 00", 116, 22},
      {"rule 22 needs b[11] 00 or 01", wpc + "8: 01 0A 03 02", 0, 0},
      {"rule 23", "0: 00 2E 00 2E", 103, 23},
      {"rule 24", "0: 00 04 00 04", 115, 24},
      {"rule 30", "0: '%PDF-1.4'", 600, 30},
      {"PDF 2 is not rule 30", "0: '%PDF-2.0'", 0, 0},
      {"rule 31", "0: 5B 76 65 72 5D 0D 0A 09 34 0D 0A 5B 73 74 79 5D", 215, 31},
      {"rule 32", "0: 5B 76 65 72 5D 0D 09 34 0D 5B 73 74 79 5D", 215, 32},
      {"Ami Pro version 3 is neither", "0: 5B 76 65 72 5D 0D 0A 09 33 0D 0A 5B 73 74 79 5D", 0, 0},
      {"rule 33", "0: 'WordPro'; 7: 0D FB 00", 404, 33},
      {"rule 34", "0: 'WordPro'; 16: 'LWP7'", 439, 34},
      {"WordPro alone", "0: 'WordPro'; 7: 0D FB 01; 16: 'LWP6'", 0, 0},
      {"rule 35", "0: 00 00 00 09; 17: 01", 105, 35},
      {"rule 35 needs b[12..16] zero", "0: 00 00 00 09; 14: 01; 17: 01", 0, 0},
      {"rule 36", "0: 00 00 00 08; 17: 01", 112, 36},
      {"rule 37", wpc + "8: 25 0A 01 00", 273, 37},
  };
  for (const HeaderCase& c : cases) expectCase(c);
}

TEST(HeaderRules, ClarisWorksKindByteAtTheGenerationsOffset) {
  const HeaderCase cases[] = {
      {"gen 1 WP", "0: 01 00 00 00 'BOBO'; 242: 01", 111, 25},
      {"gen 2 WP", "0: 02 00 00 00 'BOBO'; 248: 01", 257, 26},
      {"gen 4 WP", "0: 04 00 00 00 'BOBO'; 256: 01", 405, 27},
      {"gen 5 WP", "0: 05 00 00 00 'BOBO'; 268: 01", 452, 28},
      {"gen 6 WP", "0: 06 00 00 00 'BOBO'; 278: 01", 499, 29},
      {"gen 1 SS", "0: 01 00 00 00 'BOBO'; 242: 02", 303, 40},
      {"gen 2 SS", "0: 02 00 00 00 'BOBO'; 248: 02", 300, 41},
      {"gen 4 SS", "0: 04 00 00 00 'BOBO'; 256: 02", 406, 42},
      {"gen 5 SS", "0: 05 00 00 00 'BOBO'; 268: 02", 453, 43},
      {"gen 6 SS", "0: 06 00 00 00 'BOBO'; 278: 02", 498, 44},
      {"gen 1 DB", "0: 01 00 00 00 'BOBO'; 242: 03", 304, 66},
      {"gen 2 DB", "0: 02 00 00 00 'BOBO'; 248: 03", 301, 67},
      {"gen 4 DB", "0: 04 00 00 00 'BOBO'; 256: 03", 407, 68},
      {"gen 5 DB", "0: 05 00 00 00 'BOBO'; 268: 03", 454, 69},
      {"gen 6 has no database rule", "0: 06 00 00 00 'BOBO'; 278: 03", 0, 0},
      {"gen 1 kind at gen 2's offset", "0: 01 00 00 00 'BOBO'; 248: 01", 0, 0},
      {"gen 2 kind at gen 1's offset", "0: 02 00 00 00 'BOBO'; 242: 01", 0, 0},
      {"kind byte past a short file", "0: 01 00 00 00 'BOBO'", 0, 0},
      {"kind 4 is no header kind", "0: 04 00 00 00 'BOBO'; 256: 04", 0, 0},
      {"no signature", "0: 01 00 00 00 'BOBA'; 242: 01", 0, 0},
      // An unknown generation has no kind byte; b[0] = 0x03 is then dBase III.
      {"gen 3 is dBase III", "0: 03 00 00 00 'BOBO'; 242: 01", 252, 71},
  };
  for (const HeaderCase& c : cases) expectCase(c);
}

TEST(HeaderRules, MultimateDates) {
  const std::string dates = "404: '01/02/93'; 412: '12/31/94'";
  const HeaderCase cases[] = {
      {"rule 38", dates + "; 480: 2E; 492: 44; 510: 01 00", 211, 38},
      {"rule 39, zero language and separator", dates + "; 510: 01 04", 212, 39},
      {"rule 38, comma and U", dates + "; 480: 2C; 492: 55; 510: 01 00", 211, 38},
      {"b[480] a slash", dates + "; 480: 2F; 510: 01 00", 0, 0},
      {"b[492] the letter F", dates + "; 492: 46; 510: 01 00", 0, 0},
      {"first date with dashes", "404: '01-02-93'; 412: '12/31/94'; 510: 01 00", 0, 0},
      {"b[511] of neither version", dates + "; 510: 01 01", 0, 0},
      // A file that ends before 510 has zeros there, and never matches.
      {"dates in a 500-byte file", dates, 0, 0, 500},
      {"511 bytes, b[511] zero past the data", dates + "; 480: 2E; 510: 01", 211, 38, 511},
  };
  for (const HeaderCase& c : cases) expectCase(c);
}

TEST(HeaderRules, SpreadsheetsAndDatabases) {
  const std::string wpc = kWpc;
  const HeaderCase cases[] = {
      {"rule 45, 07", "0: 09 00 04 00 07 00 10 00", 398, 45},
      {"rule 45, 03", "0: 09 00 04 00 03 00 10 00", 398, 45},
      {"rule 45, 05", "0: 09 00 04 00 05 00 10 00", 0, 0},
      {"rule 46", "0: 09 02 06 00 00 00 00 01", 222, 46},
      {"rule 47", "0: 09 02 06 00 00 00 10 00", 222, 47},
      {"rule 48 by b[6]", "0: 09 04 06 00 00 00 10 00", 226, 48},
      {"rule 48 by b[6] masked", "0: 09 04 06 00 00 04 9F 00", 226, 48},
      {"rule 48 by b[7]", "0: 09 04 06 00 00 04 00 01", 226, 48},
      {"rule 48 neither flag", "0: 09 04 06 00 00 00 20 00", 0, 0},
      {"rule 48 b[5] 01", "0: 09 04 06 00 00 01 10 00", 0, 0},
      {"rule 49, b[4] not examined", "0: 00 00 02 00 77 04 06 00 08", 231, 49},
      {"rule 50", "0: 00 00 1A 00 00 10 04", 247, 50},
      {"rule 51", "0: 00 00 1A 00 02 10 04", 312, 51},
      {"rule 52", "0: 00 00 1A 00 03 10 05; 18: 21 00", 440, 52},
      {"rule 52 needs 21 00", "0: 00 00 1A 00 03 10 05; 18: 23 00", 0, 0},
      {"rule 53 before 54", "0: 00 00 1A 00 05 10 04 00; 18: 25 00", 476, 53},
      {"rule 54", "0: 00 00 1A 00 05 10 05 00; 18: 24", 492, 54},
      {"neither 53 nor 54", "0: 00 00 1A 00 05 10 05 01; 18: 24", 0, 0},
      {"rule 55", "0: 00 00 02 00 20 51", 248, 55},
      {"rule 56", "0: 00 00 02 00 01 10", 249, 56},
      {"rule 57", "0: 00 00 02 00 02 10", 414, 57},
      {"rule 58", "0: 00 00 00 08; 16: 00 03", 262, 58},
      {"rule 59", "0: 00 00 00 09; 16: 00 03", 242, 59},
      {"rule 60", "0: 00 00 02 00 04 04 05 54 02", 250, 60},
      {"works SS M=3 U=2", "0: FF 00 02 00; 6: 05 54; 10: 00 4C", 243, 61},
      {"works SS M=4 U=2", "0: FF 00 02 00; 6: 05 54; 10: 00 50", 409, 62},
      {"works SS U=0", "0: FF 00 02 00; 6: 05 54; 10: 00 0C", 0, 0},
      {"works SS M=3 U=2, low bits set", "0: FF 00 02 00; 6: 05 54; 10: FF 4F", 243, 61},
      {"rule 63", wpc + "8: 25 0B 01 00", 274, 63},
      {"rule 64", "0: 'ID;PWXL;N;E'", 276, 64},
      {"rule 65, 08", "0: 09 08 00 05 00", 419, 65},
      {"rule 65, 09", "0: 09 09 00 05 00", 419, 65},
      {"one byte 02", "0: 02", 251, 70},
      {"dBase II b[5] 0x20", "0: 02 00 00 00 0C 20", 0, 0},
      {"one byte 03", "0: 03", 252, 71},
      {"one byte 83", "0: 83", 252, 71},
      {"dBase III month 13", "0: 03 60 0D 01", 0, 0},
      {"rule 72, 0B", "0: 0B 60 0C 1F", 253, 72},
      {"rule 72, 8B", "0: 8B 60 01 01", 253, 72},
      {"rule 73", "0: F5 60 01 01", 254, 73},
      {"rule 73 upper bounds", "0: F5 60 0C 1F", 254, 73},
      {"rule 73 zero month", "0: F5 60 00 01", 0, 0},
      {"rule 73 zero day", "0: F5 60 01 00", 0, 0},
      {"rule 74", "0: 00 00 00 08 00 3A; 17: 02", 263, 74},
      {"rule 75", "0: 00 00 00 09; 17: 02", 244, 75},
      {"rule 76", "0: 20 54 02 00 00 00 05 54", 245, 76},
      {"rule 77", wpc + "8: 25 0C 01 00", 275, 77},
  };
  for (const HeaderCase& c : cases) expectCase(c);
}

TEST(HeaderRules, PicturesAndPostScript) {
  const std::string wpc = kWpc;
  const HeaderCase cases[] = {
      {"EPS DOS, all four words", "0: C5 D0 D3 C6; 12: 01; 16: 01; 20: 01; 24: 01", 315, 78},
      {"EPS DOS, TIFF words", "0: C5 D0 D3 C6; 23: 80; 27: 80", 315, 78},
      {"EPS DOS, WMF words", "0: C5 D0 D3 C6; 12: 01; 16: 01", 316, 79},
      {"EPS DOS, one word of each", "0: C5 D0 D3 C6; 12: 01; 24: 01", 0, 0},
      {"rule 82", "0: 'GIF87a'", 313, 82},
      {"rule 83", "0: 'GIF89a'", 313, 83},
      {"GIF88a", "0: 'GIF88a'", 0, 0},
      {"rule 84", "0: FF D8 FF E0", 314, 84},
      {"rule 85, 03", "0: 4A 47 03 0E", 412, 85},
      {"rule 85, 04", "0: 4A 47 04 0E", 412, 85},
      {"rule 86", "0: D7 CD C6 9A", 217, 86},
      {"rule 87", "0: 01 00 09 00", 217, 87},
      {"rule 88", "0: 'BM'; 2: 36 04", 264, 88},
      {"BM with a reserved byte set", "0: 'BM'; 8: 01", 0, 0},
      {"rule 89", wpc + "8: 01 16 01", 238, 89},
      {"rule 90", wpc + "8: 01 16 02", 240, 90},
      {"rule 91", "0: 49 49 2A 00", 234, 91},
      {"rule 92", "0: 4D 4D 00 2A", 234, 92},
      {"TIFF mixed order", "0: 49 49 00 2A", 0, 0},
      {"PCX version 5", "0: 0A 05 01", 284, 93},
      {"PCX version 6", "0: 0A 06 01", 0, 0},
      {"rule 94", "0: 89 50 4E 47 0D 0A 1A 0A", 436, 94},
      {"DIB in four bytes", "0: 28 00 00 00", 437, 95},
  };
  for (const HeaderCase& c : cases) expectCase(c);
}

TEST(HeaderRules, EpsTextScanBounds) {
  const std::string header = "'%!PS-Adobe-3.0 EPSF-3.0'";
  const HeaderCase cases[] = {
      {"at position 0", "0: " + header, 235, 80},
      {"after a stray percent sign", "0: '%% x\n%!PS-Adobe-2.1 EPSF-1.2'", 235, 80},
      {"any four characters between", "0: '%!PS-Adobe-wxyzEPSF-'", 235, 80},
      {"at position 99", "99: " + header, 235, 80, 1024},
      {"at position 100", "100: " + header, 0, 0, 1024},
      {"at 49 of 50 bytes", "49: " + header, 235, 80, 50},
      {"at 50 of 50 bytes", "50: " + header, 0, 0, 50},
      {"EPSF one byte late", "0: '%!PS-Adobe-3.0  EPSF-3.0'", 0, 0},
      // A PostScript page without "EPSF-" is left to a later driver rule.
      {"PostScript page", "0: '%!PS-Adobe-3.0\n%%Pages: 1\n'", 0, 0},
  };
  for (const HeaderCase& c : cases) expectCase(c);
}

TEST(HeaderRules, PictScanFirstNonZeroByteDecides) {
  const HeaderCase cases[] = {
      {"version 2 at 522", "522: 11 02 FF 0C", 113, 81, 1024},
      {"version 2 after a zero", "523: 11 02 FF 0C", 113, 81, 1024},
      {"version 1 at 522", "522: 11 01", 119, 81, 1024},
      {"version 2 prefix only", "522: 11 02 FF 0D", 0, 0, 1024},
      {"a non-zero byte first", "522: FF; 530: 11 01", 0, 0, 1024},
      {"bytes before 522 are not looked at", "0: 50 49 43 54; 521: 11 01", 0, 0, 1024},
      {"526 bytes", "522: 11 01", 0, 0, 526},
      {"527 bytes examine 522", "522: 11 01", 119, 81, 527},
      {"527 bytes examine only 522", "523: 11 01", 0, 0, 527},
      {"last position 1019", "1019: 11 01", 119, 81, 1024},
      {"position 1020 is not seen", "1020: 11 01", 0, 0, 1024},
      // The first window holds at most 1024 bytes; a larger count from a
      // caller does not widen the scan.
      {"count beyond the first window", "1020: 11 01", 0, 0, 2000},
  };
  for (const HeaderCase& c : cases) expectCase(c);
}

TEST(HeaderRules, RulesPrecedeHtml) {
  // Windows that the HTML scan would claim, taken by an earlier rule.
  const HeaderCase cases[] = {
      {"PICT after an HTML start", "0: '<html>'; 522: 11 01", 119, 81, 1024},
      {"EPS text after an HTML start", "0: '<html>'; 20: '%!PS-Adobe-3.0 EPSF-3.0'", 235, 80},
  };
  for (const HeaderCase& c : cases) expectCase(c);
}

}  // namespace
