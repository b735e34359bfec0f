#pragma once

// A file descriptor owned by one object, closed when it goes.

#include <unistd.h>

namespace tk::linuxos {

class TFd {
public:
    explicit TFd(int fd) : FFd(fd) {}
    TFd(TFd&& other) noexcept : FFd(other.Release()) {}
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    TFd& operator=(TFd&&) = delete;
    ~TFd()
    {
        if (FFd >= 0) ::close(FFd);
    }
    [[nodiscard]] int Get() const { return FFd; }
    // Gives the descriptor up without closing it.
    int Release()
    {
        const int fd = FFd;
        FFd = -1;
        return fd;
    }

private:
    int FFd;
};

}  // namespace tk::linuxos
