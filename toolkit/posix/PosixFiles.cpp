/*
 * Answers whether a file exists, reads one whole and replaces one whole, with every reported
 * failure thrown as an EFileError that names the path and the system's reason. Descriptors sit in
 * an owning wrapper, so a throw midway still closes them. A save goes to a sibling file first and
 * takes the real name only once it is complete and synced, so a failed write leaves the old file
 * as it was.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "Files.h"
#include "NativeText.h"
#include "PosixText.h"

namespace tk {

namespace {

[[noreturn]] void Fail(const char* what, const std::string& path, int error)
{
    throw EFileError(TBoxText(std::string(what) + ": ")
                         .AddPath(path)
                         .Add(" (" + posix::LocaleTextToCp932(std::strerror(error)) + ")"));
}

class TFd {
public:
    explicit TFd(int fd) : FFd(fd) {}
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    ~TFd()
    {
        if (FFd >= 0) ::close(FFd);
    }
    int Get() const { return FFd; }
    // Gives up ownership: the destructor then sees -1 and closes nothing.
    int Release()
    {
        const int fd = FFd;
        FFd = -1;
        return fd;
    }

private:
    int FFd;
};

// Keeps the slash, so "/a/b" gives "/a/" and "/b" gives "/" rather than an empty path; a bare "b"
// gives ".".
std::string FolderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

}  // namespace

bool FileExists(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // Only a missing name or parent counts as absence; other errors, such as a denied folder,
        // throw.
        if (errno == ENOENT || errno == ENOTDIR) return false;
        Fail("Cannot open file", path, errno);
    }
    return !S_ISDIR(st.st_mode);
}

std::string ReadWholeFile(const std::string& path)
{
    // Non-blocking so that a FIFO put in the file's place cannot hang the window.
    TFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.Get() < 0) Fail("Cannot open file", path, errno);
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) Fail("Cannot read file", path, errno);
    if (!S_ISREG(st.st_mode)) Fail("Cannot read file", path, EINVAL);

    // Read straight into the text, sized as the file; a file that grows
    // meanwhile is read on to its end.
    std::string content(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t size = 0;
    char more[4096];
    for (;;) {
        // With 10 bytes expected and 15 present, the first read may fill the text; later ones go
        // through `more` and are appended until a read returns 0.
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
    }
    // Cuts the unread tail when the file shrank after fstat.
    content.resize(size);
    return content;
}

void ReplaceWholeFile(const std::string& path, const std::string& content)
{
    const std::string temp = path + ".new";
    // A leftover from an interrupted save is simply overwritten.
    TFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.Get() < 0) Fail("Cannot create file", temp, errno);
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t wrote = ::write(fd.Get(), content.data() + done, content.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            // Kept before unlink, which may overwrite errno.
            const int error = errno;
            ::unlink(temp.c_str());
            Fail("Cannot write file", temp, error);
        }
        done += static_cast<std::size_t>(wrote);
    }
    // Synced before the rename, so the real name never points to unwritten data. If fsync fails,
    // close is skipped and the destructor does it.
    if (::fsync(fd.Get()) != 0 || ::close(fd.Release()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        Fail("Cannot write file", temp, error);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        Fail("Cannot replace file", path, error);
    }
    // Make the rename itself durable.
    TFd dir(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0) ::fsync(dir.Get());
}

}  // namespace tk
