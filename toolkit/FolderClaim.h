#pragma once

// One copy of the program per folder and user. The first start holds the
// folder's claim; a later start asks the holder to come forward, waits a
// second at most for its answer, and ends. The system frees the claim with
// the process, so a crash leaves no stale claim behind.
//
// Each system implements this in its own file: LinuxFolderClaim.cpp (a
// socket only the user can reach, its peer's credentials checked) and
// Win32FolderClaim.cpp (a named mutex in the session and a message-only
// window). Included by backends only.

#include <functional>
#include <memory>
#include <string>

#include "Backend.h"

namespace tk {

// The bytes that name the folder at `folder` (a native path) whatever path
// reached it (a link, a bind mount, a short name, another drive letter): on
// Linux its device and inode, on Windows its volume's serial number and file
// index. Where the system cannot say, the path itself.
std::string FolderIdentity(const std::string& folder);

// What the claim needs of the backend's event loop. On Linux the holder's
// socket is watched through `Watch`, and a start that waits for the holder
// gives up as soon as `Stop` can be read (the program is asked to end).
// Windows needs neither: the claim's window takes requests through the
// message loop, and its waits are bounded by themselves.
struct TFolderClaimLoop {
    // A descriptor readable once the program is asked to end, or -1.
    int Stop = -1;
    // Calls `onReadable` from the event loop whenever `descriptor` can be
    // read, until the object returned is dropped (the claim keeps it).
    std::function<std::shared_ptr<void>(int descriptor, std::function<void()> onReadable)> Watch;
};

// A backend's side of the claim, which TApplication::ClaimProgramFolder
// (toolkit/common/Application.cpp) makes in the same way on every backend.
struct TFolderClaimSide {
    TFolderClaimLoop Loop;
    // Whether the start was asked to end while it claimed (on Qt an end
    // signal): it then ends, whatever the claim came to. Empty: never.
    std::function<bool()> EndRequested;
    // Where set, made in place of the system's claim, `onRequest` as for
    // TFolderClaim (the headless backend's claim within the process).
    std::function<common::TFolderClaimOutcome(const std::function<void()>& onRequest)> StandIn;
};

class TFolderClaim {
public:
    using TOutcome = common::TFolderClaimOutcome;

    // Claims `name` (common::FolderClaimName) for this process; where another
    // copy of this user holds it, asks that copy to come forward. In the
    // holder, `onRequest` runs from the event loop for every later start of
    // this user. A copy of another user never counts.
    TFolderClaim(const std::string& name, const TFolderClaimLoop& loop, std::function<void()> onRequest);
    ~TFolderClaim();
    TFolderClaim(const TFolderClaim&) = delete;
    TFolderClaim& operator=(const TFolderClaim&) = delete;

    [[nodiscard]] TOutcome Outcome() const;

private:
    struct Impl;
    std::unique_ptr<Impl> FImpl;
};

}  // namespace tk
