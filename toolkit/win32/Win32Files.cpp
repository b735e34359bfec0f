// Files and text on Windows, through the wide calls: native paths are UTF-8,
// the program's texts code page 932; only the timetable's double-byte check
// goes by the system's ANSI code page.

// The toolkit's headers first: windows.h defines some of their names as macros.
#include "Files.h"
#include "Forms.h"
#include "NativeText.h"
#include "Win32FileCalls.h"
#include "Win32System.h"
#include "Win32Text.h"

#include <windows.h>

#include <cstddef>
#include <limits>
#include <optional>
#include <string>

namespace tk {

namespace {

using win32::ExtendedPath;
using win32::ToNative;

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

// A path as the user knows it, without the prefix of the long form.
std::string Shown(std::string path)
{
    if (path.starts_with("\\\\?\\UNC\\")) return "\\\\" + path.substr(8);
    if (path.starts_with("\\\\?\\")) return path.substr(4);
    return path;
}

[[noreturn]] void Fail(const char* what, const std::string& path, DWORD error)
{
    throw EFileError(
        TBoxText(std::string(what) + ": ").AddPath(Shown(path)).Add(" (" + SystemMessage(error) + ")"));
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

// The file a save replaces: where `path` is a link, the file it points to,
// so that the link stays a link; the path itself where there is no file.
// Wine shows a Unix link to a file as the file itself, and finds the link's
// target here all the same.
std::wstring ReplacedFile(const std::wstring& path)
{
    THandle file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.Get() == INVALID_HANDLE_VALUE) return path;
    std::wstring target(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetFinalPathNameByHandleW(file.Get(), target.data(), static_cast<DWORD>(target.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return path;
        const bool fits = length < target.size();
        target.resize(length);
        if (fits) return target;
    }
}

}  // namespace

void HoldFolder(const std::string& folder)
{
    // Opened without sharing its deletion: while the program runs, the
    // folder can be neither removed nor renamed, so no folder made anew at
    // its path can take the program's writes. Kept until the process ends.
    static HANDLE held = INVALID_HANDLE_VALUE;
    if (held != INVALID_HANDLE_VALUE) return;
    held = CreateFileW(ExtendedPath(folder).c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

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

std::optional<std::string> ReadFileWithin(const std::string& path, std::size_t limit)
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
        if (static_cast<ULONGLONG>(size.QuadPart) > limit) return std::nullopt;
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
        if (content.size() > limit) return std::nullopt;
    }
    return content;
}

std::string ReadWholeFile(const std::string& path)
{
    return *ReadFileWithin(path, std::numeric_limits<std::size_t>::max());
}

void ReplaceWholeFile(const std::string& path, const std::string& content)
{
    // Every error names the file the user knows, never the temporary one.
    try {
        win32::SaveThroughTemporary(ReplacedFile(ExtendedPath(path)), content);
    } catch (const win32::TSaveFailure& failure) {
        Fail(failure.What, path, failure.Error);
    }
}

namespace win32 {

TFileCalls SystemFileCalls()
{
    TFileCalls calls;
    calls.CreateFileW = [](const wchar_t* name, DWORD access, DWORD share, DWORD disposition,
                           DWORD attributes) {
        return ::CreateFileW(name, access, share, nullptr, disposition, attributes, nullptr);
    };
    calls.WriteFile = [](HANDLE file, const void* data, DWORD size, DWORD* wrote) {
        return ::WriteFile(file, data, size, wrote, nullptr);
    };
    calls.FlushFileBuffers = [](HANDLE file) { return ::FlushFileBuffers(file); };
    calls.CloseHandle = [](HANDLE handle) { return ::CloseHandle(handle); };
    calls.MoveFileExW = [](const wchar_t* from, const wchar_t* to, DWORD flags) {
        return ::MoveFileExW(from, to, flags);
    };
    calls.DeleteFileW = [](const wchar_t* name) { return ::DeleteFileW(name); };
    calls.GetLastError = [] { return ::GetLastError(); };
    calls.Random = [](unsigned char* into, std::size_t size) {
        // bcrypt is loaded at the first save, not at start-up.
        using GenRandom = LONG(WINAPI*)(void*, unsigned char*, ULONG, ULONG);
        constexpr ULONG kSystemPreferredGenerator = 2;  // BCRYPT_USE_SYSTEM_PREFERRED_RNG
        static const auto genRandom = SystemCall<GenRandom>(L"bcrypt.dll", "BCryptGenRandom");
        if (genRandom == nullptr ||
            genRandom(nullptr, into, static_cast<ULONG>(size), kSystemPreferredGenerator) < 0) {
            // Still made exclusively; only less hard to guess.
            const ULONGLONG mix = GetTickCount64() ^ (static_cast<ULONGLONG>(GetCurrentProcessId()) << 32);
            for (std::size_t i = 0; i < size; ++i)
                into[i] ^= static_cast<unsigned char>(mix >> (8 * (i % 8)));
        }
    };
    return calls;
}

TFileCalls& FileCalls()
{
    static TFileCalls calls = SystemFileCalls();
    return calls;
}

}  // namespace win32

std::string NativeToCp932(std::string_view native) { return win32::ToCp932(win32::FromNative(native)); }

std::string Cp932ToUtf8(std::string_view cp932) { return win32::ToNative(win32::FromCp932(cp932)); }

// The timetable's check: the system's own code page, as the file is written in it.
bool IsLeadByte(unsigned char byte) { return IsDBCSLeadByte(byte) != 0; }
// Native paths are UTF-8, where no separator can hide inside a character.
bool IsNativeLeadByte(unsigned char) { return false; }

}  // namespace tk
