// The Windows module's entry routine: keeps the instance handle for the
// catalogue lookup, for every reason, and never refuses a load.
#include "idfilpc/module_instance.h"

namespace qx {

HINSTANCE hInst = nullptr;

}  // namespace qx

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD /*reason*/, LPVOID /*reserved*/) {
  qx::hInst = instance;
  return TRUE;
}
