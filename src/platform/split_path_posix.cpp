// The extension part of a path on POSIX systems (win32.cpp asks the Windows
// runtime), split the way that runtime splits paths: an optional drive prefix (a letter and a colon), then directories
// ended by slash or backslash, then the last component, whose extension runs
// from its last dot to the end.
#include <cstring>

#include "platform/platform.h"

namespace qx::platform {

void splitExtension(const char* path, char (&extension)[kExtensionBuffer]) {
  extension[0] = '\0';
  const char* p = path;
  if (p[0] != '\0' && p[1] == ':') p += 2;
  // One pass finds the last component's last dot and the end.
  const char* dot = nullptr;
  for (; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') {
      dot = nullptr;
    } else if (*p == '.') {
      dot = p;
    }
  }
  if (dot == nullptr) return;
  std::size_t length = static_cast<std::size_t>(p - dot);
  if (length > kExtensionBuffer - 1) length = kExtensionBuffer - 1;
  std::memcpy(extension, dot, length);
  extension[length] = '\0';
}

}  // namespace qx::platform
