// The WordPerfect document index walk of header rule 5. WordPerfect 6.0/6.1
// (239) and WordPerfect for Windows 9.0 (488) share their header; an index
// entry of type 0x5E with a non-zero value marks 9.0.
#pragma once

#include <cstdint>

#include "idfilcor/detectors.h"

namespace qx {

// Reopens the (closed) stream, reads the index that le16(14) of the window
// points at, and closes the stream again. Answers 239, 488, -1 when the
// reopen fails or -2 when a read delivers nothing; never 0.
std::int16_t walkWordPerfectIndex(const Window& b, Stream stream);

}  // namespace qx
