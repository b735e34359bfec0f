// The Win32 backend's controls: labels, buttons and drop-down boxes, the
// system's own, placed at the form's scale.

// The toolkit's headers come with it, before windows.h.
#include "Win32Parts.h"

#include "Win32Text.h"

namespace tk {

namespace {

constexpr int kDropDownRows = 8;  // list rows shown by a dropped-down combo box

HWND CreateChild(HWND parent, const wchar_t* windowClass, DWORD style)
{
    return CreateWindowExW(0, windowClass, L"", WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent, nullptr,
                           win32::Instance(), nullptr);
}

}  // namespace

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

}  // namespace tk
