// Tells the visible top-level windows of a class what Windows tells every
// window after a sleep or a change of the time, for the Wine cases:
//   clock-probe.exe CLASS
// then, one a line on its input, resume-automatic, resume-suspend or
// time-change. Started once and told when the moment comes, so that Wine's
// start of a process does not come between a case's step and the message.
// Each is sent, not posted, so that the window has handled it when the
// answer comes: "told N", N the windows told. Exit status 2 on bad
// arguments.

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

struct TNotice {
    const char* Name;
    UINT Message;
    WPARAM WParam;
};

constexpr TNotice kNotices[] = {
    {"resume-automatic", WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC},
    {"resume-suspend", WM_POWERBROADCAST, PBT_APMRESUMESUSPEND},
    {"time-change", WM_TIMECHANGE, 0},
};

struct TSearch {
    const wchar_t* ClassName;
    const TNotice* Notice;
    int Told = 0;
};

BOOL CALLBACK Tell(HWND window, LPARAM context)
{
    auto& search = *reinterpret_cast<TSearch*>(context);
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    if (IsWindowVisible(window) && std::wcscmp(name, search.ClassName) == 0) {
        DWORD_PTR result = 0;
        SendMessageTimeoutW(window, search.Notice->Message, search.Notice->WParam, 0, SMTO_NORMAL, 5000,
                            &result);
        ++search.Told;
    }
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) return 2;
    char line[64];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        line[std::strcspn(line, "\r\n")] = '\0';
        TSearch search{argv[1], nullptr};
        for (const TNotice& notice : kNotices) {
            if (std::strcmp(line, notice.Name) == 0) search.Notice = &notice;
        }
        if (search.Notice == nullptr) {
            std::printf("unknown %s\n", line);
        } else {
            EnumWindows(Tell, reinterpret_cast<LPARAM>(&search));
            std::printf("told %d\n", search.Told);
        }
        std::fflush(stdout);
    }
    return 0;
}
