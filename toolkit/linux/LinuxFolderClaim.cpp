// The folder claim on Linux: listening sockets named after the folder and
// the user, in places chosen by the user's id alone, never by a start's
// environment (ssh, su, cron or a bare terminal set XDG_RUNTIME_DIR
// differently, or not at all):
// - the user's runtime folder /run/user/<uid>, where it is the user's own
//   and only the user may enter it (a socket guarded by a lock file);
// - the abstract name space, whose names anyone may bind: a row of names,
//   the first that no other user holds, each listener's and each asker's
//   credentials checked.
// The holder holds both places, and a start asks both, so that copies
// agree while the runtime folder comes and goes with the user's sessions.
// The kernel frees the lock and the abstract names with the process.
//
// A second start waits at most a few seconds for the holder's answer: a
// copy that has only just started, on a busy machine, may take more than a
// second to get round to it, and a box saying that it does not answer while
// it comes forward is wrong. A stopped holder is told at once. A
// listener of another user never counts as the user's copy, and never
// lets two of them run: where another user holds every abstract name and
// there is no runtime folder, the start ends with a box saying so.

#include "FolderClaim.h"

#include "LinuxFd.h"
#include "LinuxFolderClaim.h"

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
#include <vector>

namespace tk {

namespace {

using TClock = std::chrono::steady_clock;

// What a second start waits for a holder of the user's to answer, once it
// has reached it.
constexpr auto kAnswerTime = std::chrono::milliseconds(3000);
// How long a name that is bound but not listened on is tried again: a copy
// started at the same moment listens right after it binds.
constexpr auto kListenTime = std::chrono::milliseconds(800);
// How long to wait before trying again a holder that is not listening yet.
constexpr auto kRetryPause = std::chrono::milliseconds(10);
// The holder's answer: it has been told, and comes forward.
constexpr char kAnswer = '!';
// The abstract names a claim may take, the first free one of them: another
// user who binds one only moves the claim to the next.
constexpr int kAbstractNames = 8;

std::string& RuntimeRoot()
{
    static std::string root = "/run/user";
    return root;
}

using linuxos::TFd;

struct TAddress {
    sockaddr_un Address{};
    socklen_t Length = 0;

    [[nodiscard]] const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&Address); }
};

// The leading NUL puts the name in the abstract name space, which has no
// permissions; the user's id keeps two users' copies of a shared folder
// apart. The first of the row is the name and the id alone.
TAddress AbstractAddress(const std::string& name, int index)
{
    TAddress a;
    a.Address.sun_family = AF_UNIX;
    // Appended a piece at a time: GCC 12 warns, wrongly, of an overlapping
    // copy in "-" + std::to_string(...) once inlined at -O2.
    std::string full = name;
    full += '-';
    full += std::to_string(::geteuid());
    if (index > 0) {
        full += '-';
        full += std::to_string(index);
    }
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

// The user's runtime folder, where no one else can reach: the one the
// system makes for the user's id, when it is a folder (not a link) of the
// user's that only the user may enter.
std::optional<std::string> PrivateRuntimeFolder()
{
    const std::string folder = RuntimeRoot() + "/" + std::to_string(::geteuid());
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 0777) != 0700) {
        return std::nullopt;
    }
    return folder;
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
TReply Ask(const TAddress& a, int stop)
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
    const auto deadline = TClock::now() + kAnswerTime;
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

