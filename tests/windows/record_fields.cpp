// qxid_record_fields: which bytes of the request record a call may write.
// The record is filled with a pattern, Recognize is called, and every byte
// is checked: formatId holds the answer; infoText loses its first byte only;
// a catalogue answer's name and extension are copied with the rest of each
// field zero-filled; the shortcut answer writes its texts and their
// terminators and nothing more; a failure or a catalogue text without an
// extension empties only the first byte; filePath and fileStream, the
// host's, stay as they were.
//
//   qxid_record_fields FIXTURES
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "module.h"
#include "report.h"

namespace {

using namespace qxtest;

constexpr unsigned char kPattern = 0xA5;

// How a field of text may have been written.
enum class Written {
  firstByte,   // emptied: byte 0 is 0, the rest is the host's
  terminated,  // the text and its zero, the rest is the host's
  zeroFilled,  // the text, then zeros to the end of the field
};

struct Case {
  const char* file;  // in the fixtures; "" for none
  bool useStream;
  std::int32_t result;
  std::int32_t formatId;
  Written name;
  const char* nameText;  // null: any non-empty text (the catalogue's)
  Written ext;
  const char* extText;
};

// Files and answers as the fixture script and the catalogue make them.
constexpr Case kCases[] = {
    {"link.url", false, QXID_RECOGNISED, 393, Written::terminated, "Internet Shortcut", Written::terminated, "URL"},
    {"windows.txt", false, QXID_RECOGNISED, 5, Written::zeroFilled, nullptr, Written::zeroFilled, nullptr},
    {"windows.txt", true, QXID_RECOGNISED, 5, Written::zeroFilled, nullptr, Written::zeroFilled, nullptr},
    {"mac.txt", false, QXID_RECOGNISED, 3, Written::zeroFilled, nullptr, Written::firstByte, ""},
    {"binary.bin", false, QXID_UNRECOGNISED, 0, Written::firstByte, "", Written::firstByte, ""},
    {"missing.doc", false, QXID_OPEN_FAILED, -1, Written::firstByte, "", Written::firstByte, ""},
    {"empty.doc", false, QXID_READ_FAILED, -2, Written::firstByte, "", Written::firstByte, ""},
    {"", false, QXID_NO_STREAM, 0, Written::firstByte, "", Written::firstByte, ""},
};

// The first index in [from, to) whose byte is not `value`, or `to`.
std::size_t firstOther(const char* field, std::size_t from, std::size_t to, unsigned char value) {
  while (from < to && static_cast<unsigned char>(field[from]) == value) ++from;
  return from;
}

template <std::size_t N>
void checkText(const char (&field)[N], Written written, const char* expected, const std::string& label,
               const char* what, Report& report) {
  const std::size_t length = strnlen(field, N);
  if (length == N) {
    report.fail("%s: %s has no terminator", label.c_str(), what);
    return;
  }
  const std::string text(field, length);
  if (expected != nullptr && text != expected) {
    report.fail("%s: %s is \"%s\", expected \"%s\"", label.c_str(), what, text.c_str(), expected);
  } else if (expected == nullptr && text.empty()) {
    report.fail("%s: %s is empty, expected the catalogue's text", label.c_str(), what);
  }
  const unsigned char rest = written == Written::zeroFilled ? 0 : kPattern;
  const std::size_t from = written == Written::firstByte ? 1 : length + 1;
  const std::size_t other = firstOther(field, from, N, rest);
  if (other != N) {
    report.fail("%s: %s byte %u is 0x%02x, expected 0x%02x (%s)", label.c_str(), what, static_cast<unsigned>(other),
                static_cast<unsigned>(static_cast<unsigned char>(field[other])), static_cast<unsigned>(rest),
                written == Written::zeroFilled ? "zero-filled" : "left as the host passed it");
  }
}

void check(const Module& module, const std::string& fixtures, const Case& c, Report& report) {
  const std::string path = *c.file == '\0' ? std::string() : fixtures + "/" + c.file;
  const std::string label = (*c.file == '\0' ? std::string("no file") : std::string(c.file)) +
                            (c.useStream ? " (host stream)" : "");

  QxRequest request;
  std::memset(&request, kPattern, sizeof request);
  QxHandle stream = 0;
  if (c.useStream) {
    stream = buildStream(module.memory(), path.c_str());
    if (stream == 0) {
      report.fail("%s: no stream could be built", label.c_str());
      return;
    }
    std::memset(request.filePath, 0, sizeof request.filePath);
    request.fileStream = stream;
  } else {
    std::memcpy(request.filePath, path.c_str(), path.size() + 1);
    request.fileStream = 0;
  }
  QxRequest sent;
  std::memcpy(&sent, &request, sizeof sent);

  const std::int32_t result = module.recognize(request);
  if (result != c.result || request.formatId != c.formatId) {
    report.fail("%s: answered %d/%d, expected %d/%d", label.c_str(), result, request.formatId, c.result,
                c.formatId);
  }
  checkText(request.formatName, c.name, c.nameText, label, "formatName", report);
  checkText(request.formatExt, c.ext, c.extText, label, "formatExt", report);
  if (request.infoText[0] != '\0') report.fail("%s: infoText's first byte is not emptied", label.c_str());
  const std::size_t other = firstOther(request.infoText, 1, sizeof request.infoText, kPattern);
  if (other != sizeof request.infoText) {
    report.fail("%s: infoText byte %u was written", label.c_str(), static_cast<unsigned>(other));
  }
  if (std::memcmp(request.filePath, sent.filePath, sizeof sent.filePath) != 0 ||
      request.fileStream != sent.fileStream) {
    report.fail("%s: the host's filePath or fileStream was changed", label.c_str());
  }
  if (stream != 0) module.memory().free(stream);
}

}  // namespace

int main(int argc, char** argv) {
  Report report;
  if (argc != 2) {
    report.fail("usage: qxid_record_fields FIXTURES");
    return 2;
  }
  const Module module;
  if (!module.usable()) {
    report.fail("cannot load qxid.dll or it lacks an export (error %lu)", GetLastError());
    return 2;
  }
  for (const Case& c : kCases) check(module, argv[1], c, report);
  return report.finish("%u answers wrote only their own bytes of the record",
                       static_cast<unsigned>(sizeof kCases / sizeof kCases[0]));
}
