// Header rules 66 to 77: databases (ClarisWorks, dBase and FoxBase, Works,
// WordPerfect Works).
#include "idfilcor/detectors.h"
#include "idfilcor/header_predicates.h"
#include "idfilcor/header_rules.h"
#include "idfilcor/signatures.h"

namespace qx::header {
namespace {

using namespace rules;
using signatures::kBobo;
using signatures::kBoboDatabase;
using signatures::kWpc;

// Rules 71 and 72 bound bytes 2 and 3 by 12 and 31, the month and day of the header's date, and
// accept zero in both; rule 73 starts both ranges at 1, so a zero date fails there. Rules 74 and
// 75 share their first four bytes with the Works spreadsheet rules 58 and 59, and byte 17
// separates them: 0x02 here, 0x03 there.
constexpr Rule kRules[] = {
    {66, fmt::ClarisWorks10DB, {byte(0, 0x01), kBobo, holds(boboKindIs<kBoboDatabase>)}},
    {67, fmt::ClarisWorks2030DB, {byte(0, 0x02), kBobo, holds(boboKindIs<kBoboDatabase>)}},
    {68, fmt::ClarisWorks40DB, {byte(0, 0x04), kBobo, holds(boboKindIs<kBoboDatabase>)}},
    {69, fmt::ClarisWorks50DB, {byte(0, 0x05), kBobo, holds(boboKindIs<kBoboDatabase>)}},
    {70, fmt::dBaseII, {byte(0, 0x02), range(4, 0x00, 0x0C), range(5, 0x00, 0x1F)}},
    {71, fmt::dBaseIII, {oneOf(0, {0x03, 0x83}), range(2, 0x00, 0x0C), range(3, 0x00, 0x1F)}},
    {72, fmt::dBaseIV, {oneOf(0, {0x0B, 0x8B}), range(2, 0x00, 0x0C), range(3, 0x00, 0x1F)}},
    {73, fmt::FoxBasedBaseIV, {byte(0, 0xF5), range(2, 0x01, 0x0C), range(3, 0x01, 0x1F)}},
    {74, fmt::MicrosoftWorksMac20DB, {hex(0, "00 00 00 08 00 3A"), byte(17, 0x02)}},
    {75, fmt::MicrosoftWorksMac30DB, {hex(0, "00 00 00 09"), byte(17, 0x02)}},
    {76, fmt::MicrosoftWorksWin20DB, {hex(0, "20 54 02 00 00 00 05 54")}},
    {77, fmt::WordPerfectWorks2xDB, {kWpc, hex(8, "25 0C 01 00")}},
};
// Keeps the rows' offsets inside the part of the window that is filled or zeroed by now.
static_assert(checkTable(kRules, kFirstWindowRead));

}  // namespace

// A 0 here lets the picture rules, 78 to 95, try the same window.
std::int16_t applyRules66To77(const Context& ctx) { return firstMatch<kRules>(ctx, kCascade); }
void appendRows66To77(std::vector<Decision>& rows) { appendRows(kRules, kCascade, rows); }

}  // namespace qx::header
