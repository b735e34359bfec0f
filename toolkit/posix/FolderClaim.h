#pragma once

// One copy of the program per folder, on Linux: a listening socket in the
// abstract name space, named after the folder and the user. The kernel
// frees the name with the process, so a crash leaves no stale lock behind.

#include <string>

#include "Backend.h"

namespace tk {

class TFolderClaim {
public:
    using TOutcome = common::TFolderClaimOutcome;

    // Claims `name` for this process; where another process holds it,
    // connects to it, which that process takes as a request to come forward.
    explicit TFolderClaim(const std::string& name);
    ~TFolderClaim();
    TFolderClaim(const TFolderClaim&) = delete;
    TFolderClaim& operator=(const TFolderClaim&) = delete;

    [[nodiscard]] TOutcome Outcome() const { return FOutcome; }
    // The listening socket to watch for requests; -1 unless held.
    [[nodiscard]] int Socket() const { return FSocket; }
    // Takes every waiting request, without waiting for more; true when one
    // of them came from a process of this user.
    bool TakeRequests();

private:
    int FSocket = -1;
    TOutcome FOutcome = TOutcome::Failed;
};

}  // namespace tk
