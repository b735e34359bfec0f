/*
 * Replaces the global allocation functions, so that every plain or array new in the program passes
 * through Allocate, which counts and can fail on request. Constructing a watch resets the one
 * shared state and switches it on; its destructor clears it again, so read the results while the
 * watch lives.
 */
#include "AllocationWatch.h"

#include <cstdlib>
#include <new>

namespace {

struct TWatchState {
    bool Active = false;
    bool Planned = false;
    bool Failed = false;
    std::size_t FailAt = 0;
    std::size_t MinBytes = 0;
    std::size_t Seen = 0;
    std::size_t Bytes = 0;
};

TWatchState& State()
{
    static TWatchState state;
    return state;
}

void* Allocate(std::size_t size)
{
    TWatchState& s = State();
    if (s.Active) {
        s.Bytes += size;
        // The order of the tests matters: Seen grows only for requests that are large enough. With
        // failAt 1 and minBytes 100, sizes 50, 200 and 120 are skipped, number 0 and number 1, so
        // the 120 fails.
        if (s.Planned && size >= s.MinBytes && s.Seen++ == s.FailAt) {
            s.Planned = false;
            s.Failed = true;
            throw std::bad_alloc();
        }
    }
    // malloc(0) may return null, which would look like exhausted memory, so one byte is asked for.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

}  // namespace

TAllocationWatch::TAllocationWatch() { State() = {true, false, false, 0, 0, 0, 0}; }
TAllocationWatch::TAllocationWatch(std::size_t failAt, std::size_t minBytes)
{
    State() = {true, true, false, failAt, minBytes, 0, 0};
}
TAllocationWatch::~TAllocationWatch() { State() = {}; }
std::size_t TAllocationWatch::Bytes() const { return State().Bytes; }
bool TAllocationWatch::Failed() const { return State().Failed; }

// The replaceable forms that plain and array new and delete go through.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        // A planned failure reaches nothrow callers as null.
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
