#pragma once

// The system calls by which the safe save makes, writes, flushes and
// renames its files: the system's own, unless a test puts its recording in
// their place to see their order.

#include <sys/types.h>

#include <cstddef>
#include <functional>

namespace tk::linuxos {

struct TFileCalls {
    std::function<int(int dir, const char* name, int flags, mode_t mode)> OpenAt;
    std::function<ssize_t(int fd, const void* data, std::size_t size)> Write;
    std::function<int(int fd)> Fsync;
    std::function<int(int fd)> Close;
    std::function<int(int fromDir, const char* from, int toDir, const char* to)> RenameAt;
    // The random bytes of a temporary file's name.
    std::function<ssize_t(void* into, std::size_t size)> Random;
};

// The calls in use; a test changes them and puts back SystemFileCalls().
TFileCalls& FileCalls();
TFileCalls SystemFileCalls();

}  // namespace tk::linuxos
