#include <gtest/gtest.h>

#include "support/AllocationCounter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

namespace
{
// Lets the allocation escape, so that no optimiser may leave it out.
void keep (const void* p)
{
    static const void* volatile sink;
    sink = p;
}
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
