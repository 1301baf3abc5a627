// The format catalogue: for each format ID a text, the display name
// optionally followed by "$" and the default extension.
#pragma once

#include <cstdint>
#include <span>

namespace qx {

struct CatalogueEntry {
  std::uint16_t id;
  const char* text;
};

// Every entry, in ID order (generated from resources/formats.tsv).
std::span<const CatalogueEntry> catalogue();

// The text of a format ID copied into buffer (at most size - 1 characters and
// a terminating zero), as the Windows string-table lookup does: the number of
// characters copied, 0 when the ID has no entry.
int loadFormatText(std::uint32_t id, char* buffer, int size);

}  // namespace qx
