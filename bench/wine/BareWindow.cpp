// The floors for the Windows program's start-up and memory, built with the
// same compiler, link options, manifest and subsystem as the program: a bare
// Win32 window of the same size and font that draws one line of Japanese
// and, built with DORVIN_FLOOR_CONTROLS, the same window holding the
// program's label, combo box and button, made before it is shown, so that
// Common Controls 6 loads as it does for the program.

#include <windows.h>

#include <initializer_list>

namespace {

constexpr wchar_t kLine[] = L"次8:00(あと15分)";
#ifdef DORVIN_FLOOR_CONTROLS
constexpr bool kControls = true;
#else
constexpr bool kControls = false;
#endif
// Where the program has its controls, below its title strip.
constexpr int kControlsTop = 18;

HFONT gFont = nullptr;

void MakeControls(HWND window, HINSTANCE instance)
{
    auto child = [&](const wchar_t* type, const wchar_t* text, DWORD style, int left, int top, int width,
                     int height) {
        HWND control = CreateWindowExW(0, type, text, WS_CHILD | WS_VISIBLE | style, left, kControlsTop + top,
                                       width, height, window, nullptr, instance, nullptr);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(gFont), FALSE);
        return control;
    };
    child(L"STATIC", L"トレイ", SS_LEFT, 0, 7, 28, 12);
    HWND box = child(L"COMBOBOX", L"", CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP, 30, 4, 73,
                     20 + 12 * 8);
    for (const wchar_t* item : {L"OFF", L"30分以上", L"10分以上", L"５分以上"}) {
        SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    }
    SendMessageW(box, CB_SETITEMHEIGHT, 0, 12);
    SendMessageW(box, CB_SETCURSEL, 0, 0);
    child(L"BUTTON", L"Go!", BS_PUSHBUTTON | WS_TABSTOP, 107, 4, 30, 20);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        HGDIOBJ old = SelectObject(dc, gFont);
        TextOutW(dc, 4, 4, kLine, static_cast<int>(sizeof kLine / sizeof kLine[0] - 1));
        SelectObject(dc, old);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    // The font before the window, as the program has it.
    gFont =
        CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"ＭＳ Ｐゴシック");
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = WindowProc;
    type.hInstance = instance;
    type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    type.lpszClassName = L"TBareWindow";
    RegisterClassExW(&type);
    HWND window =
        CreateWindowExW(WS_EX_TOPMOST, type.lpszClassName, kLine, WS_OVERLAPPEDWINDOW, 202, 171, 150,
                        kControls ? 55 + kControlsTop : 55, nullptr, nullptr, instance, nullptr);
    if (kControls) MakeControls(window, instance);
    ShowWindow(window, show);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (IsDialogMessageW(window, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    DeleteObject(gFont);
    return 0;
}
