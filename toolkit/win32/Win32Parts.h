#pragma once

// What the Win32 backend's files share: the window classes, the hidden
// application window, the form's state, which its controls and timers sit
// in, and the messages the form's window procedure hands on to the
// notification area and to the application.

// The toolkit's headers come first: windows.h defines some of their names
// (WM_USER, NIM_ADD, MessageBox ...) as macros.
#include "Backend.h"
#include "Forms.h"
#include "Win32FormScale.h"
#include "Win32TitleStrip.h"

#include <windows.h>

#undef MessageBox

#include <map>
#include <memory>
#include <optional>

namespace tk {

namespace win32 {

inline constexpr wchar_t kFormClass[] = L"TDorvinForm";

inline HINSTANCE Instance() { return GetModuleHandleA(nullptr); }

// The form's and the application window's classes, registered once.
void RegisterClasses();

// The hidden application window: it owns the forms and, while one of them
// is shown, carries the program's taskbar entry under the application title.
HWND ApplicationWindow();

LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace win32

struct TForm::Impl {
    explicit Impl(TForm& owner);
    ~Impl();

    // Makes the scale and the strip of the form's `window` and hands the
    // window's messages to the form.
    void Attach(HWND window);
    [[nodiscard]] RECT Rect() const;
    void Place(int left, int top, int width, int height, UINT flags);
    void SetOnTop(bool onTop);
    // Gives the window the place, size and stacking kept for it.
    void Settle();
    // Shows the window with `command`; its taskbar entry follows.
    void ShowAs(int command);
    void ApplyFont(HWND child) const;
    void PlaceInTabOrder(HWND control, int order);

    TForm& Owner;
    HWND Window = nullptr;
    std::unique_ptr<win32::TWin32FormScale> Scale;
    std::unique_ptr<win32::TWin32TitleStrip> Strip;
    common::TTabOrder<HWND> TabOrder;
    std::map<HWND, TButton*> Buttons;
    std::map<HWND, TComboBox*> ComboBoxes;
    std::map<UINT_PTR, TTimer*> Timers;
    SIZE SizeBeforeDrag{};  // the outer size as the user's move or resize began
    // Until the window is first shown (or a box is), its place, size and
    // stacking are kept here and given to it in one move: each move of the
    // window costs a round of the system's messages, and start-up places
    // and sizes it several times.
    bool Settled = false;
    RECT UnsettledRect{};
    std::optional<bool> UnsettledOnTop;
};

namespace win32 {

// The form of the window `window`, or null.
TForm::Impl* FormOf(HWND window);

// The notification area's messages to a form (Win32Tray.cpp): true where
// handled there.
bool TrayMessage(TForm::Impl& form, UINT message, WPARAM wParam, LPARAM lParam);
// The window's icons at the notification area's size for a new, checked DPI.
void TrayDpiChanged(HWND window, int dpi);

// The system's news to the program, which reaches it through its form
// (Win32Application.cpp): the clock set, a wake from sleep, new screens or
// work areas, the session's end. True where answered, with `result`.
bool SystemMessage(TForm::Impl& form, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

}  // namespace win32

}  // namespace tk
