// Starts Windows programs in turn and measures how long each takes until
// one of its top-level windows is visible with a title that begins with a
// given text and is painted, children included; then its peak working set,
// then and once it has had a second to draw itself; then closes it.
// One probe makes every start, so that every start finds Wine's desktop up:
// the desktop stays while a process of it runs.
// Usage: startup-probe.exe RUNS TITLE_PREFIX PROGRAM...
// Each program is started once untimed, so that it finds Wine's libraries
// and fonts cached, then RUNS times in turn with the others. Prints a line
// a start: "<program number> <milliseconds> <peak kB at the paint> <peak kB
// a second later>". A start that fails ends the probe with a message.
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

// Painted: the system has no part of it left to paint.
bool Painted(HWND window) { return window != nullptr && GetUpdateRect(window, nullptr, FALSE) == FALSE; }

BOOL CALLBACK CheckChild(HWND child, LPARAM unpainted)
{
    if (IsWindowVisible(child) && !Painted(child)) {
        *reinterpret_cast<bool*>(unpainted) = true;
        return FALSE;
    }
    return TRUE;
}

bool PaintedWithChildren(HWND window)
{
    bool unpainted = !Painted(window);
    if (!unpainted) EnumChildWindows(window, CheckChild, reinterpret_cast<LPARAM>(&unpainted));
    return !unpainted;
}

BOOL CALLBACK CheckWindow(HWND window, LPARAM search)
{
    auto& wanted = *reinterpret_cast<TSearch*>(search);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != wanted.Process || !IsWindowVisible(window)) return TRUE;
    wchar_t title[256] = {};
    GetWindowTextW(window, title, 256);
    if (std::wcsncmp(title, wanted.Prefix, std::wcslen(wanted.Prefix)) != 0) return TRUE;
    if (!PaintedWithChildren(window)) return TRUE;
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

struct TStart {
    double Milliseconds;
    SIZE_T AtPaint;
    SIZE_T Later;
};

// One start of program: why it failed, or nothing.
std::wstring Start(const wchar_t* program, const wchar_t* prefix, TStart& result)
{
    std::wstring command = L"\"" + std::wstring(program) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    LARGE_INTEGER frequency, begin, shown;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&begin);
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started)) {
        return L"cannot start it (error " + std::to_wstring(GetLastError()) + L")";
    }
    TSearch search{started.dwProcessId, prefix, nullptr};
    const ULONGLONG deadline = GetTickCount64() + 30000;
    std::wstring failure;
    while (search.Found == nullptr) {
        if (WaitForSingleObject(started.hProcess, 0) == WAIT_OBJECT_0) {
            DWORD status = 0;
            GetExitCodeProcess(started.hProcess, &status);
            failure = L"it ended with status " + std::to_wstring(status) + L" before its window was painted";
            break;
        }
        if (GetTickCount64() > deadline) {
            failure = L"no painted window with that title within 30 s";
            TerminateProcess(started.hProcess, 1);
            break;
        }
        Sleep(1);
        EnumWindows(CheckWindow, reinterpret_cast<LPARAM>(&search));
    }
    if (failure.empty()) {
        QueryPerformanceCounter(&shown);
        result.Milliseconds = Milliseconds(begin, shown, frequency);
        result.AtPaint = PeakKilobytes(started.hProcess);
        Sleep(1000);
        result.Later = PeakKilobytes(started.hProcess);
        // Closed as a user closes it, so that it ends the way it always does.
        PostMessageW(search.Found, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(started.hProcess, 10000) != WAIT_OBJECT_0) {
            failure = L"it did not end within 10 s of being closed";
            TerminateProcess(started.hProcess, 1);
        }
    }
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return failure;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const int runs = argc > 3 ? static_cast<int>(std::wcstol(argv[1], nullptr, 10)) : 0;
    if (runs < 1) {
        std::fputs("usage: startup-probe.exe RUNS TITLE_PREFIX PROGRAM...\n", stderr);
        return 2;
    }
    for (int run = 0; run <= runs; ++run) {
        for (int program = 3; program < argc; ++program) {
            TStart start{};
            const std::wstring failure = Start(argv[program], argv[2], start);
            if (!failure.empty()) {
                std::fwprintf(stderr, L"startup-probe: start %d of %ls: %ls\n", run, argv[program],
                              failure.c_str());
                return 1;
            }
            if (run > 0) {
                std::printf("%d %.1f %zu %zu\n", program - 3, start.Milliseconds, start.AtPaint, start.Later);
                std::fflush(stdout);
            }
        }
    }
    return 0;
}
