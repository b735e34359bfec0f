#pragma once

// One copy of the program per folder, on Windows: a named mutex in the
// session's name space holds the folder, and a message-only window of the
// same name takes the requests of later starts. Windows frees both with the
// process.

#include <windows.h>

#include <functional>
#include <string>

namespace tk::win32 {

class TFolderClaim {
public:
    enum class TOutcome {
        Held,        // this process holds the folder
        HandedOver,  // another process holds it and has been told of this start
        Failed,      // neither could be done: run as if alone
    };

    // Claims `name` for this process; where another process holds it, tells
    // that one, which then runs `onRequest`.
    TFolderClaim(const std::string& name, std::function<void()> onRequest);
    ~TFolderClaim();
    TFolderClaim(const TFolderClaim&) = delete;
    TFolderClaim& operator=(const TFolderClaim&) = delete;

    [[nodiscard]] TOutcome Outcome() const { return FOutcome; }

private:
    static LRESULT CALLBACK RequestProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HANDLE FMutex = nullptr;
    HWND FWindow = nullptr;
    std::function<void()> FOnRequest;
    TOutcome FOutcome = TOutcome::Failed;
};

}  // namespace tk::win32
