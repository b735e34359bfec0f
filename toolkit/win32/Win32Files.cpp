// Files and text on Windows, through the wide calls: native paths are UTF-8,
// the program's texts code page 932; only the timetable's double-byte check
// goes by the system's ANSI code page.

// The toolkit's headers first: windows.h defines some of their names as macros.
#include "Files.h"
#include "Forms.h"
#include "NativeText.h"
#include "Win32Text.h"

#include <windows.h>

#include <string>

namespace tk {

namespace {

using win32::ExtendedPath;

std::string SystemMessage(DWORD error)
{
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message =
        length > 0 ? win32::ToCp932(std::wstring_view(text, length)) : "error " + std::to_string(error);
    if (text != nullptr) LocalFree(text);
    while (!message.empty() && (message.back() == '\r' || message.back() == '\n')) message.pop_back();
    return message;
}

[[noreturn]] void Fail(const char* what, const std::string& path, DWORD error)
{
    throw EFileError(TBoxText(std::string(what) + ": ").AddPath(path).Add(" (" + SystemMessage(error) + ")"));
}

class THandle {
public:
    explicit THandle(HANDLE handle) : FHandle(handle) {}
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;
    ~THandle()
    {
        if (FHandle != INVALID_HANDLE_VALUE) CloseHandle(FHandle);
    }
    HANDLE Get() const { return FHandle; }
    bool Close()
    {
        const bool closed = CloseHandle(FHandle) != 0;
        FHandle = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE FHandle;
};

// Beside the file, and no longer than it, so that wherever the file itself
// can be written, so can the temporary: "dorvin.ini" gives "dorvin.in~".
std::string TemporaryPath(const std::string& path)
{
    // The last character goes whole, with all its bytes.
    std::size_t last = path.empty() ? 0 : path.size() - 1;
    while (last > 0 && (static_cast<unsigned char>(path[last]) & 0xC0) == 0x80) --last;
    const bool tilde = !path.empty() && path[last] == '~';
    return path.substr(0, last) + (tilde ? "#" : "~");
}

}  // namespace

bool FileExists(const std::string& path)
{
    const DWORD attributes = GetFileAttributesW(ExtendedPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return false;
        Fail("Cannot open file", path, error);
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string ReadWholeFile(const std::string& path)
{
    // Others may read along, but not write while it is read.
    THandle file(CreateFileW(ExtendedPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.Get() == INVALID_HANDLE_VALUE) Fail("Cannot open file", path, GetLastError());
    // Room for the whole file at once: growing by doubling would need up to
    // three times its size for a moment.
    std::string content;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file.Get(), &size) && size.QuadPart > 0) {
        content.reserve(static_cast<std::size_t>(size.QuadPart));
    }
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.Get(), buffer, sizeof buffer, &got, nullptr)) {
            Fail("Cannot read file", path, GetLastError());
        }
        if (got == 0) break;
        content.append(buffer, got);
    }
    return content;
}

void ReplaceWholeFile(const std::string& path, const std::string& content)
{
    const std::string temp = TemporaryPath(path);
    const std::wstring wideTemp = ExtendedPath(temp);
    {
        THandle file(CreateFileW(wideTemp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.Get() == INVALID_HANDLE_VALUE) Fail("Cannot create file", temp, GetLastError());
        DWORD wrote = 0;
        const bool written =
            WriteFile(file.Get(), content.data(), static_cast<DWORD>(content.size()), &wrote, nullptr) &&
            wrote == content.size() && FlushFileBuffers(file.Get());
        const DWORD error = GetLastError();
        if (!file.Close() || !written) {
            DeleteFileW(wideTemp.c_str());
            Fail("Cannot write file", temp, error);
        }
    }
    if (!MoveFileExW(wideTemp.c_str(), ExtendedPath(path).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        DeleteFileW(wideTemp.c_str());
        Fail("Cannot replace file", path, error);
    }
}

std::string NativeToCp932(std::string_view native) { return win32::ToCp932(win32::FromNative(native)); }

std::string Cp932ToUtf8(std::string_view cp932) { return win32::ToNative(win32::FromCp932(cp932)); }

// The timetable's check: the system's own code page, as the file is written in it.
bool IsLeadByte(unsigned char byte) { return IsDBCSLeadByte(byte) != 0; }
// Native paths are UTF-8, where no separator can hide inside a character.
bool IsNativeLeadByte(unsigned char) { return false; }

}  // namespace tk
