#pragma once

// The system calls by which the safe save makes, writes, flushes and
// renames its files: the system's own, unless a test puts its recording in
// their place to see their order. The save itself (Win32Save.cpp) holds no
// other call, so that it compiles on Linux too, against a test's fake, and
// is there the very code the Windows program runs.

#include <cstddef>
#include <functional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdint>
// The few Windows types and values the save names, as Windows has them.
using HANDLE = void*;
using DWORD = std::uint32_t;
using BOOL = int;
inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_WRITE_FAULT = 29;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
#endif

namespace tk::win32 {

// Each as the Windows call of the same name, with the arguments the save
// sets; a null security record, template and OVERLAPPED are implied.
struct TFileCalls {
    std::function<HANDLE(const wchar_t* name, DWORD access, DWORD share, DWORD disposition, DWORD attributes)>
        CreateFileW;
    std::function<BOOL(HANDLE file, const void* data, DWORD size, DWORD* wrote)> WriteFile;
    std::function<BOOL(HANDLE file)> FlushFileBuffers;
    std::function<BOOL(HANDLE handle)> CloseHandle;
    std::function<BOOL(const wchar_t* from, const wchar_t* to, DWORD flags)> MoveFileExW;
    std::function<BOOL(const wchar_t* name)> DeleteFileW;
    std::function<DWORD()> GetLastError;
    // The random bytes of a temporary file's name.
    std::function<void(unsigned char* into, std::size_t size)> Random;
};

// The calls in use: on Windows the system's, SystemFileCalls(), from
// Win32Files.cpp; on Linux, where the save is compiled for its tests alone,
// the test program defines FileCalls() with its fake.
TFileCalls& FileCalls();
TFileCalls SystemFileCalls();

// Why a save failed: what it was doing, and the system's error.
struct TSaveFailure {
    const char* What;
    DWORD Error;
};

// Replaces `file` (a full path in the wide form the calls take) so that it
// holds either the old or the new content at every moment: `content` goes
// into a temporary file made afresh beside it, is flushed to disk, and the
// temporary file is renamed over `file`, the rename written through. On a
// failure no temporary file is left and TSaveFailure is thrown.
void SaveThroughTemporary(const std::wstring& file, const std::string& content);

}  // namespace tk::win32
