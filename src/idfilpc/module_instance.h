// The module instance handle of the Windows build, kept by DllMain and read
// by the catalogue lookup: the module's only state outliving a call.
#pragma once

#include <windows.h>

namespace qx {

extern HINSTANCE hInst;

}  // namespace qx
