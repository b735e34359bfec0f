// The Win32 backend's notification area: the shell's icons, at the
// notification area's size for the form's DPI, the icon's menu, and the
// icons added again once a restarted shell announces itself.

// The toolkit's headers first: windows.h defines some of their names.
#include "ToolkitTexts.h"
#include "Tray.h"
#include "Win32Parts.h"

#include "Win32Icon.h"
#include "Win32System.h"
#include "Win32Text.h"

#include <shellapi.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <vector>

namespace tk {

static_assert(sizeof(NOTIFYICONDATAA) == NOTIFYICONDATAA_V1_SIZE,
              "the toolkit's record must be the shell's first version");
static_assert(offsetof(NOTIFYICONDATAA, szTip) == offsetof(::NOTIFYICONDATAA, szTip));
static_assert(sizeof(void*) != 4 || kNotifyIconDataV1Size == 88, "88 bytes on 32-bit Windows");

namespace {

// shell32 serves the notification area alone: it is loaded at the first
// call, not at start-up, where it and the DLLs it brings cost time and memory.
BOOL ShellNotifyIcon(DWORD message, NOTIFYICONDATAW* data)
{
    using NotifyIcon = BOOL(WINAPI*)(DWORD, NOTIFYICONDATAW*);
    static const auto notifyIcon = win32::SystemCall<NotifyIcon>(L"shell32.dll", "Shell_NotifyIconW");
    return notifyIcon != nullptr && notifyIcon(message, data);
}

// Every icon this program has in the notification area, as last sent: the
// shell forgets them all when it restarts, and each is added again as it
// was. Where the record carries the application's icon, the shell is given
// that icon at the notification area's size for the window's DPI instead.
struct TShellIcon {
    ::NOTIFYICONDATAW Record;
    bool ApplicationIcon;
};

std::vector<TShellIcon>& ShellIcons()
{
    static std::vector<TShellIcon> icons;
    return icons;
}

TShellIcon* ShellIconOf(HWND window, UINT id)
{
    auto& icons = ShellIcons();
    const auto found = std::find_if(icons.begin(), icons.end(), [&](const TShellIcon& icon) {
        return icon.Record.hWnd == window && icon.Record.uID == id;
    });
    return found != icons.end() ? &*found : nullptr;
}

// The application's icon at the notification area's size for `dpi`, one
// for each size for the life of the program: only at the sizes of the DPIs
// the system gives, however the DPI came.
HICON TrayIconAt(int dpi)
{
    static std::map<int, HICON> loaded;
    const int size = win32::SmallIconSize(std::clamp(dpi, win32::kLowestDpi, win32::kHighestDpi));
    HICON& icon = loaded[size];
    if (icon == nullptr) icon = win32::LoadApplicationIcon(size);
    return icon != nullptr ? icon : win32::ApplicationIcon();
}

int FormDpi(HWND window)
{
    const TForm::Impl* form = win32::FormOf(window);
    return form != nullptr && form->Scale != nullptr ? form->Scale->Dpi() : 96;
}

// Sent to every top-level window when the shell's notification area is
// (re)created, after Explorer starts again.
UINT TaskbarCreatedMessage()
{
    static const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
    return message;
}

void AddAgain(HWND window)
{
    for (TShellIcon& icon : ShellIcons()) {
        if (icon.Record.hWnd != window) continue;
        if (icon.ApplicationIcon) icon.Record.hIcon = TrayIconAt(FormDpi(window));
        ShellNotifyIcon(NIM_ADD, &icon.Record);
    }
}

}  // namespace

namespace win32 {

void TrayDpiChanged(HWND window, int dpi)
{
    for (TShellIcon& icon : ShellIcons()) {
        if (icon.Record.hWnd != window || !icon.ApplicationIcon) continue;
        icon.Record.hIcon = TrayIconAt(dpi);
        ::NOTIFYICONDATAW change = icon.Record;
        change.uFlags = NIF_ICON;
        ShellNotifyIcon(NIM_MODIFY, &change);
    }
}

}  // namespace win32

namespace {

enum : UINT { kMenuShow = 1, kMenuQuit = 2 };

// A mouse message on the icon, as the window's callback message.
void DeliverMouseMessage(TForm::Impl& form, UINT callbackMessage, UINT id, std::intptr_t mouse)
{
    TMessage m;
    m.Msg = callbackMessage;
    m.WParam = id;
    m.LParam = mouse;
    Application->DispatchEvent(form.Owner, [&form, &m] { form.Owner.WndProc(m); });
}

// The icon's menu on the right button, from the toolkit's texts that every
// backend shows: 「表示」 does what the double click does, 「終了」 closes
// the window as its close box does, so that the settings are saved.
void ShowTrayMenu(TForm::Impl& form, UINT id, UINT callbackMessage)
{
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return;
    AppendMenuW(menu, MF_STRING, kMenuShow, win32::FromCp932(toolkit_texts::kTrayMenuShow).c_str());
    AppendMenuW(menu, MF_STRING, kMenuQuit, win32::FromCp932(toolkit_texts::kTrayMenuQuit).c_str());
    SetMenuDefaultItem(menu, kMenuShow, FALSE);
    POINT pointer{};
    GetCursorPos(&pointer);
    // A popup menu closes on a click elsewhere only while its owner is the
    // foreground window; the empty message after it lets the next one open
    // at the first right click.
    SetForegroundWindow(form.Window);
    // With TPM_RETURNCMD the menu answers the chosen command, 0 for none.
    const BOOL chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, pointer.x,
                                       pointer.y, 0, form.Window, nullptr);
    PostMessageW(form.Window, WM_NULL, 0, 0);
    DestroyMenu(menu);
    if (chosen == kMenuShow) {
        DeliverMouseMessage(form, callbackMessage, id, WM_LBUTTONDBLCLK);
    } else if (chosen == kMenuQuit) {
        Application->DispatchEvent(form.Owner, [&form] { form.Owner.Close(); });
    }
}

// Keeps the record as the shell now has it, whether the shell took it or not:
// a shell that was not there yet gets it once it announces itself.
void Remember(std::uint32_t message, const ::NOTIFYICONDATAW& sent, bool applicationIcon)
{
    TShellIcon* known = ShellIconOf(sent.hWnd, sent.uID);
    if (message == NIM_DELETE) {
        std::erase_if(ShellIcons(), [&](const TShellIcon& icon) { return &icon == known; });
        return;
    }
    if (message == NIM_ADD && known == nullptr) {
        ShellIcons().push_back({sent, applicationIcon});
        return;
    }
    if (known == nullptr) return;
    ::NOTIFYICONDATAW& kept = known->Record;
    if ((sent.uFlags & NIF_MESSAGE) != 0) kept.uCallbackMessage = sent.uCallbackMessage;
    if ((sent.uFlags & NIF_ICON) != 0) {
        kept.hIcon = sent.hIcon;
        known->ApplicationIcon = applicationIcon;
    }
    if ((sent.uFlags & NIF_TIP) != 0) std::copy(std::begin(sent.szTip), std::end(sent.szTip), kept.szTip);
    kept.uFlags |= sent.uFlags;
}

}  // namespace

