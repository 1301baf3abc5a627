// End-to-end helpers: a file's bytes through the module.
#pragma once

#include <cstdint>
#include <string>

#include "support/temp_files.h"

namespace qxtest {

// FindType's answer for a file with these bytes and this name.
std::int16_t findTypeOf(const Bytes& content, const std::string& name = "file");
std::int16_t findTypeOfPath(const std::string& path);

}  // namespace qxtest
