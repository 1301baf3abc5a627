// The extension part of a path on POSIX systems (win32.cpp asks the Windows
// runtime), split the way that runtime splits paths: an optional drive prefix (a letter and a colon), then directories
// ended by slash or backslash, then the last component, whose extension runs
// from its last dot to the end.
#include <cstring>

#include "platform/platform.h"

namespace qx::platform {

void splitExtension(const char* path, char (&extension)[kExtensionBuffer]) {
  extension[0] = '\0';
  const char* component = path;
  if (component[0] != '\0' && component[1] == ':') component += 2;
  for (const char* p = component; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') component = p + 1;
  }
  const char* dot = std::strrchr(component, '.');
  if (dot == nullptr) return;
  std::size_t length = std::strlen(dot);
  if (length > kExtensionBuffer - 1) length = kExtensionBuffer - 1;
  std::memcpy(extension, dot, length);
  extension[length] = '\0';
}

}  // namespace qx::platform
