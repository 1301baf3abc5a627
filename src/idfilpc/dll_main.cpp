// The Windows module's entry routine: keeps the instance handle for the
// catalogue lookup, for every reason, and never refuses a load.
#include "idfilpc/module_instance.h"

namespace qx {

HINSTANCE hInst = nullptr;

}  // namespace qx

// The C++ runtime is linked in statically, so its own pools (the emergency
// exception pool among them) live as long as the module: a host that loads
// and unloads it would keep each copy. They are given back on a FreeLibrary
// (reserved is null), never at process exit, where the system takes them.
namespace __gnu_cxx {
void __freeres() noexcept;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  qx::hInst = instance;
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) __gnu_cxx::__freeres();
  return TRUE;
}
