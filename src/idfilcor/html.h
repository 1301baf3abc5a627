// isHTML: the HTML tag scan that ends the header cascade.
#pragma once

#include <cstdint>

#include "idfilcor/detectors.h"

namespace qx {

// 393 (HTML) for a window that starts with '<' and holds one of the tag
// words at one of positions 1 to 254 below count - 4; otherwise 0.
std::int16_t isHTML(const Window& b, std::int16_t count);

}  // namespace qx
