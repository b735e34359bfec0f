// Starts a Windows program and measures how long it takes until one of its
// top-level windows is visible with a title that begins with a given text;
// then prints that time and the program's peak working set, then and once
// it has had a second to draw itself, and closes it.
// Usage: startup-probe.exe TITLE_PREFIX PROGRAM
// Prints: "<milliseconds> <peak kB at the title> <peak kB a second later>".
// Run inside Wine, so that Wine's own start-up is not counted.

#include <windows.h>
// After windows.h, whose types it uses.
#include <psapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

struct TSearch {
    DWORD Process;
    const wchar_t* Prefix;
    HWND Found;
};

BOOL CALLBACK CheckWindow(HWND window, LPARAM search)
{
    auto& wanted = *reinterpret_cast<TSearch*>(search);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != wanted.Process || !IsWindowVisible(window)) return TRUE;
    wchar_t title[256] = {};
    GetWindowTextW(window, title, 256);
    if (std::wcsncmp(title, wanted.Prefix, std::wcslen(wanted.Prefix)) != 0) return TRUE;
    wanted.Found = window;
    return FALSE;
}

SIZE_T PeakKilobytes(HANDLE process)
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(process, &counters, sizeof counters)) return 0;
    return counters.PeakWorkingSetSize / 1024;
}

double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to, LARGE_INTEGER frequency)
{
    return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) /
           static_cast<double>(frequency.QuadPart);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3) {
        std::fputs("usage: startup-probe.exe TITLE_PREFIX PROGRAM\n", stderr);
        return 2;
    }
    std::wstring command = L"\"" + std::wstring(argv[2]) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    LARGE_INTEGER frequency, begin, shown;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&begin);
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started)) {
        std::fprintf(stderr, "startup-probe: cannot start the program (error %lu)\n", GetLastError());
        return 1;
    }
    TSearch search{started.dwProcessId, argv[1], nullptr};
    const ULONGLONG deadline = GetTickCount64() + 30000;
    while (search.Found == nullptr) {
        if (GetTickCount64() > deadline || WaitForSingleObject(started.hProcess, 0) == WAIT_OBJECT_0) {
            std::fputs("startup-probe: no window with that title appeared\n", stderr);
            TerminateProcess(started.hProcess, 1);
            return 1;
        }
        Sleep(1);
        EnumWindows(CheckWindow, reinterpret_cast<LPARAM>(&search));
    }
    QueryPerformanceCounter(&shown);
    const SIZE_T atTitle = PeakKilobytes(started.hProcess);
    Sleep(1000);
    const SIZE_T drawn = PeakKilobytes(started.hProcess);
    std::printf("%.1f %zu %zu\n", Milliseconds(begin, shown, frequency), atTitle, drawn);
    // Closed as a user closes it, so that it ends the way it always does.
    PostMessageW(search.Found, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(started.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(started.hProcess, 1);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return 0;
}
