#pragma once

#include <cstddef>

// Counts heap allocations while a scope is active: the global operator new
// (every form) and the C allocator (malloc, calloc, realloc and the aligned
// forms), which the framework's buffers use. AllocationCounter.cpp, linked into
// the test executable only, replaces them; under a sanitizer it listens to the
// sanitizer allocator's hooks instead.
//
// Only the thread that started counting is counted, and any thread that joins
// the count itself: threads an earlier test left running in the same process
// (the framework's timers, a loader still finishing) must not add to this one's.
//
//     AllocationCounter::Scope scope;
//     runAudioThreadCode();
//     EXPECT_EQ (scope.count(), 0u);
namespace AllocationCounter
{
// Starts counting on the calling thread only.
void start() noexcept;
// Counts the calling thread's allocations too, until the count stops: for a
// thread the test started itself and means to check. Does nothing while no
// count runs.
void countThisThreadToo() noexcept;
// Stops counting and returns the allocations seen since start().
std::size_t stop() noexcept;
// Allocations counted so far in the current counting period.
std::size_t current() noexcept;
// Whether C allocations are counted too (false only if a sanitizer refused
// the hooks).
bool seesCAllocator() noexcept;
// The most heap bytes held at once since start(), beyond those held at start()
// (frees of older blocks count against it). Measured only without a sanitizer.
std::size_t peakBytes() noexcept;
bool measuresBytes() noexcept;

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
