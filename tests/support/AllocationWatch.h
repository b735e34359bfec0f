#pragma once

// Watches operator new while it lives, as running out of memory would be
// seen by the program: counts the bytes asked for, and can make one chosen
// allocation throw std::bad_alloc. One at a time.

#include <cstddef>

class TAllocationWatch {
public:
    // Counts only.
    TAllocationWatch();
    // Also fails allocation number `failAt` (from 0) among those of at
    // least `minBytes` bytes; the ones after it succeed again.
    TAllocationWatch(std::size_t failAt, std::size_t minBytes);
    TAllocationWatch(const TAllocationWatch&) = delete;
    TAllocationWatch& operator=(const TAllocationWatch&) = delete;
    ~TAllocationWatch();

    // Bytes asked of operator new so far, failed ones included.
    [[nodiscard]] std::size_t Bytes() const;
    // Whether the chosen allocation came, and failed.
    [[nodiscard]] bool Failed() const;
};
