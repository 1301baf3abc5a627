// isSupportedFormat: the header rule cascade.
#include "idfilcor/detectors.h"

namespace qx {

std::int16_t isSupportedFormat(const Window&, std::int16_t, Stream) { return 0; }

}  // namespace qx
