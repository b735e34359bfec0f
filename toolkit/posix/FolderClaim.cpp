#include "FolderClaim.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <thread>

namespace tk {

namespace {

// The leading NUL puts the name in the abstract name space; the user's id
// keeps two users' copies of a shared folder apart.
struct TAddress {
    sockaddr_un Address{};
    socklen_t Length = 0;
};

TAddress AbstractAddress(const std::string& name)
{
    TAddress a;
    a.Address.sun_family = AF_UNIX;
    const std::string full = name + "-" + std::to_string(::getuid());
    const std::size_t length = std::min(full.size(), sizeof a.Address.sun_path - 1);
    std::memcpy(a.Address.sun_path + 1, full.data(), length);
    a.Length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
    return a;
}

int NewSocket(int flags) { return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | flags, 0); }

bool Connect(const TAddress& a)
{
    const int s = NewSocket(0);
    if (s < 0) return false;
    const bool connected = ::connect(s, reinterpret_cast<const sockaddr*>(&a.Address), a.Length) == 0;
    ::close(s);
    return connected;
}

}  // namespace

TFolderClaim::TFolderClaim(const std::string& name)
{
    const TAddress a = AbstractAddress(name);
    // Two copies started together: the one that binds holds the folder,
    // though it may not listen yet when the other connects; a few tries
    // bridge that moment.
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int s = NewSocket(SOCK_NONBLOCK);
        if (s < 0) return;
        if (::bind(s, reinterpret_cast<const sockaddr*>(&a.Address), a.Length) == 0) {
            if (::listen(s, 8) == 0) {
                FSocket = s;
                FOutcome = TOutcome::Held;
            } else {
                ::close(s);
            }
            return;
        }
        const int error = errno;
        ::close(s);
        if (error != EADDRINUSE) return;
        if (Connect(a)) {
            FOutcome = TOutcome::HandedOver;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TFolderClaim::~TFolderClaim()
{
    if (FSocket >= 0) ::close(FSocket);
}

bool TFolderClaim::TakeRequests()
{
    bool fromThisUser = false;
    for (;;) {
        const int peer = ::accept4(FSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) {
            if (errno == EINTR) continue;
            return fromThisUser;
        }
        ucred credentials{};
        socklen_t length = sizeof credentials;
        if (::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
            credentials.uid == ::getuid()) {
            fromThisUser = true;
        }
        ::close(peer);
    }
}

}  // namespace tk
