// Tells the visible top-level windows of a class what Windows tells every
// window after a sleep or a change of the time, for the Wine cases:
//   clock-probe.exe CLASS resume-automatic|resume-suspend|time-change
// Sent, not posted, so that the window has handled it when this ends.
// Exit status 1 while no such window is shown, 2 on bad arguments.

#include <windows.h>

#include <cwchar>

namespace {

struct TNotice {
    const wchar_t* Name;
    UINT Message;
    WPARAM WParam;
};

constexpr TNotice kNotices[] = {
    {L"resume-automatic", WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC},
    {L"resume-suspend", WM_POWERBROADCAST, PBT_APMRESUMESUSPEND},
    {L"time-change", WM_TIMECHANGE, 0},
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
    if (argc != 3) return 2;
    TSearch search{argv[1], nullptr};
    for (const TNotice& notice : kNotices) {
        if (std::wcscmp(argv[2], notice.Name) == 0) search.Notice = &notice;
    }
    if (search.Notice == nullptr) return 2;
    EnumWindows(Tell, reinterpret_cast<LPARAM>(&search));
    return search.Told > 0 ? 0 : 1;
}
