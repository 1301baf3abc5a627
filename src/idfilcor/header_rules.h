// The two halves of the header rule cascade, tried in order by
// isSupportedFormat: rules 1 to 39 (word processors and other text
// documents), then rules 40 to 95 (spreadsheets, databases, pictures and
// PostScript). Each answers the first rule that holds, or 0.
#pragma once

#include <cstdint>

#include "idfilcor/rules.h"

namespace qx {

std::int16_t applyDocumentHeaderRules(const rules::Context& ctx);
std::int16_t applySheetDatabasePictureHeaderRules(const rules::Context& ctx);

}  // namespace qx
