// isPalmPilotFormat: Palm databases by type and creator.
#include "idfilcor/detectors.h"

namespace qx {

std::int16_t isPalmPilotFormat(Window&, std::int16_t, const char*, Stream) { return 0; }

}  // namespace qx
