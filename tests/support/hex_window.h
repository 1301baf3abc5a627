// Windows written as short texts, for tables of cases:
//   "0: FF 57 50 43; 8: 01 0A; 242: 'BOBO'"
// Pieces are separated by ';', each a decimal offset, a colon and either
// hexadecimal pairs or text between single quotes (which may hold ';' but
// not a quote).
// A piece may hold both, as in "0: 01 00 00 00 'BOBO'". Every byte not
// named is zero; the count defaults to the highest byte written.
#pragma once

#include <string_view>

#include "support/window_builder.h"

namespace qxtest {

WindowBuilder windowOf(std::string_view pieces);

}  // namespace qxtest
