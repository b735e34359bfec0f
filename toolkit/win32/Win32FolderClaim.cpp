// The folder claim on Windows: a named mutex in the session's name space
// holds the folder, and a message-only window of the same name takes the
// requests of later starts. Windows frees both with the process.

// The toolkit's headers first: windows.h defines some of their names.
#include "FolderClaim.h"
#include "Win32Text.h"

#include <windows.h>

#include <memory>
#include <utility>

namespace tk {

using win32::ExtendedPath;
using win32::FromNative;
using win32::ToNative;

namespace {

constexpr wchar_t kRequestClass[] = L"TDorvinFolderClaim";

// The holder's answer to a request: any other result, or none in time, is
// no holder of this program's.
constexpr LRESULT kRequestTaken = 0x64727669;  // "drvi"

// A later start waits this long at most for the holder's window, then as
// long again for its answer.
constexpr ULONGLONG kFindMilliseconds = 500;
constexpr UINT kAnswerMilliseconds = 500;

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
    const ULONGLONG deadline = GetTickCount64() + kFindMilliseconds;
    for (;;) {
        if (HWND window = FindWindowExW(HWND_MESSAGE, nullptr, kRequestClass, name.c_str())) return window;
        if (GetTickCount64() >= deadline) return nullptr;
        Sleep(20);
    }
}

void AppendBytes(std::string& to, DWORD value)
{
    for (int shift = 0; shift < 32; shift += 8) to += static_cast<char>((value >> shift) & 0xFF);
}

}  // namespace

struct TFolderClaim::Impl {
    static LRESULT CALLBACK RequestProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static void CALLBACK MakeWindowLater(HWND, UINT, UINT_PTR timer, DWORD);
    void MakeWindow();
    void HandOver(const std::wstring& name);

    // The held claim whose window is still to be made: a copy holds one.
    static inline Impl* WaitingForWindow = nullptr;

    std::wstring Name;
    HANDLE Mutex = nullptr;
    HWND Window = nullptr;
    UINT_PTR WindowTimer = 0;
    std::function<void()> OnRequest;
    TOutcome Outcome = TOutcome::Failed;
};

std::string FolderIdentity(const std::string& folder)
{
    // Opened for its attributes alone, sharing everything: the folder is
    // neither locked nor read.
    HANDLE handle = CreateFileW(ExtendedPath(folder).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION info{};
        const bool known = GetFileInformationByHandle(handle, &info) != FALSE;
        CloseHandle(handle);
        if (known) {
            std::string identity = "volume+index:";
            AppendBytes(identity, info.dwVolumeSerialNumber);
            AppendBytes(identity, info.nFileIndexHigh);
            AppendBytes(identity, info.nFileIndexLow);
            return identity;
        }
    }
    std::wstring key = FromNative(folder);
    CharUpperBuffW(key.data(), static_cast<DWORD>(key.size()));
    return ToNative(key);
}

// The message loop brings the requests to the claim's window, and no wait
// here is longer than about a second: `loop` is not needed.
TFolderClaim::TFolderClaim(const std::string& name, const TFolderClaimLoop& /*loop*/,
                           std::function<void()> onRequest)
    : FImpl(std::make_unique<Impl>())
{
    FImpl->OnRequest = std::move(onRequest);
    const std::wstring wide = FromNative(name);
    FImpl->Mutex = CreateMutexW(nullptr, FALSE, (L"Local\\" + wide).c_str());
    if (FImpl->Mutex == nullptr) return;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(FImpl->Mutex);
        FImpl->Mutex = nullptr;
        FImpl->HandOver(wide);
        return;
    }
    FImpl->Name = wide;
    // The window for later starts' requests is made once this copy's own
    // window is up and painted (a timer's message comes after the paint),
    // not before: a later start waits for it a little, and this copy
    // answers nobody before its message loop runs anyway.
    Impl::WaitingForWindow = FImpl.get();
    FImpl->WindowTimer = SetTimer(nullptr, 0, USER_TIMER_MINIMUM, Impl::MakeWindowLater);
    if (FImpl->WindowTimer == 0) FImpl->MakeWindow();
    // Without the window later starts cannot reach this copy, but it holds the folder all the same.
    FImpl->Outcome = TOutcome::Held;
}

void CALLBACK TFolderClaim::Impl::MakeWindowLater(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    if (WaitingForWindow != nullptr) WaitingForWindow->MakeWindow();
}

void TFolderClaim::Impl::MakeWindow()
{
    if (WaitingForWindow == this) WaitingForWindow = nullptr;
    WindowTimer = 0;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = RequestProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kRequestClass;
    RegisterClassExW(&windowClass);
    Window = CreateWindowExW(0, kRequestClass, Name.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             windowClass.hInstance, nullptr);
    if (Window != nullptr) SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

TFolderClaim::TOutcome TFolderClaim::Outcome() const { return FImpl->Outcome; }

void TFolderClaim::Impl::HandOver(const std::wstring& name)
{
    // From here on another copy holds the folder: whatever fails, this one
    // must not run beside it.
    Outcome = TOutcome::Unanswered;
    HWND holder = FindRequestWindow(name);
    if (holder == nullptr) return;
    // The user started this copy, so it may hand the foreground on.
    DWORD holderProcess = 0;
    GetWindowThreadProcessId(holder, &holderProcess);
    AllowSetForegroundWindow(holderProcess);
    // Sent, not posted, to learn that it was taken; a holder that is hung or
    // stopped is given up on in time.
    DWORD_PTR answer = 0;
    if (SendMessageTimeoutW(holder, RequestMessage(), 0, 0, SMTO_ABORTIFHUNG | SMTO_NORMAL,
                            kAnswerMilliseconds, &answer) != 0 &&
        static_cast<LRESULT>(answer) == kRequestTaken) {
        Outcome = TOutcome::HandedOver;
    }
}

TFolderClaim::~TFolderClaim()
{
    if (Impl::WaitingForWindow == FImpl.get()) Impl::WaitingForWindow = nullptr;
    if (FImpl->WindowTimer != 0) KillTimer(nullptr, FImpl->WindowTimer);
    if (FImpl->Window != nullptr) DestroyWindow(FImpl->Window);
    if (FImpl->Mutex != nullptr) CloseHandle(FImpl->Mutex);
}

LRESULT CALLBACK TFolderClaim::Impl::RequestProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == RequestMessage()) {
        // A request carries nothing: one with values is no later start's.
        if (wParam != 0 || lParam != 0) return 0;
        // The later start goes at once; the window comes forward after.
        if (InSendMessage()) ReplyMessage(kRequestTaken);
        auto* claim = reinterpret_cast<Impl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (claim != nullptr && claim->OnRequest) claim->OnRequest();
        return kRequestTaken;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace tk
