#include "idfilpc/format_text.h"

#include <cstring>

namespace qx {
namespace {

// The next token of text cut at runs of "$"; cursor moves past it. Reentrant,
// unlike strtok, so that threads may identify at the same time.
bool nextToken(const char*& cursor, const char*& start, std::size_t& length) {
  while (*cursor == '$') ++cursor;
  if (*cursor == '\0') return false;
  start = cursor;
  cursor += std::strcspn(cursor, "$");
  length = static_cast<std::size_t>(cursor - start);
  return true;
}

template <std::size_t N>
void copyField(char (&field)[N], const char* text, std::size_t length) {
  // The whole field cleared first, a size the compiler knows, rather than
  // the part past the token, whose size it does not.
  std::memset(field, 0, N);
  std::memcpy(field, text, length < N ? length : N);
}

}  // namespace

void splitFormatText(const char* text, char (&name)[kFormatNameField], char (&ext)[kFormatExtField]) {
  const char* cursor = text;
  const char* token;
  std::size_t length;
  if (!nextToken(cursor, token, length)) return;
  copyField(name, token, length);
  if (!nextToken(cursor, token, length)) return;
  copyField(ext, token, length);
}

}  // namespace qx
