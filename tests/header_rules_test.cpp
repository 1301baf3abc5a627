// The header rule cascade: which rule answers which window, the bounds of the
// EPS and PICT scans, and the first-rule-wins order.
#include <gtest/gtest.h>

#include <span>

#include "idfilcor/detectors.h"
#include "support/decision_cases.h"

namespace {

using qxtest::Case;
using qxtest::hex;
using qxtest::text;
using qxtest::WindowBuilder;

// Runs the cascade on each case's window; the stream is never needed (no
// case reaches rule 5), so a null handle stands in for it.
void expectCases(std::span<const Case> cases) {
  qxtest::expectCases(cases, "header rule", [](const WindowBuilder& w, const std::string&) {
    return qx::isSupportedFormat(w.window(), static_cast<std::int16_t>(w.n()), 0);
  });
}

WindowBuilder wpc() { return hex(0, "FF 57 50 43"); }

TEST(HeaderRules, WordProcessorsAndTextDocuments) {
  const Case cases[] = {
      {"rule 1", hex(0, "31 BE 00 00 00 AB"), 208, 1},
      {"rule 1 needs b[5]", hex(0, "31 BE 00 00 00 AC"), 0, 0},
      {"rule 2", wpc().hex(8, "01 0A 00 00 00 00"), 202, 2},
      {"WPC 5.0 with b[13] set", wpc().hex(8, "01 0A 00 00 00 01"), 0, 0},
      {"rule 3", wpc().hex(8, "01 0A 00 01 00 00"), 203, 3},
      {"rule 4", wpc().hex(8, "01 0A 02 00"), 239, 4},
      {"rule 6", wpc().hex(8, "01 0A 02 03"), 438, 6},
      {"WPC 01 0A 02 02 matches nothing", wpc().hex(8, "01 0A 02 02"), 0, 0},
      {"rule 7", hex(0, "9B A5"), 218, 7},
      {"rule 8", hex(0, "DB A5"), 201, 8},
      {"rule 9, rtf1", text(0, "{\\rtf1\\ansi"), 207, 9},
      {"rule 9, rtf0", text(0, "{\\rtf0"), 207, 9},
      {"rtf2 is not rule 9", text(0, "{\\rtf2"), 0, 0},
      {"rule 10 whatever b[0..1]", hex(0, "31 BE E1 03"), 206, 10},
      {"rule 10 before the HTML scan", text(0, "<h").hex(2, "E1 03").text(4, "html>"), 206, 10},
      {"01 FE 00 00 is rule 11", hex(0, "01 FE 00 00"), 209, 11},
      {"rule 12", hex(0, "01 FE 01 00"), 209, 12},
      {"works M=3 U=0", hex(0, "01 FE 00 0C"), 403, 13},
      {"works M=3 U=1", hex(0, "01 FE 00 2C"), 209, 14},
      {"works M=0 U=1", hex(0, "01 FE 00 20"), 209, 14},
      {"works M=1 U=2", hex(0, "01 FE 00 44"), 210, 15},
      {"works M=3 U=2, low bits set", hex(0, "01 FE FF 4F"), 210, 15},
      {"works M=4 U=2", hex(0, "01 FE 00 50"), 0, 0},
      {"works M=3 U=3", hex(0, "01 FE 00 6C"), 0, 0},
      {"rule 16, 0x55", hex(0, "1D 7D 00 00 55"), 205, 16},
      {"rule 16, 0x70", hex(0, "1D 7D 00 00 70"), 205, 16},
      {"rule 16, 0x56", hex(0, "1D 7D 00 00 56"), 0, 0},
      {"Word Mac 0x00", hex(0, "FE 37 00 00"), 102, 17},
      {"Word Mac 0x22", hex(0, "FE 37 00 22"), 102, 17},
      {"Word Mac 0x23", hex(0, "FE 37 00 23"), 108, 18},
      {"Word Mac 0x24", hex(0, "FE 37 00 24"), 114, 19},
      {"Word Mac 0x80 is above 0x23", hex(0, "FE 37 00 80"), 114, 19},
      {"rule 20", wpc().hex(8, "01 2C 02 00"), 106, 20},
      {"rule 21", wpc().hex(8, "01 2C 02 05"), 107, 21},
      {"rule 22, b[8..9] not examined", wpc().hex(8, "99 99 04 01"), 116, 22},
      {"rule 22, 03 00", wpc().hex(8, "77 77 03 00"), 116, 22},
      {"rule 22 needs b[11] 00 or 01", wpc().hex(8, "01 0A 03 02"), 0, 0},
      {"rule 23", hex(0, "00 2E 00 2E"), 103, 23},
      {"rule 24", hex(0, "00 04 00 04"), 115, 24},
      {"rule 30", text(0, "%PDF-1.4"), 600, 30},
      {"PDF 2 is not rule 30", text(0, "%PDF-2.0"), 0, 0},
      {"rule 31", hex(0, "5B 76 65 72 5D 0D 0A 09 34 0D 0A 5B 73 74 79 5D"), 215, 31},
      {"rule 32", hex(0, "5B 76 65 72 5D 0D 09 34 0D 5B 73 74 79 5D"), 215, 32},
      {"Ami Pro version 3 is neither", hex(0, "5B 76 65 72 5D 0D 0A 09 33 0D 0A 5B 73 74 79 5D"), 0, 0},
      {"rule 33", text(0, "WordPro").hex(7, "0D FB 00"), 404, 33},
      {"rule 34", text(0, "WordPro").text(16, "LWP7"), 439, 34},
      {"WordPro alone", text(0, "WordPro").hex(7, "0D FB 01").text(16, "LWP6"), 0, 0},
      {"rule 35", hex(0, "00 00 00 09").hex(17, "01"), 105, 35},
      {"rule 35 needs b[12..16] zero", hex(0, "00 00 00 09").hex(14, "01").hex(17, "01"), 0, 0},
      {"rule 36", hex(0, "00 00 00 08").hex(17, "01"), 112, 36},
      {"rule 37", wpc().hex(8, "25 0A 01 00"), 273, 37},
  };
  expectCases(cases);
}

TEST(HeaderRules, ClarisWorksKindByteAtTheGenerationsOffset) {
  const Case cases[] = {
      {"gen 1 WP", hex(0, "01 00 00 00").text(4, "BOBO").hex(242, "01"), 111, 25},
      {"gen 2 WP", hex(0, "02 00 00 00").text(4, "BOBO").hex(248, "01"), 257, 26},
      {"gen 4 WP", hex(0, "04 00 00 00").text(4, "BOBO").hex(256, "01"), 405, 27},
      {"gen 5 WP", hex(0, "05 00 00 00").text(4, "BOBO").hex(268, "01"), 452, 28},
      {"gen 6 WP", hex(0, "06 00 00 00").text(4, "BOBO").hex(278, "01"), 499, 29},
      {"gen 1 SS", hex(0, "01 00 00 00").text(4, "BOBO").hex(242, "02"), 303, 40},
      {"gen 2 SS", hex(0, "02 00 00 00").text(4, "BOBO").hex(248, "02"), 300, 41},
      {"gen 4 SS", hex(0, "04 00 00 00").text(4, "BOBO").hex(256, "02"), 406, 42},
      {"gen 5 SS", hex(0, "05 00 00 00").text(4, "BOBO").hex(268, "02"), 453, 43},
      {"gen 6 SS", hex(0, "06 00 00 00").text(4, "BOBO").hex(278, "02"), 498, 44},
      {"gen 1 DB", hex(0, "01 00 00 00").text(4, "BOBO").hex(242, "03"), 304, 66},
      {"gen 2 DB", hex(0, "02 00 00 00").text(4, "BOBO").hex(248, "03"), 301, 67},
      {"gen 4 DB", hex(0, "04 00 00 00").text(4, "BOBO").hex(256, "03"), 407, 68},
      {"gen 5 DB", hex(0, "05 00 00 00").text(4, "BOBO").hex(268, "03"), 454, 69},
      {"gen 6 has no database rule", hex(0, "06 00 00 00").text(4, "BOBO").hex(278, "03"), 0, 0},
      {"gen 1 kind at gen 2's offset", hex(0, "01 00 00 00").text(4, "BOBO").hex(248, "01"), 0, 0},
      {"gen 2 kind at gen 1's offset", hex(0, "02 00 00 00").text(4, "BOBO").hex(242, "01"), 0, 0},
      {"kind byte past a short file", hex(0, "01 00 00 00").text(4, "BOBO"), 0, 0},
      {"kind 4 is no header kind", hex(0, "04 00 00 00").text(4, "BOBO").hex(256, "04"), 0, 0},
      {"no signature", hex(0, "01 00 00 00").text(4, "BOBA").hex(242, "01"), 0, 0},
      // An unknown generation has no kind byte; b[0] = 0x03 is then dBase III.
      {"gen 3 is dBase III", hex(0, "03 00 00 00").text(4, "BOBO").hex(242, "01"), 252, 71},
  };
  expectCases(cases);
}

TEST(HeaderRules, MultimateDates) {
  const auto dates = [] { return text(404, "01/02/93").text(412, "12/31/94"); };
  const Case cases[] = {
      {"rule 38", dates().hex(480, "2E").hex(492, "44").hex(510, "01 00"), 211, 38},
      {"rule 39, zero language and separator", dates().hex(510, "01 04"), 212, 39},
      {"rule 38, comma and U", dates().hex(480, "2C").hex(492, "55").hex(510, "01 00"), 211, 38},
      {"b[480] a slash", dates().hex(480, "2F").hex(510, "01 00"), 0, 0},
      {"b[492] the letter F", dates().hex(492, "46").hex(510, "01 00"), 0, 0},
      {"first date with dashes", text(404, "01-02-93").text(412, "12/31/94").hex(510, "01 00"), 0, 0},
      {"b[511] of neither version", dates().hex(510, "01 01"), 0, 0},
      // A file that ends before 510 has zeros there, and never matches.
      {"dates in a 500-byte file", dates().count(500), 0, 0},
      {"511 bytes, b[511] zero past the data", dates().hex(480, "2E").hex(510, "01").count(511), 211, 38},
  };
  expectCases(cases);
}

TEST(HeaderRules, SpreadsheetsAndDatabases) {
  const Case cases[] = {
      {"rule 45, 07", hex(0, "09 00 04 00 07 00 10 00"), 398, 45},
      {"rule 45, 03", hex(0, "09 00 04 00 03 00 10 00"), 398, 45},
      {"rule 45, 05", hex(0, "09 00 04 00 05 00 10 00"), 0, 0},
      {"rule 46", hex(0, "09 02 06 00 00 00 00 01"), 222, 46},
      {"rule 47", hex(0, "09 02 06 00 00 00 10 00"), 222, 47},
      {"rule 48 by b[6]", hex(0, "09 04 06 00 00 00 10 00"), 226, 48},
      {"rule 48 by b[6] masked", hex(0, "09 04 06 00 00 04 9F 00"), 226, 48},
      {"rule 48 by b[7]", hex(0, "09 04 06 00 00 04 00 01"), 226, 48},
      {"rule 48 neither flag", hex(0, "09 04 06 00 00 00 20 00"), 0, 0},
      {"rule 48 b[5] 01", hex(0, "09 04 06 00 00 01 10 00"), 0, 0},
      {"rule 49, b[4] not examined", hex(0, "00 00 02 00 77 04 06 00 08"), 231, 49},
      {"rule 50", hex(0, "00 00 1A 00 00 10 04"), 247, 50},
      {"rule 51", hex(0, "00 00 1A 00 02 10 04"), 312, 51},
      {"rule 52", hex(0, "00 00 1A 00 03 10 05").hex(18, "21 00"), 440, 52},
      {"rule 52 needs 21 00", hex(0, "00 00 1A 00 03 10 05").hex(18, "23 00"), 0, 0},
      {"rule 53 before 54", hex(0, "00 00 1A 00 05 10 04 00").hex(18, "25 00"), 476, 53},
      {"rule 54", hex(0, "00 00 1A 00 05 10 05 00").hex(18, "24"), 492, 54},
      {"neither 53 nor 54", hex(0, "00 00 1A 00 05 10 05 01").hex(18, "24"), 0, 0},
      {"rule 55", hex(0, "00 00 02 00 20 51"), 248, 55},
      {"rule 56", hex(0, "00 00 02 00 01 10"), 249, 56},
      {"rule 57", hex(0, "00 00 02 00 02 10"), 414, 57},
      {"rule 58", hex(0, "00 00 00 08").hex(16, "00 03"), 262, 58},
      {"rule 59", hex(0, "00 00 00 09").hex(16, "00 03"), 242, 59},
      {"rule 60", hex(0, "00 00 02 00 04 04 05 54 02"), 250, 60},
      {"works SS M=3 U=2", hex(0, "FF 00 02 00").hex(6, "05 54").hex(10, "00 4C"), 243, 61},
      {"works SS M=4 U=2", hex(0, "FF 00 02 00").hex(6, "05 54").hex(10, "00 50"), 409, 62},
      {"works SS U=0", hex(0, "FF 00 02 00").hex(6, "05 54").hex(10, "00 0C"), 0, 0},
      {"works SS M=3 U=2, low bits set", hex(0, "FF 00 02 00").hex(6, "05 54").hex(10, "FF 4F"), 243, 61},
      {"rule 63", wpc().hex(8, "25 0B 01 00"), 274, 63},
      {"rule 64", text(0, "ID;PWXL;N;E"), 276, 64},
      {"rule 65, 08", hex(0, "09 08 00 05 00"), 419, 65},
      {"rule 65, 09", hex(0, "09 09 00 05 00"), 419, 65},
      {"one byte 02", hex(0, "02"), 251, 70},
      {"dBase II b[5] 0x20", hex(0, "02 00 00 00 0C 20"), 0, 0},
      {"one byte 03", hex(0, "03"), 252, 71},
      {"one byte 83", hex(0, "83"), 252, 71},
      {"dBase III month 13", hex(0, "03 60 0D 01"), 0, 0},
      {"rule 72, 0B", hex(0, "0B 60 0C 1F"), 253, 72},
      {"rule 72, 8B", hex(0, "8B 60 01 01"), 253, 72},
      {"rule 73", hex(0, "F5 60 01 01"), 254, 73},
      {"rule 73 upper bounds", hex(0, "F5 60 0C 1F"), 254, 73},
      {"rule 73 zero month", hex(0, "F5 60 00 01"), 0, 0},
      {"rule 73 zero day", hex(0, "F5 60 01 00"), 0, 0},
      {"rule 74", hex(0, "00 00 00 08 00 3A").hex(17, "02"), 263, 74},
      {"rule 75", hex(0, "00 00 00 09").hex(17, "02"), 244, 75},
      {"rule 76", hex(0, "20 54 02 00 00 00 05 54"), 245, 76},
      {"rule 77", wpc().hex(8, "25 0C 01 00"), 275, 77},
  };
  expectCases(cases);
}

TEST(HeaderRules, PicturesAndPostScript) {
  const Case cases[] = {
      {"EPS DOS, all four words", hex(0, "C5 D0 D3 C6").hex(12, "01").hex(16, "01").hex(20, "01").hex(24, "01"), 315,
       78},
      {"EPS DOS, TIFF words", hex(0, "C5 D0 D3 C6").hex(23, "80").hex(27, "80"), 315, 78},
      {"EPS DOS, WMF words", hex(0, "C5 D0 D3 C6").hex(12, "01").hex(16, "01"), 316, 79},
      {"EPS DOS, one word of each", hex(0, "C5 D0 D3 C6").hex(12, "01").hex(24, "01"), 0, 0},
      {"rule 82", text(0, "GIF87a"), 313, 82},
      {"rule 83", text(0, "GIF89a"), 313, 83},
      {"GIF88a", text(0, "GIF88a"), 0, 0},
      {"rule 84", hex(0, "FF D8 FF E0"), 314, 84},
      {"rule 85, 03", hex(0, "4A 47 03 0E"), 412, 85},
      {"rule 85, 04", hex(0, "4A 47 04 0E"), 412, 85},
      {"rule 86", hex(0, "D7 CD C6 9A"), 217, 86},
      {"rule 87", hex(0, "01 00 09 00"), 217, 87},
      {"rule 88", text(0, "BM").hex(2, "36 04"), 264, 88},
      {"BM with a reserved byte set", text(0, "BM").hex(8, "01"), 0, 0},
      {"rule 89", wpc().hex(8, "01 16 01"), 238, 89},
      {"rule 90", wpc().hex(8, "01 16 02"), 240, 90},
      {"rule 91", hex(0, "49 49 2A 00"), 234, 91},
      {"rule 92", hex(0, "4D 4D 00 2A"), 234, 92},
      {"TIFF mixed order", hex(0, "49 49 00 2A"), 0, 0},
      {"PCX version 5", hex(0, "0A 05 01"), 284, 93},
      {"PCX version 6", hex(0, "0A 06 01"), 0, 0},
      {"rule 94", hex(0, "89 50 4E 47 0D 0A 1A 0A"), 436, 94},
      {"DIB in four bytes", hex(0, "28 00 00 00"), 437, 95},
  };
  expectCases(cases);
}

TEST(HeaderRules, EpsTextScanBounds) {
  constexpr std::string_view kHeader = "%!PS-Adobe-3.0 EPSF-3.0";
  const Case cases[] = {
      {"at position 0", text(0, kHeader), 235, 80},
      {"after a stray percent sign", text(0, "%% x\n%!PS-Adobe-2.1 EPSF-1.2"), 235, 80},
      {"any four characters between", text(0, "%!PS-Adobe-wxyzEPSF-"), 235, 80},
      {"at position 99", text(99, kHeader).count(1024), 235, 80},
      {"at position 100", text(100, kHeader).count(1024), 0, 0},
      {"at 49 of 50 bytes", text(49, kHeader).count(50), 235, 80},
      {"at 50 of 50 bytes", text(50, kHeader).count(50), 0, 0},
      {"EPSF one byte late", text(0, "%!PS-Adobe-3.0  EPSF-3.0"), 0, 0},
      // A PostScript page without "EPSF-" is left to a later driver rule.
      {"PostScript page", text(0, "%!PS-Adobe-3.0\n%%Pages: 1\n"), 0, 0},
  };
  expectCases(cases);
}

TEST(HeaderRules, PictScanFirstNonZeroByteDecides) {
  const Case cases[] = {
      {"version 2 at 522", hex(522, "11 02 FF 0C").count(1024), 113, 81},
      {"version 2 after a zero", hex(523, "11 02 FF 0C").count(1024), 113, 81},
      {"version 1 at 522", hex(522, "11 01").count(1024), 119, 81},
      {"version 2 prefix only", hex(522, "11 02 FF 0D").count(1024), 0, 0},
      {"a non-zero byte first", hex(522, "FF").hex(530, "11 01").count(1024), 0, 0},
      {"bytes before 522 are not looked at", hex(0, "50 49 43 54").hex(521, "11 01").count(1024), 0, 0},
      {"526 bytes", hex(522, "11 01").count(526), 0, 0},
      {"527 bytes examine 522", hex(522, "11 01").count(527), 119, 81},
      {"527 bytes examine only 522", hex(523, "11 01").count(527), 0, 0},
      {"last position 1019", hex(1019, "11 01").count(1024), 119, 81},
      {"position 1020 is not seen", hex(1020, "11 01").count(1024), 0, 0},
      // The first window holds at most 1024 bytes; a larger count from a
      // caller does not widen the scan.
      {"count beyond the first window", hex(1020, "11 01").count(2000), 0, 0},
  };
  expectCases(cases);
}

TEST(HeaderRules, RulesPrecedeHtml) {
  // Windows that the HTML scan would claim, taken by an earlier rule.
  const Case cases[] = {
      {"PICT after an HTML start", text(0, "<html>").hex(522, "11 01").count(1024), 119, 81},
      {"EPS text after an HTML start", text(0, "<html>").text(20, "%!PS-Adobe-3.0 EPSF-3.0"), 235, 80},
  };
  expectCases(cases);
}

}  // namespace
