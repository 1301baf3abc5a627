// One identification through the module's C interface, for any path the
// system can open, however long.
#pragma once

#include <cstdint>
#include <string>

#include "directory_handle.h"
#include "idfilcor/explain.h"

namespace qxcli {

struct Answer {
  std::int32_t result = 0;  // Recognize's return value
  std::int32_t formatId = 0;
  std::string name;
  std::string ext;
  qx::Decision decision;  // the deciding rule, when asked for and one was noted
};

// With explain, the rule that decided is caught on this thread around the
// call (the core's hook is thread-local).
Answer identify(const std::string& path, bool explain);
// A file that the walk found in a directory it holds, named by path: never
// reached by walking the path again, however deep it lies.
Answer identifyEntry(const DirectoryHandle& directory, const std::string& path, bool explain);

// Whether the module could read the file (an answer, or none recognised).
bool wasRead(const Answer& answer);

}  // namespace qxcli
