#pragma once

// One copy of the program per folder, on Windows: a named mutex in the
// session's name space holds the folder, and a message-only window of the
// same name takes the requests of later starts. Windows frees both with the
// process.

#include <functional>
#include <string>

#include "Backend.h"

// After the toolkit's own headers: windows.h defines some of their names.
#include <windows.h>

namespace tk::win32 {

// What the folder at `folder` (a native path) is, whatever path reaches it:
// its volume's serial number and its file index. Where the system cannot
// say, the path's text in upper case, as C:\Bus\ and c:\bus\ are one folder.
std::string FolderIdentity(const std::string& folder);

class TFolderClaim {
public:
    using TOutcome = common::TFolderClaimOutcome;

    // Claims `name` for this process; where another process holds it, tells
    // that one, which then runs `onRequest`. Never waits much more than a
    // second for a holder that does not answer.
    TFolderClaim(const std::string& name, std::function<void()> onRequest);
    ~TFolderClaim();
    TFolderClaim(const TFolderClaim&) = delete;
    TFolderClaim& operator=(const TFolderClaim&) = delete;

    [[nodiscard]] TOutcome Outcome() const { return FOutcome; }

private:
    static LRESULT CALLBACK RequestProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void HandOver(const std::wstring& name);

    HANDLE FMutex = nullptr;
    HWND FWindow = nullptr;
    std::function<void()> FOnRequest;
    TOutcome FOutcome = TOutcome::Failed;
};

}  // namespace tk::win32
