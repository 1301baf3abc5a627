// Header rules 1 to 39: word processors and other text documents (the
// WordPerfect family, Word, Rich Text Format, Works, Wordstar, MacWrite,
// ClarisWorks word processing, PDF, Ami Pro, WordPro, Multimate). Every rule
// but rule 5 is a fixed test of window bytes; rule 5 walks the WordPerfect
// document index through the stream.
#include "idfilcor/header_predicates.h"
#include "idfilcor/header_rules.h"
#include "idfilcor/signatures.h"
#include "idfilcor/wp_index.h"

namespace qx {
namespace {

using namespace rules;
using header::boboKindIs;
using header::worksFieldsAre;
using header::worksFieldsUpTo;
using signatures::kBobo;
using signatures::kBoboWordProcessing;
using signatures::kWpc;

// Rule 5: WordPerfect 6.0/6.1 and WordPerfect for Windows 9.0 share their
// header; the document index tells them apart. The walk never answers 0,
// so the cascade ends at rule 5 whatever the walk finds.
std::int16_t wordPerfectByIndex(const Context& ctx) { return walkWordPerfectIndex(ctx.b, ctx.stream); }

constexpr Rule kDocumentRules[] = {
    {1, 208, {hex(0, "31 BE 00 00 00 AB")}},
    {2, 202, {kWpc, hex(8, "01 0A 00 00 00 00")}},
    {3, 203, {kWpc, hex(8, "01 0A 00 01 00 00")}},
    {4, 239, {kWpc, hex(8, "01 0A 02 00")}},
    {5, 0, {kWpc, hex(8, "01 0A 02 01")}, wordPerfectByIndex},
    {6, 438, {kWpc, hex(8, "01 0A 02 03")}},
    {7, 218, {hex(0, "9B A5")}},
    {8, 201, {hex(0, "DB A5")}},
    {9, 207, {bytes(0, "{\\rtf"), oneOf(5, {0x31, 0x30})}},
    {10, 206, {hex(2, "E1 03")}},
    {11, 209, {hex(0, "01 FE 00 00")}},
    {12, 209, {hex(0, "01 FE 01 00")}},
    {13, 403, {hex(0, "01 FE"), holds(worksFieldsAre<2, 3, 0>)}},
    {14, 209, {hex(0, "01 FE"), holds(worksFieldsUpTo<2, 3, 1>)}},
    {15, 210, {hex(0, "01 FE"), holds(worksFieldsUpTo<2, 3, 2>)}},
    {16, 205, {hex(0, "1D 7D 00 00"), oneOf(4, {0x55, 0x60, 0x70})}},
    {17, 102, {hex(0, "FE 37 00"), range(3, 0x00, 0x22)}},  // b[3] < 0x23
    {18, 108, {hex(0, "FE 37 00"), byte(3, 0x23)}},
    {19, 114, {hex(0, "FE 37 00"), range(3, 0x24, 0xFF)}},  // b[3] > 0x23, unsigned
    {20, 106, {kWpc, hex(8, "01 2C 02 00")}},
    {21, 107, {kWpc, hex(8, "01 2C 02"), notByte(11, 0x00)}},
    {22, 116, {kWpc, oneOf(10, {0x03, 0x04}), oneOf(11, {0x00, 0x01})}},  // b[8], b[9] not examined
    {23, 103, {hex(0, "00 2E 00 2E")}},
    {24, 115, {hex(0, "00 04 00 04")}},
    {25, 111, {byte(0, 0x01), kBobo, holds(boboKindIs<kBoboWordProcessing>)}},
    {26, 257, {byte(0, 0x02), kBobo, holds(boboKindIs<kBoboWordProcessing>)}},
    {27, 405, {byte(0, 0x04), kBobo, holds(boboKindIs<kBoboWordProcessing>)}},
    {28, 452, {byte(0, 0x05), kBobo, holds(boboKindIs<kBoboWordProcessing>)}},
    {29, 499, {byte(0, 0x06), kBobo, holds(boboKindIs<kBoboWordProcessing>)}},
    {30, 600, {bytes(0, "%PDF-1")}},
    {31, 215, {bytes(0, "[ver]\r\n\t4\r\n[sty]")}},
    {32, 215, {bytes(0, "[ver]\r\t4\r[sty]")}},
    {33, 404, {bytes(0, "WordPro"), hex(7, "0D FB 00")}},
    {34, 439, {bytes(0, "WordPro"), bytes(16, "LWP7")}},
    {35, 105, {hex(0, "00 00 00 09"), hex(12, "00 00 00 00 00"), byte(17, 0x01)}},
    {36, 112, {hex(0, "00 00 00 08"), hex(12, "00 00 00 00 00"), byte(17, 0x01)}},
    {37, 273, {kWpc, hex(8, "25 0A 01 00")}},
    // Multimate: the slashes of two MM/DD/YY dates at 404 and 412, a
    // language letter (or zero) at 492, a full stop, comma or zero at 480.
    {38,
     211,
     {hex(510, "01 00"), byte(406, 0x2F), byte(409, 0x2F), byte(414, 0x2F), byte(417, 0x2F),
      oneOf(492, {0x00, 0x44, 0x45, 0x4A, 0x55}), oneOf(480, {0x2E, 0x2C, 0x00})}},
    {39,
     212,
     {hex(510, "01 04"), byte(406, 0x2F), byte(409, 0x2F), byte(414, 0x2F), byte(417, 0x2F),
      oneOf(492, {0x00, 0x44, 0x45, 0x4A, 0x55}), oneOf(480, {0x2E, 0x2C, 0x00})}},
};

}  // namespace

std::int16_t applyDocumentHeaderRules(const Context& ctx) { return firstMatch(kDocumentRules, ctx, "header rule"); }

}  // namespace qx
