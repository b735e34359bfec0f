#include "Win32System.h"

#include <string>

namespace tk::win32 {

HMODULE SystemModule(const wchar_t* name)
{
    if (HMODULE loaded = GetModuleHandleW(name); loaded != nullptr) return loaded;
    // A full path: a bare name would also find a planted copy in the
    // program's folder, for a module that is not one of the known DLLs.
    std::wstring path(MAX_PATH, L'\0');
    const UINT length = GetSystemDirectoryW(path.data(), static_cast<UINT>(path.size()));
    if (length == 0 || length >= path.size()) return nullptr;
    path.resize(length);
    path += L'\\';
    path += name;
    return LoadLibraryW(path.c_str());
}

}  // namespace tk::win32
