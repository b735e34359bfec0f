// The Win32 backend's form: its window, without the native frame, its own
// title strip, its scale, and the window procedure that turns the window's
// messages into the form's events.

// The toolkit's headers come with it, before windows.h.
#include "Win32Parts.h"

#include "Win32System.h"
#include "Win32Text.h"

#include <algorithm>

namespace tk {

namespace win32 {

TForm::Impl* FormOf(HWND window)
{
    return reinterpret_cast<TForm::Impl*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

namespace {

// The taskbar entry is there while a form is shown.
void UpdateTaskbarEntry()
{
    const bool anyShown = std::any_of(common::Forms().begin(), common::Forms().end(),
                                      [](TForm* form) { return form->Visible(); });
    if (HWND owner = ApplicationWindow(); owner != nullptr)
        ShowWindow(owner, anyShown ? SW_SHOWNOACTIVATE : SW_HIDE);
}

}  // namespace

LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        // Before the system first asks for the window's frame: the strip
        // answers it from the start, and no frame has to be taken away.
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        static_cast<TForm::Impl*>(creation->lpCreateParams)->Attach(window);
    }
    TForm::Impl* form = FormOf(window);
    if (form == nullptr || form->Strip == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    if (TrayMessage(*form, message, wParam, lParam)) return 0;
    if (LRESULT result = 0; SystemMessage(*form, message, wParam, lParam, result)) return result;
    switch (message) {
    case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        // The strip alone is a size the window may take, under any metrics:
        // the system's own minimum tracking size would widen it.
        const TSizeLimits& limits = form->Owner.Constraints();
        const TWin32FormScale& scale = *form->Scale;
        const int lowest = scale.ToPixels(strip::LowestHeight(limits.MinHeight));
        info->ptMinTrackSize.x = limits.MinWidth > 0 ? scale.ToPixels(limits.MinWidth) : 1;
        info->ptMinTrackSize.y = lowest;
        if (limits.MaxWidth > 0) info->ptMaxTrackSize.x = scale.ToPixels(limits.MaxWidth);
        if (limits.MaxHeight > 0) info->ptMaxTrackSize.y = std::max(lowest, scale.ToPixels(limits.MaxHeight));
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
    case WM_DPICHANGED:
        // Checked whole before the notification area or the form follows it.
        if (const auto change = form->Scale->CheckDpiChange(wParam, lParam)) {
            TrayDpiChanged(window, change->Dpi);
            form->Scale->FollowDpiChange(*change);
            // A new scale, a new size: the place is checked again.
            Application->DispatchEvent(form->Owner, form->Owner.OnScreensChanged);
        }
        return 0;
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

}  // namespace win32

TForm::Impl::Impl(TForm& owner) : Owner(owner)
{
    win32::RegisterClasses();
    // The window procedure makes the form's parts as the window is made.
    Window =
        CreateWindowExW(0, win32::kFormClass, L"", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 0,
                        0, 0, 0, win32::ApplicationWindow(), nullptr, win32::Instance(), this);
    // Where the window could not be made the form still has its parts, as
    // every call expects them.
    if (Strip == nullptr) Attach(Window);
    win32::UseSystemShadow(Window);
    GetWindowRect(Window, &UnsettledRect);
}

void TForm::Impl::Attach(HWND window)
{
    Window = window;
    Scale = std::make_unique<win32::TWin32FormScale>(window);
    Strip = std::make_unique<win32::TWin32TitleStrip>(window, *Scale);
    Scale->OnRescaled = [this] {
        if (Strip) Strip->Rescaled();
    };
    // The window procedure reaches the form only once its strip exists.
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

TForm::Impl::~Impl()
{
    // From here on the window's messages go to the system alone.
    SetWindowLongPtrA(Window, GWLP_USERDATA, 0);
    Strip.reset();
    Scale.reset();
    DestroyWindow(Window);
}

RECT TForm::Impl::Rect() const
{
    if (!Settled) return UnsettledRect;
    RECT r{};
    GetWindowRect(Window, &r);
    return r;
}

void TForm::Impl::Place(int left, int top, int width, int height, UINT flags)
{
    // A move that changes nothing is left out: start-up sets the same size
    // and place again.
    const RECT r = Rect();
    const bool moves = (flags & SWP_NOMOVE) == 0 && (left != r.left || top != r.top);
    const bool sizes = (flags & SWP_NOSIZE) == 0 && (width != r.right - r.left || height != r.bottom - r.top);
    if (!moves && !sizes) return;
    if (!Settled) {
        if (moves) OffsetRect(&UnsettledRect, left - r.left, top - r.top);
        if (sizes) {
            UnsettledRect.right = UnsettledRect.left + width;
            UnsettledRect.bottom = UnsettledRect.top + height;
        }
        return;
    }
    SetWindowPos(Window, nullptr, left, top, width, height, flags | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::Impl::SetOnTop(bool onTop)
{
    if (!Settled) {
        UnsettledOnTop = onTop;
        return;
    }
    SetWindowPos(Window, onTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TForm::Impl::Settle()
{
    if (Settled) return;
    Settled = true;
    const RECT& r = UnsettledRect;
    const HWND order = !UnsettledOnTop ? nullptr : *UnsettledOnTop ? HWND_TOPMOST : HWND_NOTOPMOST;
    SetWindowPos(Window, order, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOACTIVATE | (order == nullptr ? SWP_NOZORDER : 0));
}

void TForm::Impl::ShowAs(int command)
{
    if (command != SW_HIDE) Settle();
    ShowWindow(Window, command);
    // The window is painted first: its taskbar entry can wait that long.
    if (command != SW_HIDE) UpdateWindow(Window);
    win32::UpdateTaskbarEntry();
}

void TForm::Impl::ApplyFont(HWND child) const
{
    if (Scale->ControlFont() != nullptr) {
        SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(Scale->ControlFont()), TRUE);
    }
}

void TForm::Impl::PlaceInTabOrder(HWND control, int order)
{
    HWND previous = HWND_TOP;
    for (HWND child : TabOrder.Place(control, order)) {
        // A control in its place already is not moved (HWND_TOP is null,
        // as the first control's previous window is).
        if (GetWindow(child, GW_HWNDPREV) != previous)
            SetWindowPos(child, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        previous = child;
    }
}

TForm::TForm() : FImpl(std::make_unique<Impl>(*this)) {}
TForm::~TForm() = default;

int TForm::Left() const { return FImpl->Rect().left; }
int TForm::Top() const { return FImpl->Rect().top; }
// Places and sizes read are the window's physical pixels; sizes set are
// layout lengths, converted at the window's scale.
int TForm::Width() const { return FImpl->Rect().right - FImpl->Rect().left; }
int TForm::Height() const { return FImpl->Rect().bottom - FImpl->Rect().top; }
int TForm::Scaled(int length) const { return FImpl->Scale->ToPixels(length); }
void TForm::SetLeft(int left) { FImpl->Place(left, Top(), 0, 0, SWP_NOSIZE); }
void TForm::SetTop(int top) { FImpl->Place(Left(), top, 0, 0, SWP_NOSIZE); }
void TForm::SetWidth(int width)
{
    FImpl->Place(0, 0, Scaled(Constraints().Width(width)), Height(), SWP_NOMOVE);
}
void TForm::SetHeight(int height)
{
    const int outer = strip::LowestHeight(Constraints().Height(height));
    FImpl->Place(0, 0, Width(), Scaled(outer), SWP_NOMOVE);
}
void TForm::ApplyConstraints()
{
    const win32::TWin32FormScale& scale = *FImpl->Scale;
    SetWidth(scale.FromPixels(Width()));
    SetHeight(scale.FromPixels(Height()));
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
    FImpl->Scale->SetFont(spec.Name, spec.PixelHeight);
    for (HWND child = GetWindow(FImpl->Window, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        FImpl->ApplyFont(child);
    }
}
void TForm::SetStayOnTop(bool onTop) { FImpl->SetOnTop(onTop); }
void TForm::Show() { FImpl->ShowAs(SW_SHOWNORMAL); }
void TForm::ShowWithoutActivating() { FImpl->ShowAs(SW_SHOWNOACTIVATE); }
void TForm::BringToFront()
{
    FImpl->ShowAs(SW_SHOWNORMAL);
    SetForegroundWindow(FImpl->Window);
}
void TForm::Hide() { FImpl->ShowAs(SW_HIDE); }
bool TForm::Visible() const { return IsWindowVisible(FImpl->Window) != 0; }
std::uintptr_t TForm::Handle() const { return reinterpret_cast<std::uintptr_t>(FImpl->Window); }
void TForm::WndProc(TMessage&) {}

}  // namespace tk
