// The toolkit on the Win32 API, every text through its wide calls: the
// program's code page 932 texts read the same whatever the system's ANSI
// code page. This file holds the application: the window classes, the
// hidden owner window behind the taskbar entry, the message loop, the boxes,
// the local time and the work areas, the system's news (clock, sleep,
// session) and what the program folder's claim needs of this backend (the
// common code makes the claim; Win32FolderClaim.cpp is the system's side of
// it). The form and its window procedure are in Win32Form.cpp, its scale in
// Win32FormScale.cpp, its title strip in Win32TitleStrip.cpp, the controls
// and the timers in Win32Controls.cpp, the notification area in
// Win32Tray.cpp, files in Win32Files.cpp; Win32Parts.h holds what they share.
//
// What this backend keeps, and what it cannot:
// [x] its own title strip (icon, caption, close box), in the system's accent
//     or high contrast colours, moving and resizing through the system's
//     own hit test, at each monitor's DPI (per-monitor v2, WM_DPICHANGED)
// [x] the system's shadow round the frameless window, and on Windows 11 its
//     small rounded corners, where the desktop window manager has them
// [x] texts in UTF-16 whatever the ANSI code page; paths of any length
// [x] a taskbar entry under the program's title while a form is shown
// [x] notification-area icon at the area's size for the DPI, with the
//     表示/終了 menu on the right button
// [x] the icons added again after TaskbarCreated (a restarted Explorer)
// [x] folder claim / hand-over: one copy per folder and user, the running
//     copy brought forward by the next start
// [x] clock change and resume messages (WM_TIMECHANGE, WM_POWERBROADCAST)
// [x] new screens and work areas (WM_DISPLAYCHANGE, SPI_SETWORKAREA)
// [x] the session's end: agreed to, then the form's end-of-session handler
//     and the end of the program (WM_QUERYENDSESSION, WM_ENDSESSION)
// [x] Tab between the controls, as in a dialog
// [ ] before Windows 10 1607 (no GetDpiForWindow, GetSystemMetricsForDpi):
//     the window starts at the system's DPI, not its monitor's, and the
//     notification-area icon takes the system's small icon size
// [ ] a tip longer than 63 bytes of code page 932: the shell record's
//     first version has no room for more
// [ ] showing the window without taking the keyboard under Wine with a
//     window manager such as openbox: Wine maps it with a user time the
//     window manager focuses (on Windows SW_SHOWNOACTIVATE keeps the keyboard)

// The toolkit's headers first: windows.h defines some of their names.
#include "BoxText.h"
#include "Files.h"
#include "FolderClaim.h"
#include "NativeText.h"
#include "Win32Parts.h"

#include "Win32Icon.h"
#include "Win32Text.h"

#include <string>
#include <vector>

