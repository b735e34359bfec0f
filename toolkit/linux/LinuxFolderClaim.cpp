// The folder claim on Linux: a listening socket that only the user can
// reach, in the user's runtime folder ($XDG_RUNTIME_DIR, guarded by a lock
// file there), or where there is none, in the abstract name space, named
// after the folder and the user. The kernel frees the lock and the abstract
// name with the process.
//
// A second start waits at most about a second for the holder's answer. A
// listener of another user never counts: nothing another user does can keep
// the user's copy from starting.

#include "FolderClaim.h"

#include "LinuxFd.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace tk {

namespace {

using TClock = std::chrono::steady_clock;

// All a second start waits for, from its first try to the holder's answer.
constexpr auto kAnswerTime = std::chrono::milliseconds(800);
// How long to wait before trying again a holder that is not listening yet.
constexpr auto kRetryPause = std::chrono::milliseconds(10);
// The holder's answer: it has been told, and comes forward.
constexpr char kAnswer = '!';

using linuxos::TFd;

struct TAddress {
    sockaddr_un Address{};
    socklen_t Length = 0;

    [[nodiscard]] const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&Address); }
};

// The leading NUL puts the name in the abstract name space, which has no
// permissions; the user's id keeps two users' copies of a shared folder apart.
TAddress AbstractAddress(const std::string& name)
{
    TAddress a;
    a.Address.sun_family = AF_UNIX;
    const std::string full = name + "-" + std::to_string(::geteuid());
    const std::size_t length = std::min(full.size(), sizeof a.Address.sun_path - 1);
    std::memcpy(a.Address.sun_path + 1, full.data(), length);
    a.Length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
    return a;
}

std::optional<TAddress> PathAddress(const std::string& path)
{
    TAddress a;
    a.Address.sun_family = AF_UNIX;
    if (path.size() >= sizeof a.Address.sun_path) return std::nullopt;
    std::memcpy(a.Address.sun_path, path.data(), path.size());
    a.Length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return a;
}

// The user's runtime folder, where no one else can reach: $XDG_RUNTIME_DIR
// when it is a folder of the user's that only the user may enter.
std::optional<std::string> PrivateRuntimeFolder()
{
    const char* folder = std::getenv("XDG_RUNTIME_DIR");
    if (folder == nullptr || folder[0] != '/') return std::nullopt;
    struct stat st {};
    if (::stat(folder, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 0777) != 0700) {
        return std::nullopt;
    }
    return std::string(folder);
}

int NewSocket() { return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0); }

enum class TWait { Ready, Stopped, TimedOut };

// Waits for `events` on `fd` (none for -1) until the deadline; an end
// request on `stop` ends the wait at once.
TWait WaitFor(int fd, short events, int stop, TClock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - TClock::now()).count();
        pollfd watched[2] = {{fd, events, 0}, {stop, POLLIN, 0}};
        const int ready = ::poll(watched, 2, static_cast<int>(std::clamp<long long>(left, 0, INT_MAX)));
        if (ready < 0 && errno == EINTR) continue;
        if (watched[1].revents != 0) return TWait::Stopped;
        if (ready > 0 && watched[0].revents != 0) return TWait::Ready;
        if (left <= 0 || ready < 0) return TWait::TimedOut;
    }
}

// A holder that is stopped (SIGSTOP, Ctrl+Z, a debugger) cannot answer:
// there is no use waiting for it.
bool IsStopped(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto nameEnd = line.rfind(')');
    return nameEnd != std::string::npos && nameEnd + 2 < line.size() &&
           (line[nameEnd + 2] == 'T' || line[nameEnd + 2] == 't');
}

enum class TReply {
    Answered,     // the holder, of this user, was told and answered
    OtherUser,    // a listener of another user: it does not count
    Silent,       // the holder, of this user, did not answer in time
    Unreachable,  // no one to ask now: not listening (yet), or its queue full
    Stopped,      // the program was asked to end
};

// Asks whoever listens at `a` to come forward, without ever blocking.
TReply Ask(const TAddress& a, int stop, TClock::time_point deadline)
{
    const TFd s(NewSocket());
    if (s.Get() < 0) return TReply::Unreachable;
    // A local socket connects at once or not at all (EAGAIN: its queue is full).
    if (::connect(s.Get(), a.Get(), a.Length) != 0) return TReply::Unreachable;
    ucred listener{};
    socklen_t length = sizeof listener;
    if (::getsockopt(s.Get(), SOL_SOCKET, SO_PEERCRED, &listener, &length) != 0 ||
        listener.uid != ::geteuid()) {
        return TReply::OtherUser;
    }
    if (IsStopped(listener.pid)) return TReply::Silent;
    for (;;) {
        switch (WaitFor(s.Get(), POLLIN, stop, deadline)) {
        case TWait::Stopped: return TReply::Stopped;
        case TWait::TimedOut: return TReply::Silent;
        case TWait::Ready: break;
        }
        char answer = 0;
        const ssize_t got = ::recv(s.Get(), &answer, 1, MSG_DONTWAIT);
        if (got == 1) return answer == kAnswer ? TReply::Answered : TReply::Silent;
        // Closed without an answer: that copy is ending. Try again.
        if (got == 0 || (errno != EAGAIN && errno != EINTR)) return TReply::Unreachable;
    }
}

// Waits a moment before another try; false when the time is up or the
// program was asked to end.
bool PauseBeforeRetry(int stop, TClock::time_point deadline)
{
    const auto until = std::min(deadline, TClock::now() + kRetryPause);
    return WaitFor(-1, 0, stop, until) == TWait::TimedOut && TClock::now() < deadline;
}

