#include "poweramp/PowerAmp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using quillstrand::poweramp::PowerAmp;

namespace
{
struct StereoBuffer
{
    explicit StereoBuffer (int n) : left ((size_t) n), right ((size_t) n) {}
    float* const* data() { ptrs[0] = left.data(); ptrs[1] = right.data(); return ptrs; }
    std::vector<float> left, right;
    float* ptrs[2] {};
};

std::vector<float> ramp (int n, float start = 0.01f)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = start * (float) ((i % 97) + 1);
    return v;
}
} // namespace

TEST (PowerAmpFrame, PrepareDerivesLatencyAndFadeLengths)
{
    PowerAmp amp;
    amp.prepare (48000.0, 512, 2);
    EXPECT_EQ (amp.latency, 31);
    EXPECT_EQ (amp.getLatency(), 31);
    EXPECT_EQ (amp.fadeLength, 960);
    EXPECT_EQ (amp.holdLength, 9600);
    EXPECT_EQ (amp.maxBlock, 512);
    EXPECT_EQ (amp.numChannels, 2);

    struct Case { int block, channels, wantBlock, wantChannels; };
    for (auto c : { Case { 0, 0, 1, 1 }, Case { 1, 1, 1, 1 }, Case { 64, 5, 64, 2 } })
    {
        amp.prepare (44100.0, c.block, c.channels);
        EXPECT_EQ (amp.maxBlock, c.wantBlock);
        EXPECT_EQ (amp.numChannels, c.wantChannels);
    }
}

TEST (PowerAmpFrame, RefusesBadCallsAndLeavesBuffersAlone)
{
    PowerAmp::Controls controls;
    std::vector<float> a (64, 0.5f), b (64, 0.5f), c (64, 0.5f);
    float* three[3] { a.data(), b.data(), c.data() };

    PowerAmp unprepared;
    EXPECT_FALSE (unprepared.process (three, 1, 64, controls));

    PowerAmp amp;
    amp.prepare (48000.0, 64, 2);
    EXPECT_FALSE (amp.process (three, 3, 64, controls));
    EXPECT_FALSE (amp.process (nullptr, 1, 64, controls));
    EXPECT_FALSE (amp.process (three, 0, 64, controls));
    EXPECT_FALSE (amp.process (three, 2, -1, controls));
    float* withNull[2] { a.data(), nullptr };
    EXPECT_FALSE (amp.process (withNull, 2, 64, controls));
    for (auto* v : { &a, &b, &c })
        for (float x : *v)
            ASSERT_EQ (x, 0.5f);

    EXPECT_TRUE (amp.process (three, 2, 0, controls));
    EXPECT_EQ (a[0], 0.5f);
}

TEST (PowerAmpFrame, DisabledOutputIsInputDelayedByLatency)
{
    PowerAmp amp;
    amp.prepare (48000.0, 512, 2);
    PowerAmp::Controls controls;
    controls.enabled = 0;

    const int n = 2000;
    const auto in = ramp (n);
    StereoBuffer buf (n);
    buf.left = in;
    buf.right = in;
    // Odd block sizes, some longer than maxBlock, exercise the ring and the chunking.
    for (int done = 0, step = 1; done < n; step = step * 3 + 7)
    {
        const int len = std::min (step, n - done);
        float* ptrs[2] { buf.left.data() + done, buf.right.data() + done };
        ASSERT_TRUE (amp.process (ptrs, 2, len, controls));
        done += len;
    }
    for (int i = 0; i < n; ++i)
    {
        const float want = i < 31 ? 0.0f : in[(size_t) (i - 31)];
        ASSERT_EQ (buf.left[(size_t) i], want) << i;
        ASSERT_EQ (buf.right[(size_t) i], want) << i;
    }
}
