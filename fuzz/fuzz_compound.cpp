// The compound file reader and the stream rules on a file holding the input:
// isOleDocument, then FindOLEType with both byte-order choices. FindOLEType
// runs whatever the signature test says, since the reader must survive any
// header it is given.
#include <cstdint>

#include "fuzz_support.h"
#include "idfilcor/compound_file.h"
#include "idfilcor/detectors.h"
#include "qxio/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = qxfuzz::writeScratch(data, size, "");
  const qx::Stream stream = qx::fsNew(path.c_str(), 0, 0, 0, 0);
  if (stream == 0) qxfuzz::fail("fsNew failed for the scratch file; size", static_cast<long>(size));

  const std::int16_t signature = qx::isOleDocument(stream);
  if (signature < -1 || signature > 1) qxfuzz::fail("isOleDocument answered", signature);
  if (qx::fsIsOpen(stream)) qxfuzz::fail("isOleDocument left the stream open; answer", signature);

  for (const std::int16_t choice : {std::int16_t{0}, std::int16_t{1}}) {
    const std::int16_t answer = qx::FindOLEType(stream, choice);
    // The scratch file always opens; only an empty one delivers nothing.
    const bool failedRead = answer == -2 && size == 0;
    if ((answer < 0 && !failedRead) || (answer > 0 && !qxfuzz::catalogued(answer))) {
      qxfuzz::fail("FindOLEType answered", answer);
    }
    if (qx::fsIsOpen(stream)) qxfuzz::fail("FindOLEType left the stream open; answer", answer);
  }
  qx::fsDispose(stream);
  return 0;
}
