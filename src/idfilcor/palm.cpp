// isPalmPilotFormat: Palm databases and applications by the type and creator
// codes of the database header (offsets 60 and 64, big-endian four-character
// codes compared exactly), with the file's extension as the last word.
#include <array>
#include <cstring>

#include "idfilcor/detectors.h"
#include "idfilcor/explain.h"
#include "qxutil/byteorder.h"

namespace qx {
namespace {

constexpr std::size_t kTypeOffset = 60;
constexpr std::size_t kCreatorOffset = 64;
constexpr std::size_t kFirstRecordOffset = 78;  // data offset of the record list's first entry

// The 32-bit big-endian number of a code's four bytes in file order.
consteval std::uint32_t fourCharCode(const char (&code)[5]) {
  return (static_cast<std::uint32_t>(static_cast<std::uint8_t>(code[0])) << 24) |
         (static_cast<std::uint32_t>(static_cast<std::uint8_t>(code[1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<std::uint8_t>(code[2])) << 8) |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(code[3]));
}

struct CreatorTest {
  enum class Kind : std::uint8_t { Listed, NotZero, Any } kind;
  std::array<std::uint32_t, 2> listed{};  // Listed: one or two codes; unused slots never match
  std::uint8_t count = 0;

  bool passes(std::uint32_t creator) const {
    switch (kind) {
      case Kind::Any: return true;
      case Kind::NotZero: return creator != 0;
      case Kind::Listed:
        for (std::uint8_t i = 0; i < count; ++i) {
          if (listed[i] == creator) return true;
        }
        return false;
    }
    return false;
  }
};

consteval CreatorTest creator(const char (&code)[5]) {
  return {CreatorTest::Kind::Listed, {fourCharCode(code), 0}, 1};
}
consteval CreatorTest creator(const char (&first)[5], const char (&second)[5]) {
  return {CreatorTest::Kind::Listed, {fourCharCode(first), fourCharCode(second)}, 2};
}
constexpr CreatorTest kAnyCreatorButZero{CreatorTest::Kind::NotZero};
constexpr CreatorTest kAnyCreator{CreatorTest::Kind::Any};

using FirstRecordTest = std::int16_t (*)(const Window& b, Stream stream);

struct PalmRow {
  const char* typeName;  // the type as text, for the decision note
  std::uint32_t type;
  CreatorTest creators;
  std::int16_t id;
  FirstRecordTest decide = nullptr;  // set: the first record decides instead of id
};

consteval PalmRow row(const char (&type)[5], CreatorTest creators, std::int16_t id) {
  return {type, fourCharCode(type), creators, id};
}
consteval PalmRow row(const char (&type)[5], CreatorTest creators, FirstRecordTest decide) {
  return {type, fourCharCode(type), creators, 0, decide};
}

// A word-processor database whose first record starts 00 04 02 00 and the
// big-endian value 2 is Brenlet 5; anything else, including a record the
// file cannot deliver, is the Palm document. Reads six bytes at be32(78);
// the stream is closed again on return (it stays closed if it would not open).
std::int16_t brenletOrPalmDocument(const Window& b, Stream stream) {
  constexpr std::int16_t kBrenlet = 535;
  constexpr std::int16_t kPalmDocument = 485;
  constexpr std::array<std::uint8_t, 6> kBrenletRecordStart = {0x00, 0x04, 0x02, 0x00, 0x00, 0x02};

  if (fsOpenPerm(stream, 1) < 0) return kPalmDocument;
  // An offset of 2 GiB or more is a negative seek, which fails unnoticed:
  // the bytes then come from the start of the file.
  fsSeek(stream, static_cast<std::int32_t>(maclong(b.data() + kFirstRecordOffset)), 0);
  std::array<std::uint8_t, kBrenletRecordStart.size()> record{};
  const auto delivered = static_cast<std::int16_t>(fsReadN(stream, record.data(), record.size()));
  fsClose(stream);
  const bool brenlet = delivered >= static_cast<std::int16_t>(record.size()) && record == kBrenletRecordStart;
  return brenlet ? kBrenlet : kPalmDocument;
}

constexpr PalmRow kPalmRows[] = {
    row("appl", kAnyCreatorButZero, 482),
    row("APPL", kAnyCreator, 482),
    row("TEXt", creator("REAd"), 479),
    row("DATA", creator("QRVP"), 487),
    row("SPR1", creator("QRVS", "QRVP"), 486),
    row("CLQ1", creator("QRVS", "QRVP"), 496),
    row("RCH1", creator("QRVR", "QRVP"), brenletOrPalmDocument),
    row("SSPR", creator("SSQV", "QRVP"), 601),
    row("QXGR", creator("QRVP"), 536),
    row("MSWD", creator("QRVP"), 604),
    row("MSXL", creator("QRVP"), 605),
    row("MSPP", creator("QRVP"), 606),
    row("JPEG", creator("QRVP"), 607),
    row("DBMP", creator("QRVP"), 608),
};

// Extensions that make an unknown code pair a generic Palm database, in
// exactly these cases.
constexpr const char* kPalmExtensions[] = {"PDB", "pdb", "PRC", "prc"};

}  // namespace

std::int16_t isPalmPilotFormat(Window& b, std::int16_t, const char* extension, Stream stream) {
  const std::uint32_t type = maclong(b.data() + kTypeOffset);
  const std::uint32_t creatorCode = maclong(b.data() + kCreatorOffset);
  for (const PalmRow& palm : kPalmRows) {
    if (palm.type != type || !palm.creators.passes(creatorCode)) continue;
    noteDecision("Palm type and creator", 0, palm.typeName);
    return palm.decide != nullptr ? palm.decide(b, stream) : palm.id;
  }
  for (const char* palmExtension : kPalmExtensions) {
    if (std::strcmp(extension, palmExtension) == 0) {
      noteDecision("Palm extension", 0, palmExtension);
      return 481;
    }
  }
  return 0;
}

}  // namespace qx
