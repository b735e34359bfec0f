// Files and text on Windows: paths and texts are both in the ANSI code page.

// The toolkit's headers first: windows.h defines some of their names as macros.
#include "Files.h"
#include "Forms.h"
#include "NativeText.h"

#include <windows.h>

#include <string>

namespace tk {

namespace {

std::string SystemMessage(DWORD error)
{
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length > 0 ? std::string(text, length) : "error " + std::to_string(error);
    if (text != nullptr) LocalFree(text);
    while (!message.empty() && (message.back() == '\r' || message.back() == '\n')) message.pop_back();
    return message;
}

[[noreturn]] void Fail(const char* what, const std::string& path, DWORD error)
{
    throw EFileError(std::string(what) + ": " + path + " (" + SystemMessage(error) + ")");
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

}  // namespace

bool FileExists(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string ReadWholeFile(const std::string& path)
{
    // Others may read along, but not write while it is read.
    THandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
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
    const std::string temp = path + ".new";
    {
        THandle file(CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.Get() == INVALID_HANDLE_VALUE) Fail("Cannot create file", temp, GetLastError());
        DWORD wrote = 0;
        const bool written =
            WriteFile(file.Get(), content.data(), static_cast<DWORD>(content.size()), &wrote, nullptr) &&
            wrote == content.size() && FlushFileBuffers(file.Get());
        const DWORD error = GetLastError();
        if (!file.Close() || !written) {
            DeleteFileA(temp.c_str());
            Fail("Cannot write file", temp, error);
        }
    }
    if (!MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        DeleteFileA(temp.c_str());
        Fail("Cannot replace file", path, error);
    }
}

// The program's texts are in the system's ANSI code page, as are paths.
std::string NativeToCp932(std::string_view native) { return std::string(native); }

std::string Cp932ToUtf8(std::string_view cp932)
{
    const int wide = MultiByteToWideChar(932, 0, cp932.data(), static_cast<int>(cp932.size()), nullptr, 0);
    std::wstring utf16(static_cast<std::size_t>(wide), L'\0');
    MultiByteToWideChar(932, 0, cp932.data(), static_cast<int>(cp932.size()), utf16.data(), wide);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), wide, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), wide, utf8.data(), bytes, nullptr, nullptr);
    return utf8;
}

bool IsLeadByte(unsigned char byte) { return IsDBCSLeadByte(byte) != 0; }
bool IsNativeLeadByte(unsigned char byte) { return IsLeadByte(byte); }

}  // namespace tk
