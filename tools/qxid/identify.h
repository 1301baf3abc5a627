// One identification through the module's C interface, for any path the
// system can open, however long.
#pragma once

#include <cstdint>
#include <string>

namespace qxcli {

struct Answer {
  std::int32_t result = 0;  // Recognize's return value
  std::int32_t formatId = 0;
  std::string name;
  std::string ext;
};

Answer identify(const std::string& path);

}  // namespace qxcli
