/*
 * Types by sending messages straight to the combo box's inner edit control, then runs the message
 * loop for a moment so that posted follow-ups are handled before it returns.
 */
#include "ContractInput.h"

// After the toolkit's headers: windows.h defines some of their names.
#include <windows.h>

namespace contract {

void TypeByHand(tk::TForm& form, tk::TComboBox&, const std::string& text)
{
    HWND combo = FindWindowExW(reinterpret_cast<HWND>(form.Handle()), nullptr, L"COMBOBOX", nullptr);
    HWND edit = FindWindowExW(combo, nullptr, L"EDIT", nullptr);
    if (edit == nullptr) return;
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    // The cast keeps bytes from 0x80 up from being sign-extended: 0x8E goes out as 0x8E, not as a
    // huge value.
    for (const char c : text) SendMessageW(edit, WM_CHAR, static_cast<unsigned char>(c), 1);
    DeliverEvents(50);
}

void DeliverEvents(int milliseconds)
{
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(milliseconds);
    while (GetTickCount64() < end) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // The short sleep keeps the wait from using a whole processor.
        Sleep(5);
    }
}

}  // namespace contract
