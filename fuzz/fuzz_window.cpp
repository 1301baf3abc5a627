// The in-memory cascades on windows built from the input as FindType builds
// them: the first window holds the input's first 1024 bytes with the count
// min(size, 1024), the second its first 8192 bytes with n = min(size, 8192),
// zero past the data. isSupportedFormat and isPalmPilotFormat get a stream of
// a file holding the input. Every detector runs, whatever the others answer.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "idfilcor/detectors.h"
#include "qxio/stream.h"

namespace {

void checkPure(const char* detector, std::int16_t answer) {
  if (answer < 0 || (answer > 0 && !qxfuzz::catalogued(answer))) qxfuzz::fail(detector, answer);
}

// A detector that may go back to the file: -1 and -2 are allowed too, and it
// must close the stream again.
void checkReading(const char* detector, std::int16_t answer, qx::Stream stream) {
  if (answer < -2 || (answer > 0 && !qxfuzz::catalogued(answer))) qxfuzz::fail(detector, answer);
  if (qx::fsIsOpen(stream)) qxfuzz::fail("stream left open by a detector answering", answer);
}

qx::Window windowOf(const std::uint8_t* data, std::size_t size, std::size_t read) {
  qx::Window window{};
  std::memcpy(window.data(), data, std::min(size, read));
  return window;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;  // FindType stops at an empty read
  const char* extension = qxfuzz::extensionFor(data, size);
  const std::string path = qxfuzz::writeScratch(data, size, extension);
  const qx::Stream stream = qx::fsNew(path.c_str(), 0, 0, 0, 0);
  if (stream == 0) qxfuzz::fail("fsNew failed for the scratch file; size", static_cast<long>(size));

  const qx::Window first = windowOf(data, size, qx::kFirstWindowRead);
  const auto count = static_cast<std::int16_t>(std::min<std::size_t>(size, qx::kFirstWindowRead));
  checkPure("isPrimaryComArciv answered", qx::isPrimaryComArciv(first));
  checkReading("isSupportedFormat answered", qx::isSupportedFormat(first, count, stream), stream);
  // The Palm rules may use the window as a read buffer, but only on a path
  // on which they answer non-zero.
  qx::Window palm = first;
  const std::int16_t palmAnswer = qx::isPalmPilotFormat(palm, count, extension, stream);
  checkReading("isPalmPilotFormat answered", palmAnswer, stream);
  if (palmAnswer == 0 && palm != first) qxfuzz::fail("isPalmPilotFormat changed the window and answered", 0);

  const qx::Window second = windowOf(data, size, qx::kSecondWindowRead);
  const auto n = static_cast<std::int16_t>(std::min<std::size_t>(size, qx::kSecondWindowRead));
  checkPure("isBinhexArciv answered", qx::isBinhexArciv(second, n));
  checkPure("isMimeArciv answered", qx::isMimeArciv(second, n));
  checkPure("applyDriverRules answered", qx::applyDriverRules(second, n, extension));
  checkPure("isUucodeArciv answered", qx::isUucodeArciv(second, n));
  checkPure("isSecondaryComArciv answered", qx::isSecondaryComArciv(second));
  checkPure("classifyText answered", qx::classifyText(second, n, extension));

  qx::fsDispose(stream);
  return 0;
}
