// Driver rules 31 to 50: drawing, presentation and page-layout programs
// (Freelance metafiles, MacDraw, CorelDraw, Freehand, Canvas, PowerPoint 3.0,
// Persuasion, PageMaker 4 and 5), and Access, FileMaker, Reslove and DIF.
// Rule 31 is the Freelance scan of driver_scans.cpp.
#include "idfilcor/detectors.h"
#include "idfilcor/driver_rules.h"
#include "idfilcor/driver_scans.h"

namespace qx::driver {
namespace {

using namespace rules;

// CorelDraw: b[4] and b[5] are not examined.
constexpr Cond kRiff = bytes(0, "RIFF");
constexpr Cond kCorelZeros = hex(6, "00 00");
constexpr Cond kCdr = bytes(8, "CDR");
constexpr Cond kPageMaker = hex(0, "00 00 00 00 00 00");

// Rows with the same number are one rule whose result a selector byte picks;
// a row without the selector is the rule's "any other value".
constexpr Rule kRules[] = {
    {31, fmt::CGMGraphic, {holds(driver::kFreelanceScan)}},
    {32, fmt::MacDrawIIPro, {bytes(0, "dDocD2")}},
    {33, fmt::ClarisCad, {bytes(0, "MDCAD"), range(5, '0', '9')}},
    {34, fmt::AdobePhotoshop, {bytes(0, "8BPS")}},
    {35, fmt::HarvardGraphicsWindows, {hex(0, "DC FE D2 01 01 00 01 00")}},
    {36, fmt::CorelDraw4, {kRiff, kCorelZeros, kCdr, byte(11, '4')}},
    {36, fmt::CorelDraw5, {kRiff, kCorelZeros, kCdr, byte(11, '5')}},
    {36, fmt::CorelDraw6, {kRiff, kCorelZeros, kCdr, byte(11, '6')}},
    {36, fmt::CorelDraw7, {kRiff, kCorelZeros, kCdr, byte(11, '7')}},
    {36, fmt::CorelDraw8, {kRiff, kCorelZeros, kCdr, byte(11, '8')}},
    {36, fmt::CorelDraw, {kRiff, kCorelZeros, kCdr}},  // any other version
    {37, fmt::AutoCADDXF, {hex(0, "30 0D 0A")}},       // 0 CR LF
    {38, fmt::LotusFreelance, {bytes(4, "DEBR")}},
    {39, fmt::Freehand3x, {bytes(0, "FH3"), range(3, '0', '9')}},
    {40, fmt::Freehand405x, {bytes(0, "AGD1")}},
    {41, fmt::Canvas, {hex(9, "00 00 00 0A 00 00 00"), hex(17, "00 00 00")}},  // b[16] is not examined
    {42, fmt::PowerPointMac30, {hex(0, "0B AD DE ED"), byte(6, 0x00), byte(7, 0x03)}},
    {43, fmt::PowerPointWin30, {hex(0, "ED DE AD 0B 03 00")}},
    {44, fmt::PersuasionWin, {hex(0, "00 00 00 00 00 00 FF 99"), hex(10, "03 02")}},
    {45, fmt::PersuasionMac, {hex(0, "00 29"), hex(4, "00 00 04 56")}},
    {46,
     fmt::MicrosoftAccess9597,
     {hex(0, "00 01 00 00"), bytes(4, "Sta")}},  // before rule 47, which takes 00 01 00 00 too
    {47, fmt::FileMakerProDatabase, {byte(0, 0x00), oneOf(1, {0x01, 0x02}), hex(2, "00 00")}},
    {48, fmt::ResloveSpreadsheet, {bytes(0, "BAT_BTSS")}},
    {49, fmt::DataInterchangeFormatDIF, {bytes(0, "TABLE"), byte(5, 0x0D)}},
    {50, fmt::PageMakerMac40, {kPageMaker, hex(6, "99 FF"), byte(110, 0x04)}},
    {50, fmt::PageMakerMac50, {kPageMaker, hex(6, "99 FF"), byte(110, 0x05)}},
    {50, fmt::PageMakerWin40, {kPageMaker, hex(6, "FF 99"), byte(111, 0x04)}},
    {50, fmt::PageMakerWin50, {kPageMaker, hex(6, "FF 99"), byte(111, 0x05)}},
};
static_assert(checkTable(kRules, kSecondWindowRead));

}  // namespace

std::int16_t applyRules31To50(const Context& ctx) { return firstMatch<kRules>(ctx, kCascade); }
void appendRows31To50(std::vector<Decision>& rows) { appendRows(kRules, kCascade, rows); }

}  // namespace qx::driver
