// The Win32 backend's controls: labels, buttons and drop-down boxes, the
// system's own, placed at the form's scale; and the timers, each the
// system's timer of its form's window (WM_TIMER, in Win32Form.cpp).

// The toolkit's headers come with it, before windows.h.
#include "Win32Parts.h"

#include "Win32Text.h"

#include <functional>
#include <utility>

namespace tk {

namespace {

constexpr int kDropDownRows = 8;  // list rows shown by a dropped-down combo box

// A control's window, made at its first use; where that is its placing, it
// is made in place. The system lays a control out as it is made and again
// at each new size: a drop-down box made at no size and then sized is laid
// out twice, which start-up would pay for.
class TChildWindow {
public:
    TChildWindow(TForm::Impl& form, const wchar_t* windowClass, DWORD style, std::function<void(HWND)> made)
        : FForm(form), FClass(windowClass), FStyle(style), FMade(std::move(made))
    {
    }
    // The window, made at no size if it has not been placed yet.
    [[nodiscard]] HWND Get() const
    {
        if (FWindow == nullptr) Make({});
        return FWindow;
    }
    // The window, or null while it has not been needed.
    [[nodiscard]] HWND IfMade() const { return FWindow; }
    // `bounds` at 96 dpi, under the form's strip.
    void Place(const TRect& bounds)
    {
        if (FWindow == nullptr) {
            Make(FForm.Scale->ControlRect(bounds.Left, bounds.Top, bounds.Width, bounds.Height));
            FForm.Scale->AddControl(FWindow, bounds.Left, bounds.Top, bounds.Width, bounds.Height);
        } else {
            FForm.Scale->PlaceControl(FWindow, bounds.Left, bounds.Top, bounds.Width, bounds.Height);
        }
    }

private:
    void Make(const RECT& at) const
    {
        FWindow = CreateWindowExW(0, FClass, L"", WS_CHILD | WS_VISIBLE | FStyle, at.left, at.top,
                                  at.right - at.left, at.bottom - at.top, FForm.Window, nullptr,
                                  win32::Instance(), nullptr);
        if (FMade) FMade(FWindow);
        FForm.ApplyFont(FWindow);
    }

    TForm::Impl& FForm;
    const wchar_t* FClass;
    DWORD FStyle;
    std::function<void(HWND)> FMade;
    mutable HWND FWindow = nullptr;
};

}  // namespace

struct TLabel::Impl {
    explicit Impl(TForm::Impl& form) : Window(form, L"STATIC", SS_LEFT, nullptr) {}
    TChildWindow Window;
};
TLabel::TLabel(TForm& owner) : FImpl(std::make_unique<Impl>(owner.GetImpl())) {}
TLabel::~TLabel() = default;
void TLabel::SetBounds(int l, int t, int w, int h) { FImpl->Window.Place({l, t, w, h}); }
void TLabel::SetCaption(const std::string& caption) { win32::SetText(FImpl->Window.Get(), caption); }

struct TButton::Impl {
    Impl(TButton& button, TForm::Impl& form)
        : Form(form), Window(form, L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, [&button, &form](HWND made) {
              form.Buttons[made] = &button;
          })
    {
    }
    TForm::Impl& Form;
    TChildWindow Window;
};
TButton::TButton(TForm& owner) : FImpl(std::make_unique<Impl>(*this, owner.GetImpl())) {}
TButton::~TButton() { FImpl->Form.Buttons.erase(FImpl->Window.IfMade()); }
void TButton::SetBounds(int l, int t, int w, int h) { FImpl->Window.Place({l, t, w, h}); }
void TButton::SetCaption(const std::string& caption) { win32::SetText(FImpl->Window.Get(), caption); }
void TButton::SetTabOrder(int order) { FImpl->Form.PlaceInTabOrder(FImpl->Window.Get(), order); }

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
    Impl(TComboBox& box, TForm::Impl& form)
        : Form(form),
          Window(form, L"COMBOBOX", CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP,
                 [&box, &form](HWND made) {
                     FollowField(made);
                     form.ComboBoxes[made] = &box;
                 })
    {
    }
    [[nodiscard]] HWND Box() const { return Window.Get(); }
    TForm::Impl& Form;
    TChildWindow Window;
    int ItemHeight = 12;
};
TComboBox::TComboBox(TForm& owner) : FImpl(std::make_unique<Impl>(*this, owner.GetImpl())) {}
TComboBox::~TComboBox() { FImpl->Form.ComboBoxes.erase(FImpl->Window.IfMade()); }
void TComboBox::SetBounds(int l, int t, int w, int h)
{
    // A drop-down combo box's height includes its dropped list.
    FImpl->Window.Place({l, t, w, h + FImpl->ItemHeight * kDropDownRows});
}
void TComboBox::SetItemHeight(int height)
{
    FImpl->ItemHeight = height;
    SendMessageA(FImpl->Box(), CB_SETITEMHEIGHT, 0, height);
}
void TComboBox::SetTabOrder(int order) { FImpl->Form.PlaceInTabOrder(FImpl->Box(), order); }
void TComboBox::AddItem(const std::string& item)
{
    SendMessageW(FImpl->Box(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(win32::FromCp932(item).c_str()));
}
int TComboBox::ItemCount() const { return static_cast<int>(SendMessageA(FImpl->Box(), CB_GETCOUNT, 0, 0)); }
int TComboBox::ItemIndex() const { return static_cast<int>(SendMessageA(FImpl->Box(), CB_GETCURSEL, 0, 0)); }
void TComboBox::SetItemIndex(int index)
{
    if (index < 0 || index >= ItemCount()) {
        // Nothing selected; the edit field keeps its text.
        const std::string text = Text();
        SendMessageA(FImpl->Box(), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        SetText(text);
        return;
    }
    SendMessageA(FImpl->Box(), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}
std::string TComboBox::Text() const { return win32::WindowText(FImpl->Box()); }
void TComboBox::SetText(const std::string& text) { win32::SetText(FImpl->Box(), text); }

// --- timers ---------------------------------------------------------------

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

}  // namespace tk
