// Header rules 40 to 95, tried when rules 1 to 39 all fail: spreadsheets
// (ClarisWorks and AppleWorks, Excel, Lotus 1-2-3, Quattro Pro, Works,
// WordPerfect Works, SYLK, Pocket Excel), databases (ClarisWorks, dBase and
// FoxBase, Works, WordPerfect Works), then pictures and PostScript. Rules
// 80 and 81 are bounded scans of the window.
#include "idfilcor/header_predicates.h"
#include "idfilcor/header_rules.h"
#include "idfilcor/header_scans.h"
#include "idfilcor/signatures.h"

namespace qx {
namespace {

using namespace rules;
using header::boboKindIs;
using header::le32NotZero;
using header::worksFieldsAre;
using signatures::kBobo;
using signatures::kBoboDatabase;
using signatures::kBoboSpreadsheet;
using signatures::kWpc;

// Rule 48's alternative: (b[6] & 0x70) = 0x10 or b[7] = 0x01.
bool excel4Flags(const Context& ctx) { return (ctx.b[6] & 0x70) == 0x10 || ctx.b[7] == 0x01; }

// Turns the EPS scan into a yes or no on a Context, the form in which holds takes a condition, so
// rule 80 can keep its id, 235, in the row like its neighbours. Passing ctx.n along with the bytes
// tells the scan how much of the window counts.
bool epsText(const Context& ctx) { return epsTextScanFinds(ctx.b, ctx.n); }

// Unlike epsText this returns the scan's number itself, because one scan chooses between two ids
// and a row has room for just one. It therefore sits in rule 81's fourth field, where the other
// rows have nothing, and not among the conditions.
std::int16_t pictOpcode(const Context& ctx) { return pictScan(ctx.b, ctx.n); }

// Each row gives a rule number, the id it answers and conditions that must all hold; offsets count
// from the window's start. Order matters where rows overlap. Rules 53 and 54 share 00 00 1A 00 05
// 10 and 04 or 05 at b[6]: with b[7] = 0x00, b[18] = 0x23 and b[19] = 0x00 both hold, and 53 must
// come first to give 476 instead of 492. Likewise 67 precedes 70, which asks little more than b[0]
// = 0x02. Rules 58 and 74 cannot clash, as b[17] is 0x03 for one and 0x02 for the other.
constexpr Rule kSheetDatabasePictureRules[] = {
    // Spreadsheets.
    {40, 303, {byte(0, 0x01), kBobo, holds(boboKindIs<kBoboSpreadsheet>)}},
    {41, 300, {byte(0, 0x02), kBobo, holds(boboKindIs<kBoboSpreadsheet>)}},
    {42, 406, {byte(0, 0x04), kBobo, holds(boboKindIs<kBoboSpreadsheet>)}},
    {43, 453, {byte(0, 0x05), kBobo, holds(boboKindIs<kBoboSpreadsheet>)}},
    {44, 498, {byte(0, 0x06), kBobo, holds(boboKindIs<kBoboSpreadsheet>)}},
    {45, 398, {hex(0, "09 00 04 00"), oneOf(4, {0x07, 0x03}), hex(5, "00 10 00")}},
    {46, 222, {hex(0, "09 02 06 00 00 00 00 01")}},
    {47, 222, {hex(0, "09 02 06 00 00 00 10 00")}},
    {48, 226, {hex(0, "09 04 06 00 00"), oneOf(5, {0x00, 0x04}), holds(excel4Flags)}},
    {49, 231, {hex(0, "00 00 02 00"), hex(5, "04 06 00 08")}},  // b[4] not examined
    {50, 247, {hex(0, "00 00 1A 00 00 10 04")}},
    {51, 312, {hex(0, "00 00 1A 00 02 10 04")}},
    {52, 440, {hex(0, "00 00 1A 00 03 10"), oneOf(6, {0x04, 0x05}), hex(18, "21 00")}},
    {53, 476, {hex(0, "00 00 1A 00 05 10"), oneOf(6, {0x04, 0x05}), oneOf(18, {0x23, 0x25}), byte(19, 0x00)}},
    {54, 492, {hex(0, "00 00 1A 00 05 10"), oneOf(6, {0x04, 0x05}), byte(7, 0x00)}},
    {55, 248, {hex(0, "00 00 02 00 20 51")}},
    {56, 249, {hex(0, "00 00 02 00 01 10")}},
    {57, 414, {hex(0, "00 00 02 00 02 10")}},
    {58, 262, {hex(0, "00 00 00 08"), hex(16, "00 03")}},
    {59, 242, {hex(0, "00 00 00 09"), hex(16, "00 03")}},
    {60, 250, {hex(0, "00 00 02 00 04 04 05 54 02")}},
    {61, 243, {hex(0, "FF 00 02 00"), hex(6, "05 54"), holds(worksFieldsAre<10, 3, 2>)}},
    {62, 409, {hex(0, "FF 00 02 00"), hex(6, "05 54"), holds(worksFieldsAre<10, 4, 2>)}},
    {63, 274, {kWpc, hex(8, "25 0B 01 00")}},
    {64, 276, {bytes(0, "ID;P")}},
    {65, 419, {byte(0, 0x09), oneOf(1, {0x08, 0x09}), hex(2, "00 05 00")}},
    // Databases.
    {66, 304, {byte(0, 0x01), kBobo, holds(boboKindIs<kBoboDatabase>)}},
    {67, 301, {byte(0, 0x02), kBobo, holds(boboKindIs<kBoboDatabase>)}},
    {68, 407, {byte(0, 0x04), kBobo, holds(boboKindIs<kBoboDatabase>)}},
    {69, 454, {byte(0, 0x05), kBobo, holds(boboKindIs<kBoboDatabase>)}},
    {70, 251, {byte(0, 0x02), range(4, 0x00, 0x0C), range(5, 0x00, 0x1F)}},
    {71, 252, {oneOf(0, {0x03, 0x83}), range(2, 0x00, 0x0C), range(3, 0x00, 0x1F)}},
    {72, 253, {oneOf(0, {0x0B, 0x8B}), range(2, 0x00, 0x0C), range(3, 0x00, 0x1F)}},
    {73, 254, {byte(0, 0xF5), range(2, 0x01, 0x0C), range(3, 0x01, 0x1F)}},
    {74, 263, {hex(0, "00 00 00 08 00 3A"), byte(17, 0x02)}},
    {75, 244, {hex(0, "00 00 00 09"), byte(17, 0x02)}},
    {76, 245, {hex(0, "20 54 02 00 00 00 05 54")}},
    {77, 275, {kWpc, hex(8, "25 0C 01 00")}},
    // Pictures and PostScript. A DOS EPS header with all four section words
    // set is 315: rule 78 comes first.
    {78, 315, {hex(0, "C5 D0 D3 C6"), holds(le32NotZero<20>), holds(le32NotZero<24>)}},
    {79, 316, {hex(0, "C5 D0 D3 C6"), holds(le32NotZero<12>), holds(le32NotZero<16>)}},
    {80, 235, {holds(epsText)}},
    {81, 0, {}, pictOpcode},  // 113 or 119, as the scan says
    {82, 313, {bytes(0, "GIF87a")}},
    {83, 313, {bytes(0, "GIF89a")}},
    {84, 314, {hex(0, "FF D8 FF")}},
    {85, 412, {hex(0, "4A 47"), oneOf(2, {0x03, 0x04}), byte(3, 0x0E)}},
    {86, 217, {hex(0, "D7 CD C6 9A")}},
    {87, 217, {hex(0, "01 00 09 00")}},
    {88, 264, {hex(0, "42 4D"), hex(6, "00 00 00 00")}},
    {89, 238, {kWpc, hex(8, "01 16 01")}},
    {90, 240, {kWpc, hex(8, "01 16 02")}},
    {91, 234, {hex(0, "49 49 2A 00")}},
    {92, 234, {hex(0, "4D 4D 00 2A")}},
    {93, 284, {byte(0, 0x0A), range(1, 0x00, 0x05), byte(2, 0x01)}},
    {94, 436, {hex(0, "89 50 4E 47 0D 0A")}},
    {95, 437, {hex(0, "28 00 00 00")}},
};

}  // namespace

// Call this only once the earlier rules have failed, since some rows here accept very little
// evidence. A window with b[0] = 0x03, b[2] = 0x01 and b[3] = 0x01 already meets rule 71 and would
// answer 252, whatever its other bytes would have told a stricter rule.
std::int16_t applySheetDatabasePictureHeaderRules(const Context& ctx) {
  // The table is searched from the top, so moving a row can change answers even when its
  // conditions stay the same.
  return firstMatch(kSheetDatabasePictureRules, ctx, "header rule");
}

}  // namespace qx
