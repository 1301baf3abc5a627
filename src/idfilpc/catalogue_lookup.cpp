// Catalogue lookup where the module has no string-table resource: a binary
// search of the generated keyed table.
#include <algorithm>
#include <cstring>

#include "idfilpc/catalogue.h"

namespace qx {

const CatalogueEntry* findCatalogueEntry(std::uint32_t id) {
  const auto entries = catalogue();
  const auto found = std::lower_bound(entries.begin(), entries.end(), id,
                                      [](const CatalogueEntry& e, std::uint32_t key) { return e.id < key; });
  if (found == entries.end() || found->id != id) return nullptr;
  return &*found;
}

int loadFormatText(std::uint32_t id, char* buffer, int size) {
  if (size <= 0) return 0;
  buffer[0] = '\0';
  const CatalogueEntry* entry = findCatalogueEntry(id);
  if (entry == nullptr) return 0;
  const std::size_t length = std::min(std::strlen(entry->text), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, entry->text, length);
  buffer[length] = '\0';
  return static_cast<int>(length);
}

}  // namespace qx
