// Catalogue lookup of the Windows module: its string-table resource, read
// through the instance handle that DllMain kept.
#include "idfilpc/catalogue.h"
#include "idfilpc/module_instance.h"

namespace qx {

int loadFormatText(std::uint32_t id, char* buffer, int size) { return LoadStringA(hInst, id, buffer, size); }

}  // namespace qx
