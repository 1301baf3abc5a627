// isSupportedFormat: the header rule cascade over the first window. The
// first rule of rules 1 to 95 that holds answers; when none does, the HTML
// tag scan has the last word.
#include "idfilcor/header_rules.h"

#include "idfilcor/detectors.h"
#include "idfilcor/html.h"

namespace qx {

std::int16_t isSupportedFormat(const Window& b, std::int16_t count, Stream stream) {
  const rules::Context ctx{b, count, "", stream};
  for (const auto stretch :
       {header::applyRules1To39, header::applyRules40To65, header::applyRules66To77, header::applyRules78To95}) {
    if (const std::int16_t answer = stretch(ctx)) return answer;
  }
  return isHTML(b, count);
}

}  // namespace qx