namespace tk {

namespace win32 {

namespace {

constexpr wchar_t kApplicationClass[] = L"TDorvinApplication";

HWND gApplicationWindow = nullptr;

LRESULT CALLBACK ApplicationProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A click on the taskbar entry brings the countdown window forward.
    if (message == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE && Application != nullptr &&
        Application->MainForm() != nullptr && Application->MainForm()->Visible()) {
        SetForegroundWindow(reinterpret_cast<HWND>(Application->MainForm()->Handle()));
        return 0;
    }
    if (message == WM_CLOSE && Application != nullptr && Application->MainForm() != nullptr) {
        TForm& form = *Application->MainForm();
        Application->DispatchEvent(form, [&form] { form.Close(); });
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

HWND ApplicationWindow() { return gApplicationWindow; }

void RegisterClasses()
{
    static bool registered = false;
    if (registered) return;
    registered = true;
    WNDCLASSEXW form{};
    form.cbSize = sizeof form;
    form.lpfnWndProc = FormProc;
    form.hInstance = Instance();
    form.hIcon = ApplicationIcon();
    // Loaded once for both classes: without a small icon each class would
    // copy its own from the resources as it is registered.
    form.hIconSm = LoadApplicationIcon(GetSystemMetrics(SM_CXSMICON));
    form.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
    form.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    form.lpszClassName = kFormClass;
    RegisterClassExW(&form);
    WNDCLASSEXW application = form;
    application.lpfnWndProc = ApplicationProc;
    application.lpszClassName = kApplicationClass;
    RegisterClassExW(&application);
}

bool SystemMessage(TForm::Impl& form, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_DISPLAYCHANGE: Application->DispatchEvent(form.Owner, form.Owner.OnScreensChanged); break;
    case WM_SETTINGCHANGE:
        if (wParam == SPI_SETWORKAREA) Application->DispatchEvent(form.Owner, form.Owner.OnScreensChanged);
        break;
    case WM_POWERBROADCAST:
        if (wParam == PBT_APMRESUMEAUTOMATIC || wParam == PBT_APMRESUMESUSPEND) {
            Application->DispatchEvent(form.Owner, form.Owner.OnClockChanged);
        }
        result = TRUE;
        return true;
    case WM_TIMECHANGE:
        Application->DispatchEvent(form.Owner, form.Owner.OnClockChanged);
        result = 0;
        return true;
    case WM_QUERYENDSESSION: result = TRUE; return true;  // the program always agrees
    case WM_ENDSESSION:
        if (wParam != 0) {
            Application->RunHandler(form.Owner.OnEndSession);
            Application->Terminate();
        }
        result = 0;
        return true;
    default: return false;
    }
    // Heard, then the strip, whose look may follow a setting (the accent,
    // high contrast), then the system's own handling.
    LRESULT ignored = 0;
    form.Strip->Handle(message, wParam, lParam, ignored);
    result = DefWindowProcW(form.Window, message, wParam, lParam);
    return true;
}

}  // namespace win32

// --- application ----------------------------------------------------------

struct TApplication::Impl {
    bool Terminated = false;
};

// The folder held from the claim on. The claim needs nothing of the loop:
// its window takes requests through the message loop, and its waits are
// bounded by themselves.
TFolderClaimSide TApplication::ReadyFolderClaim(const std::string& folder)
{
    HoldFolder(folder);
    return {};
}

TApplication::TApplication() : FImpl(std::make_unique<Impl>()) { Application = this; }
TApplication::~TApplication()
{
    FMainForm.reset();
    if (win32::gApplicationWindow != nullptr) DestroyWindow(win32::gApplicationWindow);
    win32::gApplicationWindow = nullptr;
    if (Application == this) Application = nullptr;
}

void TApplication::Initialize()
{
    win32::RegisterClasses();
    const int x = GetSystemMetrics(SM_CXSCREEN) / 2;
    const int y = GetSystemMetrics(SM_CYSCREEN) / 2;
    win32::gApplicationWindow =
        CreateWindowExW(0, win32::kApplicationClass, win32::FromNative(NativeTitle()).c_str(),
                        WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, x, y, 0, 0, nullptr, nullptr,
                        win32::Instance(), nullptr);
}

void TApplication::AdoptMainForm(std::unique_ptr<TForm> form) { FMainForm = std::move(form); }

void TApplication::ProcessPendingEvents()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) && message.message != WM_QUIT) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void TApplication::RunMessageLoop()
{
    MSG message;
    const HWND dialog = FMainForm ? reinterpret_cast<HWND>(FMainForm->Handle()) : nullptr;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // Tab moves between the controls, as in a dialog.
        if (dialog != nullptr && IsDialogMessageW(dialog, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void TApplication::Terminate()
{
    if (!FImpl->Terminated) PostQuitMessage(0);
    FImpl->Terminated = true;
}
bool TApplication::Terminated() const { return FImpl->Terminated; }

std::string TApplication::ExeName() const
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        // 0 when it fails: the path stays empty.
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            return win32::ToNative(path);
        }
        path.resize(path.size() * 2);
    }
}

namespace {

void ShowBox(const TBoxText& text, UINT icon)
{
    if (Application->Terminated()) return;  // goes by itself after an end request
    // A box before the first show: the forms take their places first. Under
    // Wine with a window manager, a window placed just before it was first
    // mapped, after a box had closed, was then seen moved to the corner.
    for (TForm* form : common::Forms()) form->GetImpl().Settle();
    MessageBoxW(nullptr, win32::FromNative(ShownText(text)).c_str(),
                win32::FromNative(Application->NativeTitle()).c_str(),
                MB_OK | icon | MB_TASKMODAL | MB_TOPMOST | MB_SETFOREGROUND);
}

}  // namespace

void TApplication::MessageBox(const TBoxText& text) { ShowBox(text, 0); }
void TApplication::ShowException(const std::exception& error) { ShowBox(BoxTextOf(error), MB_ICONERROR); }

// --- clock and screens ----------------------------------------------------

TLocalTime LocalTime()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return {now.wHour, now.wMinute, now.wYear, now.wMonth, now.wDay};
}

namespace {

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM list)
{
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoA(monitor, &info)) return TRUE;
    auto& rects = *reinterpret_cast<std::vector<TRect>*>(list);
    const RECT& work = info.rcWork;
    const TRect rect{work.left, work.top, work.right - work.left, work.bottom - work.top};
    if ((info.dwFlags & MONITORINFOF_PRIMARY) != 0) {
        rects.insert(rects.begin(), rect);
    } else {
        rects.push_back(rect);
    }
    return TRUE;
}

}  // namespace

std::vector<TRect> ScreenWorkAreas()
{
    std::vector<TRect> rects;
    EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&rects));
    if (rects.empty()) {
        RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        rects.push_back({work.left, work.top, work.right - work.left, work.bottom - work.top});
    }
    return rects;
}

}  // namespace tk
