// The driver rule table in its three stretches, tried in order by
// applyDriverRules (driver_rules.cpp): each answers the first of its rules
// that holds, or 0.
#pragma once

#include <cstdint>

#include "idfilcor/rules.h"

namespace qx::driver {

std::int16_t applyRules1To30(const rules::Context& ctx);
std::int16_t applyRules31To50(const rules::Context& ctx);
std::int16_t applyRules51To74(const rules::Context& ctx);

}  // namespace qx::driver
