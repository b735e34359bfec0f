// The safe save on Windows, through the calls of Win32FileCalls.h alone.

#include "Win32FileCalls.h"

#include <cstddef>
#include <string>

namespace tk::win32 {

namespace {

// A name beside `file` that no one can have prepared: the file's own name,
// a random part and "~". Asked for anew at every attempt.
std::wstring FreshTemporaryName(const std::wstring& file)
{
    unsigned char random[8] = {};
    FileCalls().Random(random, sizeof random);
    constexpr wchar_t kDigits[] = L"0123456789abcdef";
    std::wstring name = file + L".";
    for (const unsigned char byte : random) {
        name += kDigits[byte >> 4];
        name += kDigits[byte & 0xF];
    }
    return name + L"~";
}

}  // namespace

void SaveThroughTemporary(const std::wstring& file, const std::string& content)
{
    const TFileCalls& calls = FileCalls();
    // A new file of a new name, never one that is there already: whatever
    // lies at a name, a link above all, is left as it is.
    std::wstring temp;
    HANDLE created = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 8 && created == INVALID_HANDLE_VALUE; ++attempt) {
        temp = FreshTemporaryName(file);
        created = calls.CreateFileW(temp.c_str(), GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
        const DWORD error = calls.GetLastError();
        if (created == INVALID_HANDLE_VALUE && error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            throw TSaveFailure{"Cannot create file", error};
        }
    }
    if (created == INVALID_HANDLE_VALUE) throw TSaveFailure{"Cannot create file", ERROR_FILE_EXISTS};

    DWORD wrote = 0;
    const bool whole = calls.WriteFile(created, content.data(), static_cast<DWORD>(content.size()), &wrote) &&
                       wrote == content.size() && calls.FlushFileBuffers(created);
    const DWORD error = whole ? 0 : calls.GetLastError();
    const bool closed = calls.CloseHandle(created) != 0;
    if (!whole || !closed) {
        const DWORD reason = !whole ? error : calls.GetLastError();
        calls.DeleteFileW(temp.c_str());
        throw TSaveFailure{"Cannot write file", reason};
    }
    // Written through: the call returns once the rename is on the disk,
    // which stands in for a flush of the folder, not to be had on Windows
    // without the rights of an administrator.
    if (!calls.MoveFileExW(temp.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD reason = calls.GetLastError();
        calls.DeleteFileW(temp.c_str());
        throw TSaveFailure{"Cannot replace file", reason};
    }
}

}  // namespace tk::win32
