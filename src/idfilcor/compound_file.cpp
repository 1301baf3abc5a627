// The compound file reader.
#include "idfilcor/detectors.h"

namespace qx {

std::int16_t isOleDocument(Stream) { return 0; }

}  // namespace qx
