// Whether a file is held: what another opener of it would find.
#pragma once

#include <string>

namespace qxtest {

// Whether someone else could take the file's exclusive lock right now.
bool lockableElsewhere(const std::string& path);

}  // namespace qxtest
