// The driver rule table in its three stretches, tried in order by
// applyDriverRules (driver_rules.cpp): each answers the first of its rules
// that holds, or 0.
#pragma once

#include <cstdint>
#include <vector>

#include "idfilcor/rules.h"

namespace qx::driver {

std::int16_t applyRules1To30(const rules::Context& ctx);
std::int16_t applyRules31To50(const rules::Context& ctx);
std::int16_t applyRules51To74(const rules::Context& ctx);

// The name the table's decisions go by.
inline constexpr char kCascade[] = "driver rule";

// Each stretch's rows as the decisions they note, for describing every row.
void appendRows1To30(std::vector<Decision>& rows);
void appendRows31To50(std::vector<Decision>& rows);
void appendRows51To74(std::vector<Decision>& rows);

}  // namespace qx::driver