// Answers every waiting request on `socket`, without waiting for more; true
// when one of them came from a process of this user.
bool TakeRequests(int socket)
{
    bool fromThisUser = false;
    for (;;) {
        const TFd peer(::accept4(socket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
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

}  // namespace

struct TFolderClaim::Impl {
    ~Impl();
    TOutcome ClaimInFolder(const std::string& path, int stop);
    TOutcome ClaimAbstract(const std::string& name, int stop);
    // Asks the abstract names after the one this copy holds: a copy of the
    // user's that took one of them while another user held this one.
    TOutcome AskLaterNames(const std::string& name, int from, int stop) const;
    void Watch(const TFolderClaimLoop& loop, int socket);

    int Socket = -1;          // in the runtime folder
    int AbstractSocket = -1;  // in the abstract name space
    int Lock = -1;
    std::string SocketPath;  // the socket's file, where it has one
    TOutcome Outcome = TOutcome::Failed;
    std::function<void()> OnRequest;
    // The event loop's watches on the sockets; dropped before they close.
    std::vector<std::shared_ptr<void>> Watches;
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
    const TOutcome inFolder =
        folder ? FImpl->ClaimInFolder(*folder + "/" + name, loop.Stop) : TOutcome::Failed;
    if ((inFolder != TOutcome::Held && inFolder != TOutcome::Failed) || StopRequested(loop.Stop)) {
        FImpl->Outcome = inFolder;
        return;
    }
    const TOutcome abstract = FImpl->ClaimAbstract(name, loop.Stop);
    // Held in the runtime folder, the claim is sound whatever another user
    // does in the abstract name space; a copy of the user's found there wins.
    const bool mineElsewhere = abstract == TOutcome::HandedOver || abstract == TOutcome::Unanswered;
    FImpl->Outcome = inFolder == TOutcome::Held && !mineElsewhere ? TOutcome::Held : abstract;
    if (FImpl->Outcome != TOutcome::Held || !loop.Watch) return;
    FImpl->Watch(loop, FImpl->Socket);
    FImpl->Watch(loop, FImpl->AbstractSocket);
}

void TFolderClaim::Impl::Watch(const TFolderClaimLoop& loop, int socket)
{
    if (socket < 0) return;
    Watches.push_back(loop.Watch(socket, [this, socket] {
        if (TakeRequests(socket) && OnRequest) OnRequest();
    }));
}

TFolderClaim::TOutcome TFolderClaim::Outcome() const { return FImpl->Outcome; }

// The lock file decides who holds the folder, so that a socket left by a
// copy that ended can be told from one that is listening, and removed.
// Failed where the folder cannot be used.
TFolderClaim::TOutcome TFolderClaim::Impl::ClaimInFolder(const std::string& path, int stop)
{
    // Only this user can hold the lock: a holder that is not listening
    // yet is waited for as long as for an answer.
    const auto deadline = TClock::now() + kAnswerTime;
    const std::optional<TAddress> address = PathAddress(path);
    if (!address) return TOutcome::Failed;
    TFd lock(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (lock.Get() < 0) return TOutcome::Failed;
    for (;;) {
        if (::flock(lock.Get(), LOCK_EX | LOCK_NB) == 0) {
            ::unlink(path.c_str());
            TFd s(NewSocket());
            if (s.Get() < 0 || ::bind(s.Get(), address->Get(), address->Length) != 0) return TOutcome::Failed;
            if (::listen(s.Get(), SOMAXCONN) != 0) {
                ::unlink(path.c_str());
                return TOutcome::Failed;
            }
            Socket = s.Release();
            Lock = lock.Release();
            SocketPath = path;
            return TOutcome::Held;
        }
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return TOutcome::Failed;
        switch (Ask(*address, stop)) {
        case TReply::Answered: return TOutcome::HandedOver;
        // Only this user can enter the folder: another user's listener
        // there is none of the system's making.
        case TReply::OtherUser: return TOutcome::Failed;
        case TReply::Silent: return TOutcome::Unanswered;
        case TReply::Stopped: return TOutcome::Failed;
        case TReply::Unreachable: break;
        }
        // Only this user can hold the lock here: a copy that is not
        // listening yet, or one that does not answer.
        if (!PauseBeforeRetry(stop, deadline))
            return StopRequested(stop) ? TOutcome::Failed : TOutcome::Unanswered;
    }
}

// Anyone may bind an abstract name: a listener is believed only when its
// credentials are the user's. A name that another user holds, or where no
// one can be asked in time, moves the claim on to the next one.
TFolderClaim::TOutcome TFolderClaim::Impl::ClaimAbstract(const std::string& name, int stop)
{
    for (int index = 0; index < kAbstractNames; ++index) {
        const auto deadline = TClock::now() + kListenTime;
        const TAddress a = AbstractAddress(name, index);
        for (bool next = false; !next;) {
            TFd s(NewSocket());
            if (s.Get() < 0) return TOutcome::Failed;
            if (::bind(s.Get(), a.Get(), a.Length) == 0) {
                if (::listen(s.Get(), SOMAXCONN) != 0) return TOutcome::Failed;
                AbstractSocket = s.Release();
                return AskLaterNames(name, index + 1, stop);
            }
            if (errno != EADDRINUSE) return TOutcome::Failed;
            switch (Ask(a, stop)) {
            case TReply::Answered: return TOutcome::HandedOver;
            case TReply::Silent: return TOutcome::Unanswered;
            case TReply::Stopped: return TOutcome::Failed;
            case TReply::OtherUser: next = true; break;
            case TReply::Unreachable:
                // Two copies started together: the one that binds holds the
                // name, though it may not listen yet when the other asks.
                if (!PauseBeforeRetry(stop, deadline)) {
                    if (StopRequested(stop)) return TOutcome::Failed;
                    next = true;
                }
                break;
            }
        }
    }
    return TOutcome::Taken;
}

TFolderClaim::TOutcome TFolderClaim::Impl::AskLaterNames(const std::string& name, int from, int stop) const
{
    for (int index = from; index < kAbstractNames; ++index) {
        switch (Ask(AbstractAddress(name, index), stop)) {
        case TReply::Answered: return TOutcome::HandedOver;
        case TReply::Silent: return TOutcome::Unanswered;
        case TReply::Stopped: return TOutcome::Failed;
        case TReply::OtherUser:
        case TReply::Unreachable: break;
        }
    }
    return TOutcome::Held;
}

TFolderClaim::~TFolderClaim() = default;

TFolderClaim::Impl::~Impl()
{
    Watches.clear();
    if (AbstractSocket >= 0) ::close(AbstractSocket);
    if (Socket >= 0) ::close(Socket);
    // Removed while the lock still says it is this copy's.
    if (!SocketPath.empty()) ::unlink(SocketPath.c_str());
    if (Lock >= 0) ::close(Lock);
}

namespace linuxos {

void SetRuntimeRoot(const std::string& root) { RuntimeRoot() = root; }

}  // namespace linuxos

}  // namespace tk
