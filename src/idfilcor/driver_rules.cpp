// Driver rules 1 to 74 over the second window, tried after the BinHex and
// MIME detectors and before the uuencode and second archive detectors.
#include "idfilcor/driver_rules.h"

#include "idfilcor/detectors.h"

namespace qx {

std::int16_t applyDriverRules(const Window& b, std::int32_t n, const char* extension) {
  const rules::Context ctx{b, n, extension, Stream{}};  // the driver rules never go back to the file
  if (const std::int16_t answer = driver::applyRules1To30(ctx)) return answer;
  if (const std::int16_t answer = driver::applyRules31To50(ctx)) return answer;
  return driver::applyRules51To74(ctx);
}

}  // namespace qx