namespace win32 {

bool TrayMessage(TForm::Impl& form, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == TaskbarCreatedMessage() && message != 0) {
        AddAgain(form.Window);
        return true;
    }
    if (message < WM_USER || message >= 0x8000 || LOWORD(lParam) != WM_RBUTTONUP) return false;
    const TShellIcon* icon = ShellIconOf(form.Window, static_cast<UINT>(wParam));
    if (icon == nullptr || (icon->Record.uFlags & NIF_MESSAGE) == 0 ||
        icon->Record.uCallbackMessage != message) {
        return false;
    }
    // The window has the message as from any tray; then the menu, whose
    // own message loop may change the list of icons.
    const UINT id = icon->Record.uID;
    DeliverMouseMessage(form, message, id, WM_RBUTTONUP);
    if (ShellIconOf(form.Window, id) != nullptr) ShowTrayMenu(form, id, message);
    return true;
}

}  // namespace win32

bool Shell_NotifyIconA(std::uint32_t message, const NOTIFYICONDATAA& data)
{
    ::NOTIFYICONDATAW shell{};
    shell.cbSize = NOTIFYICONDATAW_V1_SIZE;
    shell.hWnd = reinterpret_cast<HWND>(data.hWnd);
    shell.uID = data.uID;
    shell.uFlags = data.uFlags;
    shell.uCallbackMessage = data.uCallbackMessage;
    const bool applicationIcon = data.hIcon == ApplicationIconHandle();
    shell.hIcon = applicationIcon ? TrayIconAt(FormDpi(shell.hWnd)) : reinterpret_cast<HICON>(data.hIcon);
    // At most 63 bytes of code page 932 make at most 63 UTF-16 units: within
    // the 64 of the shell record's first version.
    char tip[sizeof data.szTip];
    CopyTipField(tip, data);
    win32::CopyText(shell.szTip, win32::FromCp932(tip));
    const bool done = ShellNotifyIcon(message, &shell) != FALSE;
    Remember(message, shell, applicationIcon);
    return done;
}

bool NotificationAreaAvailable() { return FindWindowA("Shell_TrayWnd", nullptr) != nullptr; }
std::uintptr_t ApplicationIconHandle() { return reinterpret_cast<std::uintptr_t>(win32::ApplicationIcon()); }

}  // namespace tk
