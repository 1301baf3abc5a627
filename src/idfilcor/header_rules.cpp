// isSupportedFormat: the header rule cascade over the first window. The
// first rule of rules 1 to 95 that holds answers; when none does, the HTML
// tag scan has the last word.
#include "idfilcor/header_rules.h"

#include "idfilcor/detectors.h"
#include "idfilcor/html.h"

namespace qx {

std::int16_t isSupportedFormat(const Window& b, std::int16_t count, Stream stream) {
  const rules::Context ctx{b, count, "", stream};
  if (const std::int16_t answer = applyDocumentHeaderRules(ctx)) return answer;
  if (const std::int16_t answer = applySheetDatabasePictureHeaderRules(ctx)) return answer;
  return isHTML(b, count);
}

}  // namespace qx
