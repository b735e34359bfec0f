#pragma once

// One copy of the program per folder and user, on Linux: a listening socket
// that only the user can reach, in the user's runtime folder
// ($XDG_RUNTIME_DIR, guarded by a lock file there), or where there is none,
// in the abstract name space, named after the folder and the user. The
// kernel frees the lock and the abstract name with the process, so a crash
// leaves no stale claim behind.
//
// A second start asks the holder to come forward and waits at most about a
// second for its answer. A listener of another user never counts: nothing
// another user does can keep the user's copy from starting.

#include <string>

#include "Backend.h"

namespace tk {

// The bytes that name `folder` whatever path reached it (a link, a bind
// mount): its device and inode; its path where it cannot be looked at.
std::string FolderIdentity(const std::string& folder);

class TFolderClaim {
public:
    using TOutcome = common::TFolderClaimOutcome;

    // Claims `name` for this process; where another copy of this user holds
    // it, asks that copy to come forward. Gives up, as Failed, as soon as
    // `stop` (a descriptor, or -1) can be read: the program is asked to end.
    TFolderClaim(const std::string& name, int stop);
    ~TFolderClaim();
    TFolderClaim(const TFolderClaim&) = delete;
    TFolderClaim& operator=(const TFolderClaim&) = delete;

    [[nodiscard]] TOutcome Outcome() const { return FOutcome; }
    // The listening socket to watch for requests; -1 unless held.
    [[nodiscard]] int Socket() const { return FSocket; }
    // Answers every waiting request, without waiting for more; true when one
    // of them came from a process of this user.
    bool TakeRequests();

private:
    bool ClaimInFolder(const std::string& path, int stop);
    void ClaimAbstract(const std::string& name, int stop);

    int FSocket = -1;
    int FLock = -1;
    std::string FSocketPath;  // the socket's file, where it has one
    TOutcome FOutcome = TOutcome::Failed;
};

}  // namespace tk
