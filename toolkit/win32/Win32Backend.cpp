// The toolkit on the Win32 API, through its wide calls: the program's code
// page 932 texts read the same whatever the system's ANSI code page.

// The toolkit's headers come first: windows.h defines some of their names
// (WM_USER, NIM_ADD, MessageBox ...) as macros.
#include "Backend.h"
#include "BoxText.h"
#include "FolderClaim.h"
#include "Forms.h"
#include "NativeText.h"
#include "ToolkitTexts.h"
#include "Tray.h"
#include "Win32Icon.h"
#include "Win32System.h"
#include "Win32Text.h"
#include "Win32TitleStrip.h"

// windows.h first: the other Windows headers build on it.
#include <windows.h>

#include <shellapi.h>

#undef MessageBox

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace tk {

static_assert(sizeof(NOTIFYICONDATAA) == NOTIFYICONDATAA_V1_SIZE,
              "the toolkit's record must be the shell's first version");
static_assert(offsetof(NOTIFYICONDATAA, szTip) == offsetof(::NOTIFYICONDATAA, szTip));
static_assert(sizeof(void*) != 4 || kNotifyIconDataV1Size == 88, "88 bytes on 32-bit Windows");

namespace {

constexpr wchar_t kFormClass[] = L"TDorvinForm";
constexpr wchar_t kApplicationClass[] = L"TDorvinApplication";
constexpr int kDropDownRows = 8;  // list rows shown by a dropped-down combo box

HINSTANCE Instance() { return GetModuleHandleA(nullptr); }
HICON ApplicationIcon() { return LoadIconW(Instance(), MAKEINTRESOURCEW(win32::kApplicationIconResource)); }

// The hidden application window owns the forms and, while one of them is
// shown, carries the program's taskbar entry under the application title.
HWND gApplicationWindow = nullptr;

LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ApplicationProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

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
    form.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
    form.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    form.lpszClassName = kFormClass;
    RegisterClassExW(&form);
    WNDCLASSEXW application = form;
    application.lpfnWndProc = ApplicationProc;
    application.lpszClassName = kApplicationClass;
    RegisterClassExW(&application);
}

HWND CreateChild(HWND parent, const wchar_t* windowClass, DWORD style)
{
    return CreateWindowExW(0, windowClass, L"", WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent, nullptr,
                           Instance(), nullptr);
}

}  // namespace

// --- form -----------------------------------------------------------------

