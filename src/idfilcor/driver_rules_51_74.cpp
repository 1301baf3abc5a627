// Driver rules 51 to 74: Illustrator, FrameMaker and MIF, QuarkXPress,
// Director, Lotus Approach, Beagleworks and Greatworks databases and
// spreadsheets, Paradox, RagTime, TouchBase, XyWrite, Word Mac 3.0,
// WriteNow, Psion, WordPerfect Works drawings and AppleWorks 2.0/3.0 (rule
// 74). Rules 51 and 74 are scans of driver_scans.cpp.
#include "idfilcor/detectors.h"
#include "idfilcor/driver_rules.h"
#include "idfilcor/driver_scans.h"
#include "idfilcor/signatures.h"

namespace qx::driver {
namespace {

using namespace rules;

constexpr Cond kFrameMaker = bytes(0, "<MakerFile ");
constexpr Cond kMif = bytes(0, "<MIFFile ");
constexpr Cond kQuark = bytes(4, "XPR3");

// Rows with the same number are one rule whose result a selector byte picks;
// a row without the selector is the rule's "any other value".
constexpr Rule kRules[] = {
    {51, fmt::Illustrator, {holds(driver::kPostScriptScan)}},
    {52, fmt::FrameMaker2x, {kFrameMaker, byte(11, '2')}},
    {52, fmt::FrameMaker3x, {kFrameMaker, byte(11, '3')}},
    {52, fmt::FrameMaker4x, {kFrameMaker, byte(11, '4')}},
    {52, fmt::FrameMaker, {kFrameMaker}},  // any other version
    {53, fmt::FrameMakerInterchangeFormat20MIF, {kMif, byte(9, '2')}},
    {53, fmt::FrameMakerInterchangeFormat30MIF, {kMif, byte(9, '3')}},
    // The MM rows take every MM window, so the version in b[8] is read only
    // for any other byte order mark.
    {54, fmt::QuarkExpressMac3x, {kQuark, bytes(2, "MM"), range(9, 0x00, 0x3F)}},
    {54, fmt::QuarkExpressMac4x, {kQuark, bytes(2, "MM"), range(9, 0x40, 0xFF)}},
    {54, fmt::QuarkExpressWin3x, {kQuark, range(8, 0x00, 0x3F)}},
    {54, fmt::QuarkExpressWin4x, {kQuark, range(8, 0x40, 0xFF)}},
    {55, fmt::Director4x, {bytes(0, "39JP")}},
    {56, fmt::Director5x6x, {bytes(0, "RIFX")}},
    // Seven bytes, not the eight-byte compound-file signature D0 CF 11 E0 A1 B1 1A E1.
    {57, fmt::LotusApproach, {hex(0, "D0 CF E0 A1 B1 1A E1")}},
    {58, fmt::LotusApproach, {hex(0, "03 00 00 00"), bytes(4, "APPS")}},
    {59, fmt::BeagleworksDB, {bytes(0, "BWksBWdb")}},
    {60, fmt::FarallonReplica, {bytes(0, "Farallon Replica")}},
    {61, fmt::MicrosoftSchedulePlus, {hex(0, "97 08")}},
    {62, fmt::GreatworksDB, {bytes(2, "ZDBS\0")}},
    {63, fmt::Paradox, {hex(1, "00 00 08")}},  // b[0] is not examined
    {64, fmt::MacRagtime, {hex(16, "68 8F 68 8F 68 8F")}},
    {65, fmt::TouchBase, {hex(0, "00 02 00 01 00")}},
    {66, fmt::BeagleworksSS, {bytes(0, "BWksBWss")}},
    {67, fmt::GreatworksSS, {bytes(2, "ZCAL\0")}},
    {68, fmt::XyWrite, {byte(0, 0xAE), byte(4, 0xAE)}},
    {69, fmt::WordMac30, {hex(0, "FE 34")}},
    {70, fmt::WriteNow, {hex(0, "00 00 00 00 00 00 00 00"), hex(8, "04 00 02"), hex(12, "04 00")}},  // not b[11]
    {71, fmt::WriteNow, {bytes(0, "WriteNow\0"), hex(9, "02 00"), oneOf(11, {0x00, 0x01})}},
    {72, fmt::PsionWordProcessor, {bytes(0, "PSIONWPDATA")}},
    {73, fmt::WordPefectWorksDraw20, {signatures::kWpc, byte(8, 0x25), byte(9, 0x0D), hex(10, "01 00")}},
    {73, fmt::WordPefectWorksPaint20, {signatures::kWpc, byte(8, 0x25), byte(9, 0x0E), hex(10, "01 00")}},
    {74, fmt::AppleWorks2030, {holds(driver::kBracketRun), holds(driver::kExtensionIsNotText)}},
};
static_assert(checkTable(kRules, kSecondWindowRead));

}  // namespace

std::int16_t applyRules51To74(const Context& ctx) { return firstMatch<kRules>(ctx, kCascade); }
void appendRows51To74(std::vector<Decision>& rows) { appendRows(kRules, kCascade, rows); }

}  // namespace qx::driver
