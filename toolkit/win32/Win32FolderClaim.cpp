#include "Win32FolderClaim.h"

#include <utility>

#include "Win32Text.h"

namespace tk::win32 {

namespace {

constexpr wchar_t kRequestClass[] = L"TDorvinFolderClaim";

// Registered, so that no other program's message shares its number.
UINT RequestMessage()
{
    static const UINT message = RegisterWindowMessageW(L"dorvin.AnotherCopyStarted");
    return message;
}

// The holder makes its window just after the mutex; a copy started at that
// moment waits for it a little.
HWND FindRequestWindow(const std::wstring& name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (HWND window = FindWindowExW(HWND_MESSAGE, nullptr, kRequestClass, name.c_str())) return window;
        Sleep(20);
    }
    return nullptr;
}

}  // namespace

TFolderClaim::TFolderClaim(const std::string& name, std::function<void()> onRequest)
    : FOnRequest(std::move(onRequest))
{
    const std::wstring wide = FromNative(name);
    FMutex = CreateMutexW(nullptr, FALSE, (L"Local\\" + wide).c_str());
    if (FMutex == nullptr) return;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(FMutex);
        FMutex = nullptr;
        HWND holder = FindRequestWindow(wide);
        if (holder == nullptr) return;
        // The user started this copy, so it may hand the foreground on.
        DWORD holderProcess = 0;
        GetWindowThreadProcessId(holder, &holderProcess);
        AllowSetForegroundWindow(holderProcess);
        if (PostMessageW(holder, RequestMessage(), 0, 0)) FOutcome = TOutcome::HandedOver;
        return;
    }
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = RequestProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kRequestClass;
    RegisterClassExW(&windowClass);
    FWindow = CreateWindowExW(0, kRequestClass, wide.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              windowClass.hInstance, nullptr);
    if (FWindow != nullptr) SetWindowLongPtrW(FWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // Without the window later starts cannot reach this copy, but it holds the folder all the same.
    FOutcome = TOutcome::Held;
}

TFolderClaim::~TFolderClaim()
{
    if (FWindow != nullptr) DestroyWindow(FWindow);
    if (FMutex != nullptr) CloseHandle(FMutex);
}

LRESULT CALLBACK TFolderClaim::RequestProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == RequestMessage()) {
        auto* claim = reinterpret_cast<TFolderClaim*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (claim != nullptr && claim->FOnRequest) claim->FOnRequest();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace tk::win32