struct TForm::Impl {
    explicit Impl(TForm& owner) : Owner(owner)
    {
        RegisterClasses();
        Window = CreateWindowExW(0, kFormClass, L"", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
                                 0, 0, 0, 0, gApplicationWindow, nullptr, Instance(), nullptr);
        Strip = std::make_unique<win32::TTitleStrip>(Window);
        // The window procedure reaches the form only once its strip exists,
        // so that the frame change below is answered by the strip.
        SetWindowLongPtrA(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        Strip->DropFrame();
    }
    ~Impl()
    {
        // From here on the window's messages go to the system alone.
        SetWindowLongPtrA(Window, GWLP_USERDATA, 0);
        Strip.reset();
        DestroyWindow(Window);
    }

    RECT Rect() const
    {
        RECT r{};
        GetWindowRect(Window, &r);
        return r;
    }
    void Place(int left, int top, int width, int height, UINT flags)
    {
        SetWindowPos(Window, nullptr, left, top, width, height, flags | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    void ApplyFont(HWND child) const
    {
        if (Strip->ControlFont() != nullptr) {
            SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(Strip->ControlFont()), TRUE);
        }
    }
    void PlaceInTabOrder(HWND control, int order)
    {
        HWND previous = HWND_TOP;
        for (HWND child : TabOrder.Place(control, order)) {
            SetWindowPos(child, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            previous = child;
        }
    }

    TForm& Owner;
    HWND Window = nullptr;
    std::unique_ptr<win32::TTitleStrip> Strip;
    common::TTabOrder<HWND> TabOrder;
    std::map<HWND, TButton*> Buttons;
    std::map<HWND, TComboBox*> ComboBoxes;
    std::map<UINT_PTR, TTimer*> Timers;
    SIZE SizeBeforeDrag{};  // the outer size as the user's move or resize began
};

namespace {

TForm::Impl* FormOf(HWND window)
{
    return reinterpret_cast<TForm::Impl*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

bool TrayMessage(TForm::Impl& form, UINT message, WPARAM wParam, LPARAM lParam);

// The taskbar entry is there while a form is shown.
void UpdateTaskbarEntry()
{
    const bool anyShown = std::any_of(common::Forms().begin(), common::Forms().end(),
                                      [](TForm* form) { return form->Visible(); });
    if (gApplicationWindow != nullptr) ShowWindow(gApplicationWindow, anyShown ? SW_SHOWNOACTIVATE : SW_HIDE);
}

LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    TForm::Impl* form = FormOf(window);
    if (form == nullptr || form->Strip == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    if (TrayMessage(*form, message, wParam, lParam)) return 0;
    switch (message) {
    case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        // The strip alone is a size the window may take, under any metrics:
        // the system's own minimum tracking size would widen it.
        const TSizeLimits& limits = form->Owner.Constraints();
        const win32::TTitleStrip& strip = *form->Strip;
        const int lowest = strip.ToPixels(std::max(limits.MinHeight, strip::kHeight));
        info->ptMinTrackSize.x = limits.MinWidth > 0 ? strip.ToPixels(limits.MinWidth) : 1;
        info->ptMinTrackSize.y = lowest;
        if (limits.MaxWidth > 0) info->ptMaxTrackSize.x = strip.ToPixels(limits.MaxWidth);
        if (limits.MaxHeight > 0) info->ptMaxTrackSize.y = std::max(lowest, strip.ToPixels(limits.MaxHeight));
        return 0;
    }
    case WM_CLOSE: Application->DispatchEvent(form->Owner, [form] { form->Owner.Close(); }); return 0;
    case WM_COMMAND: {
        const auto button = form->Buttons.find(reinterpret_cast<HWND>(lParam));
        if (HIWORD(wParam) == BN_CLICKED && button != form->Buttons.end()) {
            Application->DispatchEvent(form->Owner, button->second->OnClick);
            return 0;
        }
        const auto box = form->ComboBoxes.find(reinterpret_cast<HWND>(lParam));
        if (HIWORD(wParam) == CBN_EDITCHANGE && box != form->ComboBoxes.end()) {
            box->second->TextEdited();
            return 0;
        }
        break;
    }
    case WM_TIMER: {
        const auto timer = form->Timers.find(wParam);
        if (timer != form->Timers.end()) Application->DispatchEvent(form->Owner, timer->second->OnTimer);
        return 0;
    }
    case WM_ACTIVATE:
        if (const auto first = form->TabOrder.First(); LOWORD(wParam) != WA_INACTIVE && first) {
            SetFocus(*first);
            return 0;
        }
        break;
    case WM_DISPLAYCHANGE: Application->DispatchEvent(form->Owner, form->Owner.OnScreensChanged); break;
    case WM_DPICHANGED: {
        LRESULT result = 0;
        form->Strip->Handle(message, wParam, lParam, result);
        // A new scale, a new size: the place is checked again.
        Application->DispatchEvent(form->Owner, form->Owner.OnScreensChanged);
        return result;
    }
    case WM_ENTERSIZEMOVE: {
        const RECT r = form->Rect();
        form->SizeBeforeDrag = {r.right - r.left, r.bottom - r.top};
        break;
    }
    case WM_EXITSIZEMOVE: {
        const RECT r = form->Rect();
        if (r.right - r.left != form->SizeBeforeDrag.cx || r.bottom - r.top != form->SizeBeforeDrag.cy) {
            Application->DispatchEvent(form->Owner, form->Owner.OnUserResized);
        }
        break;
    }
    case WM_SETTINGCHANGE:
        if (wParam == SPI_SETWORKAREA) Application->DispatchEvent(form->Owner, form->Owner.OnScreensChanged);
        break;
    case WM_POWERBROADCAST:
        if (wParam == PBT_APMRESUMEAUTOMATIC || wParam == PBT_APMRESUMESUSPEND) {
            Application->DispatchEvent(form->Owner, form->Owner.OnClockChanged);
        }
        return TRUE;
    case WM_TIMECHANGE: Application->DispatchEvent(form->Owner, form->Owner.OnClockChanged); return 0;
    case WM_QUERYENDSESSION: return TRUE;  // the program always agrees
    case WM_ENDSESSION:
        if (wParam != 0) {
            Application->RunHandler(form->Owner.OnEndSession);
            Application->Terminate();
        }
        return 0;
    default:
        if (LRESULT result = 0; form->Strip->Handle(message, wParam, lParam, result)) return result;
        if (message >= WM_USER && message < 0x8000) {
            TMessage m;
            m.Msg = message;
            m.WParam = wParam;
            m.LParam = lParam;
            Application->DispatchEvent(form->Owner, [&form, &m] { form->Owner.WndProc(m); });
            return m.Result;
        }
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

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

TForm::TForm() : FImpl(std::make_unique<Impl>(*this)) {}
TForm::~TForm() = default;

int TForm::Left() const { return FImpl->Rect().left; }
int TForm::Top() const { return FImpl->Rect().top; }
// Places and sizes read are the window's physical pixels; sizes set are
// layout lengths, converted at the window's scale.
int TForm::Width() const { return FImpl->Rect().right - FImpl->Rect().left; }
int TForm::Height() const { return FImpl->Rect().bottom - FImpl->Rect().top; }
int TForm::Scaled(int length) const { return FImpl->Strip->ToPixels(length); }
void TForm::SetLeft(int left) { FImpl->Place(left, Top(), 0, 0, SWP_NOSIZE); }
void TForm::SetTop(int top) { FImpl->Place(Left(), top, 0, 0, SWP_NOSIZE); }
void TForm::SetWidth(int width)
{
    FImpl->Place(0, 0, Scaled(Constraints().Width(width)), Height(), SWP_NOMOVE);
}
void TForm::SetHeight(int height)
{
    const int outer = std::max(Constraints().Height(height), strip::kHeight);
    FImpl->Place(0, 0, Width(), Scaled(outer), SWP_NOMOVE);
}
void TForm::ApplyConstraints()
{
    const win32::TTitleStrip& strip = *FImpl->Strip;
    SetWidth(strip.FromPixels(Width()));
    SetHeight(strip.FromPixels(Height()));
}
std::string TForm::Caption() const { return win32::WindowText(FImpl->Window); }
void TForm::SetCaption(const std::string& caption)
{
    win32::SetText(FImpl->Window, caption);
    FImpl->Strip->SetCaption(caption);
}
void TForm::SetFont(const TFontSpec& spec)
{
    // Made at the window's scale, for the strip and the controls alike.
    FImpl->Strip->SetFont(spec.Name, spec.PixelHeight);
    for (HWND child = GetWindow(FImpl->Window, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        FImpl->ApplyFont(child);
    }
}
void TForm::SetStayOnTop(bool onTop)
{
    SetWindowPos(FImpl->Window, onTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}
void TForm::Show()
{
    ShowWindow(FImpl->Window, SW_SHOWNORMAL);
    UpdateTaskbarEntry();
}
void TForm::ShowWithoutActivating()
{
    ShowWindow(FImpl->Window, SW_SHOWNOACTIVATE);
    UpdateTaskbarEntry();
}
void TForm::BringToFront()
{
    ShowWindow(FImpl->Window, SW_SHOWNORMAL);
    SetForegroundWindow(FImpl->Window);
    UpdateTaskbarEntry();
}
void TForm::Hide()
{
    ShowWindow(FImpl->Window, SW_HIDE);
    UpdateTaskbarEntry();
}
bool TForm::Visible() const { return IsWindowVisible(FImpl->Window) != 0; }
std::uintptr_t TForm::Handle() const { return reinterpret_cast<std::uintptr_t>(FImpl->Window); }
void TForm::WndProc(TMessage&) {}

// --- controls -------------------------------------------------------------

struct TLabel::Impl {
    HWND Window;
};
TLabel::TLabel(TForm& owner) : FImpl(std::make_unique<Impl>())
{
    FImpl->Window = CreateChild(owner.GetImpl().Window, L"STATIC", SS_LEFT);
    owner.GetImpl().ApplyFont(FImpl->Window);
}
TLabel::~TLabel() = default;
void TLabel::SetBounds(int l, int t, int w, int h) { win32::PlaceControl(FImpl->Window, l, t, w, h); }
void TLabel::SetCaption(const std::string& caption) { win32::SetText(FImpl->Window, caption); }

struct TButton::Impl {
    TForm::Impl& Form;
    HWND Window;
};
TButton::TButton(TForm& owner)
    : FImpl(std::make_unique<Impl>(
          Impl{owner.GetImpl(), CreateChild(owner.GetImpl().Window, L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP)}))
{
    FImpl->Form.ApplyFont(FImpl->Window);
    FImpl->Form.Buttons[FImpl->Window] = this;
}
TButton::~TButton() { FImpl->Form.Buttons.erase(FImpl->Window); }
void TButton::SetBounds(int l, int t, int w, int h) { win32::PlaceControl(FImpl->Window, l, t, w, h); }
void TButton::SetCaption(const std::string& caption) { win32::SetText(FImpl->Window, caption); }
void TButton::SetTabOrder(int order) { FImpl->Form.PlaceInTabOrder(FImpl->Window, order); }

namespace {

constexpr wchar_t kFieldProcProperty[] = L"TDorvinFieldProc";

// The edit field of a drop-down box has no margins: with the system's,
// which follow the font, a chosen item such as "30分以上" is wider than the
// room between the box's frame and its drop button.
void NoMargins(HWND field) { SendMessageW(field, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0); }

LRESULT CALLBACK FieldProc(HWND field, UINT message, WPARAM wParam, LPARAM lParam)
{
    const auto system = reinterpret_cast<WNDPROC>(GetPropW(field, kFieldProcProperty));
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(field, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(system));
        RemovePropW(field, kFieldProcProperty);
        return CallWindowProcW(system, field, message, wParam, lParam);
    }
    if (message == WM_WINDOWPOSCHANGING) {
        // The box places its field a pixel clear of its frame and of the
        // drop button; the field takes those pixels too.
        auto* place = reinterpret_cast<WINDOWPOS*>(lParam);
        if ((place->flags & (SWP_NOMOVE | SWP_NOSIZE)) == 0) {
            place->x -= 1;
            place->cx += 2;
        }
    }
    const LRESULT result = CallWindowProcW(system, field, message, wParam, lParam);
    if (message == WM_SETFONT) NoMargins(field);  // the font brings the system's margins back
    // The box selects a chosen item whole with the caret at its end, which
    // scrolls a text wider than the field to its end: the same selection
    // with the caret at the start shows its first character. Typing, which
    // moves the caret, scrolls as it always does.
    if (message == EM_SETSEL && wParam == 0 && static_cast<int>(lParam) == -1 &&
        SendMessageW(field, EM_GETFIRSTVISIBLELINE, 0, 0) > 0) {
        CallWindowProcW(system, field, EM_SETSEL, static_cast<WPARAM>(GetWindowTextLengthW(field)), 0);
        CallWindowProcW(system, field, EM_SCROLLCARET, 0, 0);
    }
    return result;
}

void FollowField(HWND box)
{
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    if (GetComboBoxInfo(box, &info) == FALSE || info.hwndItem == nullptr || info.hwndItem == box) return;
    HWND field = info.hwndItem;
    SetPropW(field, kFieldProcProperty, reinterpret_cast<HANDLE>(GetWindowLongPtrW(field, GWLP_WNDPROC)));
    SetWindowLongPtrW(field, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FieldProc));
    NoMargins(field);
}

}  // namespace

struct TComboBox::Impl {
    TForm::Impl& Form;
    HWND Window;
    int ItemHeight = 12;
};
TComboBox::TComboBox(TForm& owner)
    : FImpl(std::make_unique<Impl>(
          Impl{owner.GetImpl(), CreateChild(owner.GetImpl().Window, L"COMBOBOX",
                                            CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP)}))
{
    FollowField(FImpl->Window);
    FImpl->Form.ApplyFont(FImpl->Window);
    FImpl->Form.ComboBoxes[FImpl->Window] = this;
}
TComboBox::~TComboBox() { FImpl->Form.ComboBoxes.erase(FImpl->Window); }
void TComboBox::SetBounds(int l, int t, int w, int h)
{
    // A drop-down combo box's height includes its dropped list.
    win32::PlaceControl(FImpl->Window, l, t, w, h + FImpl->ItemHeight * kDropDownRows);
}
void TComboBox::SetItemHeight(int height)
{
    FImpl->ItemHeight = height;
    SendMessageA(FImpl->Window, CB_SETITEMHEIGHT, 0, height);
}
void TComboBox::SetTabOrder(int order) { FImpl->Form.PlaceInTabOrder(FImpl->Window, order); }
void TComboBox::AddItem(const std::string& item)
{
    SendMessageW(FImpl->Window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(win32::FromCp932(item).c_str()));
}
int TComboBox::ItemCount() const { return static_cast<int>(SendMessageA(FImpl->Window, CB_GETCOUNT, 0, 0)); }
int TComboBox::ItemIndex() const { return static_cast<int>(SendMessageA(FImpl->Window, CB_GETCURSEL, 0, 0)); }
void TComboBox::SetItemIndex(int index)
{
    if (index < 0 || index >= ItemCount()) {
        // Nothing selected; the edit field keeps its text.
        const std::string text = Text();
        SendMessageA(FImpl->Window, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        SetText(text);
        return;
    }
    SendMessageA(FImpl->Window, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}
std::string TComboBox::Text() const { return win32::WindowText(FImpl->Window); }
void TComboBox::SetText(const std::string& text) { win32::SetText(FImpl->Window, text); }

struct TTimer::Impl {
    TForm::Impl& Form;
    UINT_PTR Id;
    UINT Interval = 1000;
    bool Enabled = false;
};
TTimer::TTimer(TForm& owner)
{
    static UINT_PTR nextId = 1;
    FImpl = std::make_unique<Impl>(Impl{owner.GetImpl(), nextId++});
    FImpl->Form.Timers[FImpl->Id] = this;
}
TTimer::~TTimer()
{
    KillTimer(FImpl->Form.Window, FImpl->Id);
    FImpl->Form.Timers.erase(FImpl->Id);
}
void TTimer::SetInterval(int milliseconds)
{
    FImpl->Interval = static_cast<UINT>(milliseconds);
    if (FImpl->Enabled) SetTimer(FImpl->Form.Window, FImpl->Id, FImpl->Interval, nullptr);
}
void TTimer::SetEnabled(bool enabled)
{
    FImpl->Enabled = enabled;
    if (enabled) {
        SetTimer(FImpl->Form.Window, FImpl->Id, FImpl->Interval, nullptr);
    } else {
        KillTimer(FImpl->Form.Window, FImpl->Id);
    }
}
bool TTimer::Enabled() const { return FImpl->Enabled; }

// --- application ----------------------------------------------------------

struct TApplication::Impl {
    bool Terminated = false;
    std::unique_ptr<TFolderClaim> FolderClaim;
};

TApplication::TApplication() : FImpl(std::make_unique<Impl>()) { Application = this; }
TApplication::~TApplication()
{
    FMainForm.reset();
    if (gApplicationWindow != nullptr) DestroyWindow(gApplicationWindow);
    gApplicationWindow = nullptr;
    if (Application == this) Application = nullptr;
}

void TApplication::Initialize()
{
    RegisterClasses();
    const int x = GetSystemMetrics(SM_CXSCREEN) / 2;
    const int y = GetSystemMetrics(SM_CYSCREEN) / 2;
    gApplicationWindow = CreateWindowExW(0, kApplicationClass, win32::FromNative(NativeTitle()).c_str(),
                                         WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, x, y, 0, 0,
                                         nullptr, nullptr, Instance(), nullptr);
}

void TApplication::AdoptMainForm(std::unique_ptr<TForm> form) { FMainForm = std::move(form); }

bool TApplication::ClaimProgramFolder()
{
    const std::string folder = ProgramFolder();
    if (folder.empty()) return true;
    // The folder by what it is: its short name, another drive letter or a
    // link to it name the same one.
    FImpl->FolderClaim = std::make_unique<TFolderClaim>(
        common::FolderClaimName(FolderIdentity(folder)), TFolderClaimLoop{}, [this] {
            if (FMainForm) DispatchEvent(*FMainForm, FMainForm->OnAnotherCopyStarted);
        });
    switch (FImpl->FolderClaim->Outcome()) {
    case TFolderClaim::TOutcome::Held:
    case TFolderClaim::TOutcome::Failed: return true;
    case TFolderClaim::TOutcome::HandedOver: return false;
    case TFolderClaim::TOutcome::Unanswered: MessageBox(common::UnansweredCopyBox(folder)); return false;
    }
    return true;
}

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
    MessageBoxW(nullptr, win32::FromNative(ShownText(text)).c_str(),
                win32::FromNative(Application->NativeTitle()).c_str(),
                MB_OK | icon | MB_TASKMODAL | MB_TOPMOST | MB_SETFOREGROUND);
}

}  // namespace

void TApplication::MessageBox(const TBoxText& text) { ShowBox(text, 0); }
void TApplication::ShowException(const std::exception& error) { ShowBox(BoxTextOf(error), MB_ICONERROR); }

// --- notification area ----------------------------------------------------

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
// for each size for the life of the program.
HICON TrayIconAt(int dpi)
{
    static std::map<int, HICON> loaded;
    const int size = win32::SmallIconSize(dpi);
    HICON& icon = loaded[size];
    if (icon == nullptr) icon = win32::LoadApplicationIcon(size);
    return icon != nullptr ? icon : ApplicationIcon();
}

int WindowDpi(HWND window)
{
    const TForm::Impl* form = FormOf(window);
    return form != nullptr && form->Strip != nullptr ? form->Strip->Dpi() : 96;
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
        if (icon.ApplicationIcon) icon.Record.hIcon = TrayIconAt(WindowDpi(window));
        ShellNotifyIcon(NIM_ADD, &icon.Record);
    }
}

void ApplyDpi(HWND window, int dpi)
{
    for (TShellIcon& icon : ShellIcons()) {
        if (icon.Record.hWnd != window || !icon.ApplicationIcon) continue;
        icon.Record.hIcon = TrayIconAt(dpi);
        ::NOTIFYICONDATAW change = icon.Record;
        change.uFlags = NIF_ICON;
        ShellNotifyIcon(NIM_MODIFY, &change);
    }
}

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

// The notification area's messages to a form: true where handled here. The
// DPI change is seen on its way to the strip.
bool TrayMessage(TForm::Impl& form, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DPICHANGED) {
        ApplyDpi(form.Window, HIWORD(wParam));
        return false;
    }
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

bool Shell_NotifyIconA(std::uint32_t message, const NOTIFYICONDATAA& data)
{
    ::NOTIFYICONDATAW shell{};
    shell.cbSize = NOTIFYICONDATAW_V1_SIZE;
    shell.hWnd = reinterpret_cast<HWND>(data.hWnd);
    shell.uID = data.uID;
    shell.uFlags = data.uFlags;
    shell.uCallbackMessage = data.uCallbackMessage;
    const bool applicationIcon = data.hIcon == ApplicationIconHandle();
    shell.hIcon = applicationIcon ? TrayIconAt(WindowDpi(shell.hWnd)) : reinterpret_cast<HICON>(data.hIcon);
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
std::uintptr_t ApplicationIconHandle() { return reinterpret_cast<std::uintptr_t>(ApplicationIcon()); }

// --- system ---------------------------------------------------------------

TTimeOfDay LocalTimeOfDay()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return {now.wHour, now.wMinute};
}

namespace {

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM list)
{
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoA(monitor, &info)) return TRUE;
    auto& rects = *reinterpret_cast<std::vector<TRect>*>(list);
    const TRect rect{info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom};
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
        rects.push_back({work.left, work.top, work.right, work.bottom});
    }
    return rects;
}

}  // namespace tk
