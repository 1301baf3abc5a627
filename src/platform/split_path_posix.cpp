// The extension part of a path on POSIX systems (win32.cpp asks the Windows
// runtime), split the way that runtime splits paths: an optional drive prefix (a letter and a colon), then directories
// ended by slash or backslash, then the last component, whose extension runs
// from its last dot to the end.
#include <cstring>

#include "platform/platform.h"

namespace qx::platform {

void splitExtension(const char* path, char (&extension)[kExtensionBuffer]) {
  extension[0] = '\0';
  const char* start = path;
  if (start[0] != '\0' && start[1] == ':') start += 2;
  // Back from the end, the first dot or separator met decides: a dot is the
  // last component's last one; a separator or the start means no dot.
  const char* const end = start + std::strlen(start);
  const char* at = end;  // just past the byte to look at next
  while (at != start && at[-1] != '.' && at[-1] != '/' && at[-1] != '\\') --at;
  if (at == start || at[-1] != '.') return;
  const char* const dot = at - 1;
  std::size_t length = static_cast<std::size_t>(end - dot);
  if (length > kExtensionBuffer - 1) length = kExtensionBuffer - 1;
  std::memcpy(extension, dot, length);
  extension[length] = '\0';
}

}  // namespace qx::platform
