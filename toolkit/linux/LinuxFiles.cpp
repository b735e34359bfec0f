#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "Files.h"
#include "LinuxFd.h"
#include "LinuxFileCalls.h"
#include "LinuxText.h"
#include "NativeText.h"

namespace tk {

namespace {

[[noreturn]] void Fail(const char* what, const std::string& path, int error)
{
    throw EFileError(TBoxText(std::string(what) + ": ")
                         .AddPath(path)
                         .Add(" (" + linuxos::LocaleTextToCp932(std::strerror(error)) + ")"));
}

using linuxos::TFd;

// A file as the calls reach it: a name in the folder `Dir` (a descriptor, or
// AT_FDCWD for a path).
struct TAt {
    int Dir;
    std::string Name;
};

// The folder the program holds, as HoldFolder opened it.
struct THeldFolder {
    std::string Path;
    int Fd = -1;
};

THeldFolder& Held()
{
    static THeldFolder held;
    return held;
}

// `path` as the calls reach it: through the held folder where it names a
// file right in it.
TAt At(const std::string& path)
{
    const THeldFolder& held = Held();
    const auto slash = path.find_last_of('/');
    if (held.Fd >= 0 && slash != std::string::npos && slash + 1 == held.Path.size() &&
        path.compare(0, held.Path.size(), held.Path) == 0 && slash + 1 < path.size()) {
        return {held.Fd, path.substr(slash + 1)};
    }
    return {AT_FDCWD, path};
}

std::string FolderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// The file a chain of symbolic links ends at, where every link in it is the
// user's own (as the kernel's protected links rule has it for shared
// folders); else `file` itself, so that the save replaces the link and
// never writes where another user points it. A link's relative text is
// taken from the link's own folder.
TAt OwnLinkTarget(const TAt& file)
{
    TAt at = file;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::fstatat(at.Dir, at.Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) {
            return at;
        }
        if (st.st_uid != ::geteuid()) return file;
        // One byte more than the link holds tells a link changed meanwhile.
        std::string to(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
        const ssize_t length = ::readlinkat(at.Dir, at.Name.c_str(), to.data(), to.size());
        if (length <= 0 || static_cast<std::size_t>(length) == to.size()) return file;
        to.resize(static_cast<std::size_t>(length));
        if (to.front() == '/') {
            at = {AT_FDCWD, std::move(to)};
        } else {
            const auto slash = at.Name.find_last_of('/');
            if (slash != std::string::npos) to.insert(0, at.Name, 0, slash + 1);
            at.Name = std::move(to);
        }
    }
    return file;  // a loop: replacing the link itself is all that can be done
}

// A temporary file of a fresh name beside `target`, made here and now: no
// name is ever reused, and nothing planted under one is opened. Mode 0644
// before the umask, as a file the program makes; the caller gives it the
// old file's mode where there was one. Errors name `shown`.
std::pair<TFd, std::string> CreateFreshFile(const TAt& target, const std::string& shown)
{
    constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        unsigned char random[8];
        if (linuxos::FileCalls().Random(random, sizeof random) != static_cast<ssize_t>(sizeof random)) {
            Fail("Cannot create file", shown, errno);
        }
        std::string temp = target.Name + ".new-";
        for (const unsigned char byte : random) temp += kLetters[byte % (sizeof kLetters - 1)];
        TFd fd(linuxos::FileCalls().OpenAt(target.Dir, temp.c_str(),
                                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (fd.Get() >= 0) return {std::move(fd), temp};
        error = errno;
    }
    Fail("Cannot create file", shown, error);
}

}  // namespace

void HoldFolder(const std::string& folder)
{
    TFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() < 0) return;
    THeldFolder& held = Held();
    if (held.Fd >= 0) ::close(held.Fd);
    held = {folder, fd.Release()};
}

bool FileExists(const std::string& path)
{
    const TAt at = At(path);
    struct stat st {};
    if (::fstatat(at.Dir, at.Name.c_str(), &st, 0) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return false;
        Fail("Cannot open file", path, errno);
    }
    return !S_ISDIR(st.st_mode);
}

std::optional<std::string> ReadFileWithin(const std::string& path, std::size_t limit)
{
    // Non-blocking so that a FIFO put in the file's place cannot hang the window.
    const TAt at = At(path);
    TFd fd(::openat(at.Dir, at.Name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.Get() < 0) Fail("Cannot open file", path, errno);
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) Fail("Cannot read file", path, errno);
    if (!S_ISREG(st.st_mode)) Fail("Cannot read file", path, EINVAL);
    const auto size0 = static_cast<std::uintmax_t>(st.st_size);
    if (size0 > limit) return std::nullopt;

    // Read straight into the text, sized as the file; a file that grows
    // meanwhile is read on to its end, or to one byte past the limit.
    std::string content(static_cast<std::size_t>(size0), '\0');
    std::size_t size = 0;
    char more[4096];
    for (;;) {
        const bool full = size == content.size();
        char* into = full ? more : content.data() + size;
        const ssize_t got = ::read(fd.Get(), into, full ? sizeof more : content.size() - size);
        if (got < 0) {
            if (errno == EINTR) continue;
            Fail("Cannot read file", path, errno);
        }
        if (got == 0) break;
        if (full) content.append(more, static_cast<std::size_t>(got));
        size += static_cast<std::size_t>(got);
        if (size > limit) return std::nullopt;
    }
    content.resize(size);
    return content;
}

std::string ReadWholeFile(const std::string& path)
{
    return *ReadFileWithin(path, std::numeric_limits<std::size_t>::max());
}

void ReplaceWholeFile(const std::string& path, const std::string& content)
{
    // A link the user made to keep the file elsewhere stays a link: its
    // target is replaced. A link anyone else made is not followed. Every
    // error names the file the user knows.
    const TAt target = OwnLinkTarget(At(path));
    struct stat old {};
    const bool existed =
        ::fstatat(target.Dir, target.Name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode);
    const linuxos::TFileCalls& calls = linuxos::FileCalls();
    auto created = CreateFreshFile(target, path);
    TFd& fd = created.first;
    const std::string& temp = created.second;
    const auto fail = [&](const char* what, int error) {
        ::unlinkat(target.Dir, temp.c_str(), 0);
        Fail(what, path, error);
    };
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t wrote = calls.Write(fd.Get(), content.data() + done, content.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            fail("Cannot write file", errno);
        }
        done += static_cast<std::size_t>(wrote);
    }
    if (existed && ::fchmod(fd.Get(), old.st_mode & 0777) != 0) fail("Cannot write file", errno);
    if (calls.Fsync(fd.Get()) != 0 || calls.Close(fd.Release()) != 0) fail("Cannot write file", errno);
    if (calls.RenameAt(target.Dir, temp.c_str(), target.Dir, target.Name.c_str()) != 0) {
        fail("Cannot replace file", errno);
    }
    // Make the rename itself durable.
    const auto slash = target.Name.find_last_of('/');
    if (slash == std::string::npos && target.Dir != AT_FDCWD) {
        calls.Fsync(target.Dir);
        return;
    }
    const int dir =
        calls.OpenAt(target.Dir, FolderOf(target.Name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (dir >= 0) {
        calls.Fsync(dir);
        calls.Close(dir);
    }
}

namespace linuxos {

TFileCalls SystemFileCalls()
{
    TFileCalls calls;
    calls.OpenAt = [](int dir, const char* name, int flags, mode_t mode) {
        return ::openat(dir, name, flags, mode);
    };
    calls.Write = [](int fd, const void* data, std::size_t size) { return ::write(fd, data, size); };
    calls.Fsync = [](int fd) { return ::fsync(fd); };
    calls.Close = [](int fd) { return ::close(fd); };
    calls.RenameAt = [](int fromDir, const char* from, int toDir, const char* to) {
        return ::renameat(fromDir, from, toDir, to);
    };
    calls.Random = [](void* into, std::size_t size) { return ::getrandom(into, size, 0); };
    return calls;
}

TFileCalls& FileCalls()
{
    static TFileCalls calls = SystemFileCalls();
    return calls;
}

}  // namespace linuxos

}  // namespace tk
