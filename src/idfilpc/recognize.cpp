// Recognize: the module's one entry point.
#include <cstddef>
#include <cstring>

#include "idfilcor/detectors.h"
#include "idfilcor/explain.h"
#include "idfilpc/catalogue.h"
#include "idfilpc/format_text.h"
#include "platform/platform.h"
#include "qxid/qxid.h"
#include "qxio/stream.h"
#include "qxutil/ascii.h"

static_assert(sizeof(QxRequest) == 2400);
static_assert(offsetof(QxRequest, formatId) == 0);
static_assert(offsetof(QxRequest, formatName) == 4);
static_assert(offsetof(QxRequest, formatExt) == 68);
static_assert(offsetof(QxRequest, infoText) == 84);
static_assert(offsetof(QxRequest, filePath) == 2132);
static_assert(offsetof(QxRequest, fileStream) == 2396);

namespace {

constexpr std::int16_t kInternetShortcut = 393;
constexpr int kTextBuffer = 4096;

std::int32_t recognize(QxRequest& request) {
  request.formatId = 0;
  request.formatName[0] = '\0';
  request.formatExt[0] = '\0';
  request.infoText[0] = '\0';

  // A path not terminated inside its field is refused: it is never read past
  // the field nor cut into another path.
  const bool pathUsable = std::memchr(request.filePath, '\0', sizeof request.filePath) != nullptr;

  if (pathUsable) {
    char extension[qx::platform::kExtensionBuffer];
    qx::platform::splitExtension(request.filePath, extension);
    if (qx::equalIgnoringAsciiCase(extension, ".URL")) {
      qx::noteDecision("Internet shortcut extension");
      request.formatId = kInternetShortcut;
      std::memcpy(request.formatName, "Internet Shortcut", sizeof "Internet Shortcut");
      std::memcpy(request.formatExt, "URL", sizeof "URL");
      return QXID_RECOGNISED;
    }
  }

  qx::Stream owned = 0;
  if (pathUsable && request.filePath[0] != '\0') owned = qx::fsNew(request.filePath, 0, 0, 0, 0);
  const qx::Stream stream = owned != 0 ? owned : request.fileStream;
  if (stream == 0) return QXID_NO_STREAM;

  {
    const qx::platform::FileReuseScope oneFile;
    request.formatId = qx::FindType(stream);
  }
  if (owned != 0) qx::fsDispose(owned);

  if (request.formatId == -1) return QXID_OPEN_FAILED;
  if (request.formatId == -2) return QXID_READ_FAILED;
  if (request.formatId == 0) return QXID_UNRECOGNISED;

  char text[kTextBuffer];
  if (qx::loadFormatText(static_cast<std::uint32_t>(request.formatId), text, kTextBuffer) == 0) {
    return QXID_RECOGNISED;
  }
  qx::splitFormatText(text, request.formatName, request.formatExt);
  return QXID_RECOGNISED;
}

}  // namespace

extern "C" QXID_API std::int32_t QXID_CALL Recognize(QxRequest* request) {
  if (request == nullptr) return QXID_NO_STREAM;
  try {
    return recognize(*request);
  } catch (...) {
    // Nothing in the module throws; should anything ever, the host still
    // gets an answer rather than an exception across the C boundary.
    return QXID_NO_STREAM;
  }
}
