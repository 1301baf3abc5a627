// The header rule cascade in its four stretches, tried in order by
// isSupportedFormat (header_rules.cpp): rules 1 to 39 (word processors and
// other text documents), 40 to 65 (spreadsheets), 66 to 77 (databases) and
// 78 to 95 (pictures and PostScript). Each answers the first of its rules
// that holds, or 0.
#pragma once

#include <cstdint>
#include <vector>

#include "idfilcor/rules.h"

namespace qx::header {

std::int16_t applyRules1To39(const rules::Context& ctx);
std::int16_t applyRules40To65(const rules::Context& ctx);
std::int16_t applyRules66To77(const rules::Context& ctx);
std::int16_t applyRules78To95(const rules::Context& ctx);

// The name the cascade's decisions go by.
inline constexpr char kCascade[] = "header rule";

// Each stretch's rows as the decisions they note, for describing every row.
void appendRows1To39(std::vector<Decision>& rows);
void appendRows40To65(std::vector<Decision>& rows);
void appendRows66To77(std::vector<Decision>& rows);
void appendRows78To95(std::vector<Decision>& rows);

}  // namespace qx::header
