#pragma once

// Calls the program makes only where it needs them, or that newer Windows
// versions have and older ones or Wine may lack: looked up by name at the
// first use, so that start-up loads no DLL it does not need and the program
// still starts where a call is missing.

#include <windows.h>

namespace tk::win32 {

// The module `name` from the system's own folder, loaded if it is not yet;
// never a copy of the same name beside the program. Null where missing.
HMODULE SystemModule(const wchar_t* name);

// The function `function` of the system module `module`; null where missing.
template <class TCall>
TCall SystemCall(const wchar_t* module, const char* function)
{
    HMODULE handle = SystemModule(module);
    if (handle == nullptr) return nullptr;
    // Through void (*)(): any function pointer type converts from it.
    return reinterpret_cast<TCall>(reinterpret_cast<void (*)()>(GetProcAddress(handle, function)));
}

}  // namespace tk::win32
