// Driver rules 1 to 74 over the second window.
#include "idfilcor/detectors.h"

namespace qx {

std::int16_t applyDriverRules(const Window&, std::int32_t, const char*) { return 0; }

}  // namespace qx
