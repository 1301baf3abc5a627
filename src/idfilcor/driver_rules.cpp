// Driver rules 1 to 74 over the second window, tried after the BinHex and
// MIME detectors and before the uuencode and second archive detectors.
#include "idfilcor/driver_rules.h"

#include "idfilcor/detectors.h"
#include "idfilcor/rules.h"
#include "idfilcor/signatures.h"

namespace qx {

namespace {

using namespace rules;

// Rule 25: the BOBO kinds the header cascade leaves to the driver. Kind 0x04
// is communication for generations 1, 2 and 4 but painting for 5 and 6;
// kinds 0x03 and 0x05 belong here only for generation 6 (the cascade takes
// 0x03 of the earlier generations as databases).
struct BoboKindAnswer {
  std::uint8_t generation;
  std::uint8_t kind;
  std::int16_t id;
};

constexpr BoboKindAnswer kBoboKinds[] = {
    {0x01, 0x00, 426},  // Claris Works 1.0 Drawing
    {0x01, 0x04, 429},  // Claris Works 1.0 Communication
    {0x02, 0x00, 427},  // Claris Works 2.0 Drawing
    {0x02, 0x04, 430},  // Claris Works 2.0 Communication
    {0x04, 0x00, 428},  // Claris Works 4.0 Drawing
    {0x04, 0x04, 431},  // Claris Works 4.0 Communication
    {0x05, 0x00, 455},  // Claris Works 5.0 Drawing
    {0x05, 0x04, 456},  // Claris Works 5.0 Painting
    {0x06, 0x00, 531},  // AppleWorks 6.0 Drawing
    {0x06, 0x03, 530},  // AppleWorks 6.0 Database
    {0x06, 0x04, 532},  // AppleWorks 6.0 Paint
    {0x06, 0x05, 533},  // AppleWorks 6.0 Presentation
};

// An unlisted generation or kind answers 0, so the driver goes on with rule 26.
std::int16_t boboDocumentKind(const Context& ctx) {
  const auto kind = signatures::boboKind(ctx.b);
  if (!kind) return 0;
  for (const BoboKindAnswer& row : kBoboKinds) {
    if (row.generation == ctx.b[0] && row.kind == *kind) return row.id;
  }
  return 0;
}

// CorelDraw: b[4] and b[5] are not examined.
constexpr Cond kRiff = bytes(0, "RIFF");
constexpr Cond kCorelZeros = hex(6, "00 00");
constexpr Cond kCdr = bytes(8, "CDR");
constexpr Cond kFrameMaker = bytes(0, "<MakerFile ");
constexpr Cond kMif = bytes(0, "<MIFFile ");
constexpr Cond kQuark = bytes(4, "XPR3");
constexpr Cond kPageMaker = hex(0, "00 00 00 00 00 00");

// Rows with the same number are one rule whose result a selector byte picks;
// a row without the selector is the rule's "any other value".
constexpr Rule kDriverRules[] = {
    {1, 320, {oneOf(0, {0x01, 0x02}), hex(1, "00 DC FE")}},   // Act Contact Manager
    {2, 320, {bytes(0, "WTCA")}},                             // Act Contact Manager
    {3, 329, {hex(0, "44 42 21 21 00 00")}},                  // Address Book Plus: DB!! 00 00
    {4, 288, {bytes(8, "CGDC")}},                             // Common Ground
    {5, 411, {hex(0, "32 5E 10 10"), byte(5, 0x01)}},         // Envoy; b[4] is not examined
    {6, 355, {bytes(0, "FLIP\0"), bytes(11, "IN CONTROL")}},  // In Control
    {7, 355, {hex(0, "00 03 00 00 00 48")}},                  // In Control
    {8, 394, {hex(0, "00 00 06 F2 0B 4A 4C")}},               // Mac Project
    {9, 384, {hex(0, "1A 00 00 03 00 00 11")}},               // Lotus Notes
    {10, 360, {hex(0, "BE DE AD 01 00")}},                    // Now Contact
    {11, 386, {bytes(0, "!Type:CCar")}},                      // Quicken: ten characters of "!Type:CCard"
    {12, 386, {hex(0, "00 16 91 F5 2F DB")}},                 // Quicken
    {13, 385, {hex(0, "FF 9A 78 25 0B 00")}},                 // Lotus Organizer
    {14, 345, {hex(0, "30 04 00 0A")}},                       // Dynodex
    {15, 331, {bytes(0, "Item    ")}},                        // Applelink
    {16, 395, {bytes(0, "BWksBWwp")}},                        // Beagleworks WP
    {17, 349, {byte(0, 0x00), hex(2, "00 01 00 01 01"), hex(8, "00 20 00")}},        // Fullwrite 1.0
    {18, 397, {hex(0, "00 00 00"), byte(4, 0x00), hex(6, "00 01 00 01")}},           // Fullwrite 2.0
    {19, 396, {bytes(2, "ZWRT\0")}},                                                 // Greatworks WP
    {20, 344, {hex(0, "80 00 00 09 20 00")}},                                        // DisplayWrite (native)
    {21, 380, {bytes(0, "6.0"), bytes(17, "   ")}},                                  // OfficeWriter
    {22, 388, {hex(0, "3C 00 00 00 00 09 01")}},                                     // Professional Write
    {23, 388, {hex(0, "42 00 06 00 06 00")}},                                        // Professional Write
    {24, 351, {bytes(2, "ZOBJ\0")}},                                                 // Greatworks GR
    {25, 0, {signatures::kBobo}, boboDocumentKind},                                  // ClarisWorks, AppleWorks
    {26, 359, {hex(0, "E1 00")}},                                                    // Quicktime Movie
    {27, 359, {hex(0, "00 00 00 00"), bytes(4, "mdat"), byte(8, 0x00)}},             // Quicktime Movie
    {28, 399, {hex(0, "FF FF"), oneOf(2, {0x18, 0x0E}), hex(3, "00 65 00 02 00")}},  // Ventura Publisher (GEM)
    {29, 333, {bytes(0, "BWksBWpt")}},                                               // Beagleworks Draw
    {30, 333, {bytes(0, "BWksBWdr")}},                                               // Beagleworks Draw

    {31, 336, {holds(driver::findsFreelanceText)}},                       // CGM Graphic
    {32, 358, {bytes(0, "dDocD2")}},                                      // MacDraw (II && Pro)
    {33, 337, {bytes(0, "MDCAD"), range(5, '0', '9')}},                   // ClarisCad
    {34, 330, {bytes(0, "8BPS")}},                                        // Adobe Photoshop
    {35, 281, {hex(0, "DC FE D2 01 01 00 01 00")}},                       // Harvard Graphics Windows
    {36, 465, {kRiff, kCorelZeros, kCdr, byte(11, '4')}},                 // CorelDraw 4
    {36, 466, {kRiff, kCorelZeros, kCdr, byte(11, '5')}},                 // CorelDraw 5
    {36, 467, {kRiff, kCorelZeros, kCdr, byte(11, '6')}},                 // CorelDraw 6
    {36, 468, {kRiff, kCorelZeros, kCdr, byte(11, '7')}},                 // CorelDraw 7
    {36, 469, {kRiff, kCorelZeros, kCdr, byte(11, '8')}},                 // CorelDraw 8
    {36, 338, {kRiff, kCorelZeros, kCdr}},                                // CorelDraw, any other version
    {37, 285, {hex(0, "30 0D 0A")}},                                      // AutoCAD DXF: 0 CR LF
    {38, 357, {bytes(4, "DEBR")}},                                        // Lotus Freelance
    {39, 348, {bytes(0, "FH3"), range(3, '0', '9')}},                     // Freehand 3.x
    {40, 457, {bytes(0, "AGD1")}},                                        // Freehand 4.0, 5.x
    {41, 335, {hex(9, "00 00 00 0A 00 00 00"), hex(17, "00 00 00")}},     // Canvas; b[16] is not examined
    {42, 367, {hex(0, "0B AD DE ED"), byte(6, 0x00), byte(7, 0x03)}},     // PowerPoint Mac 3.0
    {43, 368, {hex(0, "ED DE AD 0B 03 00")}},                             // PowerPoint Win 3.0
    {44, 366, {hex(0, "00 00 00 00 00 00 FF 99"), hex(10, "03 02")}},     // Persuasion Win
    {45, 365, {hex(0, "00 29"), hex(4, "00 00 04 56")}},                  // Persuasion Mac
    {46, 381, {hex(0, "00 01 00 00"), bytes(4, "Sta")}},                  // Microsoft Access 95/97, before rule 47
    {47, 377, {byte(0, 0x00), oneOf(1, {0x01, 0x02}), hex(2, "00 00")}},  // FileMaker Pro Database
    {48, 371, {bytes(0, "BAT_BTSS")}},                                    // Reslove Spreadsheet
    {49, 343, {bytes(0, "TABLE"), byte(5, 0x0D)}},                        // Data Interchange Format (DIF)
    {50, 362, {kPageMaker, hex(6, "99 FF"), byte(110, 0x04)}},            // PageMaker Mac 4.0
    {50, 458, {kPageMaker, hex(6, "99 FF"), byte(110, 0x05)}},            // PageMaker Mac 5.0
    {50, 363, {kPageMaker, hex(6, "FF 99"), byte(111, 0x04)}},            // PageMaker Win 4.0
    {50, 459, {kPageMaker, hex(6, "FF 99"), byte(111, 0x05)}},            // PageMaker Win 5.0

    {51, 354, {holds(driver::findsPostScriptHeader)}},  // Illustrator
    {52, 471, {kFrameMaker, byte(11, '2')}},            // FrameMaker 2.x
    {52, 472, {kFrameMaker, byte(11, '3')}},            // FrameMaker 3.x
    {52, 473, {kFrameMaker, byte(11, '4')}},            // FrameMaker 4.x
    {52, 236, {kFrameMaker}},                           // FrameMaker, any other version
    {53, 392, {kMif, byte(9, '2')}},                    // FrameMaker Interchange Format 2.0 (MIF)
    {53, 402, {kMif, byte(9, '3')}},                    // FrameMaker Interchange Format 3.0 (MIF)
    // The MM rows take every MM window, so the version in b[8] is read only
    // for any other byte order mark.
    {54, 369, {kQuark, bytes(2, "MM"), range(9, 0x00, 0x3F)}},  // Quark Express Mac 3.x
    {54, 372, {kQuark, bytes(2, "MM"), range(9, 0x40, 0xFF)}},  // Quark Express Mac 4.x
    {54, 370, {kQuark, range(8, 0x00, 0x3F)}},                  // Quark Express Win 3.x
    {54, 373, {kQuark, range(8, 0x40, 0xFF)}},                  // Quark Express Win 4.x
    {55, 474, {bytes(0, "39JP")}},                              // Director 4.x
    {56, 475, {bytes(0, "RIFX")}},                              // Director 5.x, 6.x
    // Seven bytes, not the eight-byte compound-file signature D0 CF 11 E0 A1 B1 1A E1.
    {57, 383, {hex(0, "D0 CF E0 A1 B1 1A E1")}},           // Lotus Approach
    {58, 383, {hex(0, "03 00 00 00"), bytes(4, "APPS")}},  // Lotus Approach
    {59, 332, {bytes(0, "BWksBWdb")}},                     // Beagleworks DB
    {60, 286, {bytes(0, "Farallon Replica")}},             // Farallon Replica
    {61, 434, {hex(0, "97 08")}},                          // Microsoft Schedule Plus
    {62, 350, {bytes(2, "ZDBS\0")}},                       // Greatworks DB
    {63, 364, {hex(1, "00 00 08")}},                       // Paradox; b[0] is not examined
    {64, 435, {hex(16, "68 8F 68 8F 68 8F")}},             // Mac Ragtime
    {65, 374, {hex(0, "00 02 00 01 00")}},                 // TouchBase
    {66, 334, {bytes(0, "BWksBWss")}},                     // Beagleworks SS
    {67, 352, {bytes(2, "ZCAL\0")}},                       // Greatworks SS
    {68, 379, {byte(0, 0xAE), byte(4, 0xAE)}},             // XyWrite
    {69, 122, {hex(0, "FE 34")}},                          // Word Mac 3.0
    {70, 400, {hex(0, "00 00 00 00 00 00 00 00"), hex(8, "04 00 02"), hex(12, "04 00")}},  // WriteNow; not b[11]
    {71, 400, {bytes(0, "WriteNow\0"), hex(9, "02 00"), oneOf(11, {0x00, 0x01})}},         // WriteNow
    {72, 311, {bytes(0, "PSIONWPDATA")}},                                                  // Psion Word Processor
    {73, 432, {signatures::kWpc, byte(8, 0x25), byte(9, 0x0D), hex(10, "01 00")}},         // WordPefect Works Draw 2.0
    {73, 433, {signatures::kWpc, byte(8, 0x25), byte(9, 0x0E), hex(10, "01 00")}},         // WordPefect Works Paint 2.0
    {74, 425, {holds(driver::holdsBracketRun), holds(driver::extensionIsNotText)}},        // Apple Works 2.0, 3.0
};

}  // namespace

std::int16_t applyDriverRules(const Window& b, std::int32_t n, const char* extension) {
  const Context ctx{b, n, extension, Stream{}};  // the driver rules never go back to the file
  return firstMatch(kDriverRules, ctx, "driver rule");
}

}  // namespace qx
