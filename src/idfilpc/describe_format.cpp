// qxDescribeFormat: a catalogue entry's names, for hosts that join an
// answer to other registries' names for the format.
#include "idfilpc/catalogue.h"
#include "qxid/qxid.h"

extern "C" QXID_API std::int32_t QXID_CALL qxDescribeFormat(std::int32_t formatId, QxFormatInfo* info) {
  const qx::CatalogueEntry* entry = formatId > 0 ? qx::findCatalogueEntry(static_cast<std::uint32_t>(formatId)) : nullptr;
  if (info != nullptr) {
    // An unknown ID still leaves valid, empty texts behind.
    *info = entry == nullptr ? QxFormatInfo{"", "", "", ""}
                             : QxFormatInfo{entry->name, entry->extension, entry->mime, entry->puid};
  }
  return entry != nullptr ? 1 : 0;
}