bool StopRequested(int stop)
{
    pollfd watched{stop, POLLIN, 0};
    return ::poll(&watched, 1, 0) > 0;
}

}  // namespace

struct TFolderClaim::Impl {
    bool ClaimInFolder(const std::string& path, int stop);
    void ClaimAbstract(const std::string& name, int stop);
    // Answers every waiting request, without waiting for more; true when one
    // of them came from a process of this user.
    bool TakeRequests();

    int Socket = -1;
    int Lock = -1;
    std::string SocketPath;  // the socket's file, where it has one
    TOutcome Outcome = TOutcome::Failed;
    std::function<void()> OnRequest;
    // The event loop's watch on the socket; dropped before the socket closes.
    std::shared_ptr<void> Watch;
};

std::string FolderIdentity(const std::string& folder)
{
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return folder;
    std::string identity;
    for (const std::uint64_t part :
         {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}) {
        for (int shift = 0; shift < 64; shift += 8) identity += static_cast<char>((part >> shift) & 0xFF);
    }
    return identity;
}

TFolderClaim::TFolderClaim(const std::string& name, const TFolderClaimLoop& loop,
                           std::function<void()> onRequest)
    : FImpl(std::make_unique<Impl>())
{
    FImpl->OnRequest = std::move(onRequest);
    const std::optional<std::string> folder = PrivateRuntimeFolder();
    const bool inFolder = folder && FImpl->ClaimInFolder(*folder + "/" + name, loop.Stop);
    if (!inFolder) FImpl->ClaimAbstract(name, loop.Stop);
    if (FImpl->Outcome != TOutcome::Held || !loop.Watch) return;
    FImpl->Watch = loop.Watch(FImpl->Socket, [impl = FImpl.get()] {
        if (impl->TakeRequests() && impl->OnRequest) impl->OnRequest();
    });
}

TFolderClaim::TOutcome TFolderClaim::Outcome() const { return FImpl->Outcome; }

// The lock file decides who holds the folder, so that a socket left by a
// copy that ended can be told from one that is listening, and removed.
bool TFolderClaim::Impl::ClaimInFolder(const std::string& path, int stop)
{
    const auto deadline = TClock::now() + kAnswerTime;
    const std::optional<TAddress> address = PathAddress(path);
    if (!address) return false;
    TFd lock(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (lock.Get() < 0) return false;
    for (;;) {
        if (::flock(lock.Get(), LOCK_EX | LOCK_NB) == 0) {
            ::unlink(path.c_str());
            TFd s(NewSocket());
            if (s.Get() < 0 || ::bind(s.Get(), address->Get(), address->Length) != 0) return false;
            if (::listen(s.Get(), SOMAXCONN) != 0) {
                ::unlink(path.c_str());
                return false;
            }
            Socket = s.Release();
            Lock = lock.Release();
            SocketPath = path;
            Outcome = TOutcome::Held;
            return true;
        }
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return false;
        switch (Ask(*address, stop, deadline)) {
        case TReply::Answered: Outcome = TOutcome::HandedOver; return true;
        case TReply::OtherUser: Outcome = TOutcome::Failed; return true;
        case TReply::Silent: Outcome = TOutcome::Unanswered; return true;
        case TReply::Stopped: Outcome = TOutcome::Failed; return true;
        case TReply::Unreachable: break;
        }
        // Only this user can hold the lock here: a copy that is not
        // listening yet, or one that does not answer.
        if (!PauseBeforeRetry(stop, deadline)) {
            Outcome = StopRequested(stop) ? TOutcome::Failed : TOutcome::Unanswered;
            return true;
        }
    }
}

// Anyone may bind an abstract name: a listener is believed only when its
// credentials are the user's, and a name no one answers on starts the
// program as if alone.
void TFolderClaim::Impl::ClaimAbstract(const std::string& name, int stop)
{
    const auto deadline = TClock::now() + kAnswerTime;
    const TAddress a = AbstractAddress(name);
    for (;;) {
        TFd s(NewSocket());
        if (s.Get() < 0) return;
        if (::bind(s.Get(), a.Get(), a.Length) == 0) {
            if (::listen(s.Get(), SOMAXCONN) == 0) {
                Socket = s.Release();
                Outcome = TOutcome::Held;
            }
            return;
        }
        if (errno != EADDRINUSE) return;
        switch (Ask(a, stop, deadline)) {
        case TReply::Answered: Outcome = TOutcome::HandedOver; return;
        case TReply::Silent: Outcome = TOutcome::Unanswered; return;
        case TReply::OtherUser:
        case TReply::Stopped: return;
        case TReply::Unreachable: break;
        }
        // Two copies started together: the one that binds holds the folder,
        // though it may not listen yet when the other asks.
        if (!PauseBeforeRetry(stop, deadline)) return;
    }
}

TFolderClaim::~TFolderClaim()
{
    FImpl->Watch.reset();
    if (FImpl->Socket >= 0) ::close(FImpl->Socket);
    // Removed while the lock still says it is this copy's.
    if (!FImpl->SocketPath.empty()) ::unlink(FImpl->SocketPath.c_str());
    if (FImpl->Lock >= 0) ::close(FImpl->Lock);
}

bool TFolderClaim::Impl::TakeRequests()
{
    bool fromThisUser = false;
    for (;;) {
        const TFd peer(::accept4(Socket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (peer.Get() < 0) {
            if (errno == EINTR) continue;
            return fromThisUser;
        }
        ucred credentials{};
        socklen_t length = sizeof credentials;
        if (::getsockopt(peer.Get(), SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
            credentials.uid == ::geteuid()) {
            fromThisUser = true;
            [[maybe_unused]] const ssize_t sent =
                ::send(peer.Get(), &kAnswer, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
        }
    }
}

}  // namespace tk
