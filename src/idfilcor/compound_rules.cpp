// FindOLEType: the compound document stream rules.
#include "idfilcor/detectors.h"

namespace qx {

std::int16_t FindOLEType(Stream, std::int16_t) { return 0; }

}  // namespace qx
