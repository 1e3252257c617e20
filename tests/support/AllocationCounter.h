#pragma once

#include <cstddef>

// Counts heap allocations while a scope is active: the global operator new
// (every form) and the C allocator (malloc, calloc, realloc and the aligned
// forms), which the framework's buffers use. The replacements live in
// AllocationCounter.cpp, linked into the test executable only.
//
//     AllocationCounter::Scope scope;
//     runAudioThreadCode();
//     EXPECT_EQ (scope.count(), 0u);
namespace AllocationCounter
{
// Starts counting on the calling thread and every other thread.
void start() noexcept;
// Stops counting and returns the allocations seen since start().
std::size_t stop() noexcept;
// Allocations counted so far in the current counting period.
std::size_t current() noexcept;
// False in sanitizer builds, which keep their own malloc: then only operator
// new is counted.
bool seesCAllocator() noexcept;

class Scope
{
public:
    Scope() noexcept { start(); }
    ~Scope() { if (! stopped) stop(); }

    Scope (const Scope&) = delete;
    Scope& operator= (const Scope&) = delete;

    // Stops counting and returns the total.
    std::size_t finish() noexcept
    {
        stopped = true;
        return stop();
    }

    std::size_t count() const noexcept { return current(); }

private:
    bool stopped = false;
};
} // namespace AllocationCounter
