// One identification of bytes held in memory, an archive's member, through
// the module's memory entry.
#pragma once

#include <cstddef>
#include <string>

#include "identify.h"

namespace qxcli {

// name is the member's own name: the module reads its extension (and
// answers a ".URL" name by the name alone), never opens it.
Answer identifyMemory(const std::string& name, const void* data, std::size_t size, bool explain);

// The last component of a member's name, cut to fit the record's path while
// keeping its extension.
std::string recordName(const std::string& memberName);

}  // namespace qxcli
