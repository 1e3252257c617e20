#include <gtest/gtest.h>

#include "support/AllocationCounter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{
// Lets the allocation escape, so that no optimiser may leave it out.
void keep (const void* p)
{
    static const void* volatile sink;
    sink = p;
}

// A thread of the test's own that allocates once each time it is asked, joining the
// running count first where asked to. It waits by spinning, which allocates nothing.
class AllocatingThread
{
public:
    AllocatingThread() : thread ([this] { run(); }) {}
    ~AllocatingThread()
    {
        request.store (Request::end, std::memory_order_release);
        thread.join();
    }

    // Returns once the thread has allocated and freed its block.
    void allocate (bool joiningTheCount)
    {
        request.store (joiningTheCount ? Request::joinAndAllocate : Request::allocate, std::memory_order_release);
        while (request.load (std::memory_order_acquire) != Request::none)
            std::this_thread::yield();
    }

private:
    enum class Request { none, allocate, joinAndAllocate, end };

    void run()
    {
        for (;;)
        {
            const auto asked = request.load (std::memory_order_acquire);
            if (asked == Request::end)
                return;
            if (asked == Request::none)
            {
                std::this_thread::yield();
                continue;
            }
            if (asked == Request::joinAndAllocate)
                AllocationCounter::countThisThreadToo();
            keep (std::make_unique<int> (7).get());
            request.store (Request::none, std::memory_order_release);
        }
    }

    // Published with release by the side that changes it: the request, then its completion.
    std::atomic<Request> request { Request::none };
    std::thread thread; // last, so that it starts once the request is in place
};
} // namespace

// The counter is only useful if it sees every way the code under test can
// reach the heap.
TEST (AllocationCounter, SeesOperatorNewMallocAndFrameworkBuffers)
{
    {
        AllocationCounter::Scope scope;
        auto p = std::make_unique<int> (3);
        keep (p.get());
        EXPECT_EQ (scope.finish(), 1u);
    }
    {
        AllocationCounter::Scope scope;
        std::vector<float> v (100);
        keep (v.data());
        EXPECT_GE (scope.finish(), 1u);
    }
    if (AllocationCounter::seesCAllocator())
    {
        AllocationCounter::Scope scope;
        juce::AudioBuffer<float> buffer (2, 64); // malloc, not operator new
        keep (buffer.getReadPointer (0));
        EXPECT_GE (scope.finish(), 1u);
    }
    {
        AllocationCounter::Scope scope;
        struct alignas (64) Wide { float x[16]; };
        auto w = std::make_unique<Wide>();
        keep (w.get());
        EXPECT_EQ (scope.finish(), 1u);
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (w.get()) % 64, 0u);
    }
    {
        AllocationCounter::Scope scope;
        float local[64] {};
        local[3] = 1.0f;
        EXPECT_EQ (scope.finish(), 0u);
    }
}

// Threads another test left running go on allocating while this one counts: only
// the thread that counts is counted, and a thread that joins the count itself, for
// that count only.
TEST (AllocationCounter, CountsOnlyItsOwnThreadAndThoseThatJoin)
{
    AllocatingThread other; // started before counting: starting a thread allocates
    {
        AllocationCounter::Scope scope;
        other.allocate (false);
        EXPECT_EQ (scope.finish(), 0u);
    }
    {
        AllocationCounter::Scope scope;
        other.allocate (true);
        EXPECT_EQ (scope.finish(), 1u);
    }
    {
        AllocationCounter::Scope scope;
        other.allocate (false);
        auto mine = std::make_unique<int> (3);
        keep (mine.get());
        EXPECT_EQ (scope.finish(), 1u);
    }
}
