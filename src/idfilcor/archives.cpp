// Archive and encoding detectors.
#include "idfilcor/detectors.h"

namespace qx {

std::int16_t isPrimaryComArciv(const Window&) { return 0; }
std::int16_t isBinhexArciv(const Window&, std::int16_t) { return 0; }
std::int16_t isMimeArciv(const Window&, std::int16_t) { return 0; }
std::int16_t isUucodeArciv(const Window&, std::int16_t) { return 0; }
std::int16_t isSecondaryComArciv(const Window&) { return 0; }

}  // namespace qx
