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

// The newer calls the backend uses, each with what stands in for it where
// the system lacks it.

// The window's DPI; where the system knows no DPI per window (before
// Windows 10 1607), the screen's.
int WindowDpi(HWND window);

// The system metric `index` at `dpi`; before Windows 10 1607, which knows
// the metrics of the system's own DPI alone, that DPI's.
int SystemMetricAtDpi(int index, int dpi);

// The accent the desktop window manager gives window frames (Windows Vista
// and later; on Windows 10 and 11 the caption entries of GetSysColor no
// longer say what captions look like). False where it has none.
bool ColorizationColor(COLORREF& colour);

// The system's shadow around a window without a frame, and on Windows 11
// its small rounded corners; where the desktop window manager lacks either
// the window is drawn as it is.
void UseSystemShadow(HWND window);

}  // namespace tk::win32
