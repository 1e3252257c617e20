/*
 * Runs whole PowerAmp objects on test signals and checks the output samples, mostly for exact
 * equality. The tests cover what prepare derives, which calls process refuses, the delayed dry
 * path, the fades around switching, resistance to bad input, and agreement between vector widths.
 * The switching tests run a second, untouched amp on the same input and build the expected output
 * from it by applying the fade gains by hand. That works because controls are taken once per
 * process call, so block sizes decide exactly where a change lands.
 */
#include "poweramp/PowerAmp.h"
#include "poweramp/Stage.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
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

// Repeats every 97 samples, going from start to 97 * start, and has no zero samples. Neighbouring
// samples differ, so a delay that is off by one shows at once.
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
    // The latency is the whole-sample part of the oversampler's round trip, which peaks at sample
    // 31. At 48 kHz the fade of 960 samples lasts 20 ms and the hold of 9600 lasts 200 ms.
    EXPECT_EQ (amp.latency, 31);
    EXPECT_EQ (amp.getLatency(), 31);
    EXPECT_EQ (amp.fadeLength, 960);
    EXPECT_EQ (amp.holdLength, 9600);
    EXPECT_EQ (amp.maxBlock, 512);
    EXPECT_EQ (amp.numChannels, 2);

    struct Case { int block, channels, wantBlock, wantChannels; };
    // Block size is raised to at least 1 and the channel count is limited to 1 or 2. The same
    // object is prepared again each time, so new sizes must replace the old ones.
    for (auto c : { Case { 0, 0, 1, 1 }, Case { 1, 1, 1, 1 }, Case { 64, 5, 64, 2 } })
    {
        amp.prepare (44100.0, c.block, c.channels);
        EXPECT_EQ (amp.maxBlock, c.wantBlock);
        EXPECT_EQ (amp.numChannels, c.wantChannels);
    }
}

// A refused call must return before it writes anything. That matters most for the call with one
// null channel, where the other channel is valid and could already have been changed.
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

    // Zero samples is a valid request that does nothing, unlike a negative count.
    EXPECT_TRUE (amp.process (three, 2, 0, controls));
    EXPECT_EQ (a[0], 0.5f);
}

// With the amp off from the start there is no fade to run, so the output can be compared with the
// input exactly.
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
        // The steps are 1, 10, 37, 118, 361 and 1090, and then the 383 samples that are left. The
        // call with 1090 exceeds maxBlock and has to be split inside process.
        const int len = std::min (step, n - done);
        float* ptrs[2] { buf.left.data() + done, buf.right.data() + done };
        ASSERT_TRUE (amp.process (ptrs, 2, len, controls));
        done += len;
    }
    for (int i = 0; i < n; ++i)
    {
        // The first 31 samples come from a delay line that is still empty, so they are zero.
        const float want = i < 31 ? 0.0f : in[(size_t) (i - 31)];
        ASSERT_EQ (buf.left[(size_t) i], want) << i;
        ASSERT_EQ (buf.right[(size_t) i], want) << i;
    }
    for (int s = 0; s < 4; ++s)
        EXPECT_FALSE (amp.getStage (s).primed) << "no stage may run while the amp is off";
}

namespace
{
/** A stereo test signal that is never exactly zero on the wet path. */
std::vector<float> tone (int n, double hz, float level, double rate = 48000.0)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = level * (float) (std::sin (2.0 * 3.141592653589793 * hz * i / rate)
                                         + 0.3 * std::sin (2.0 * 3.141592653589793 * 3.1 * hz * i / rate + 0.5));
    return v;
}

using ControlsAt = std::function<PowerAmp::Controls (int sample)>;

/** Runs the amp over a stereo copy of `in` in blocks of `block`, the controls taken at each
    block start; returns the left channel.
*/
std::vector<float> runAmp (PowerAmp& amp, const std::vector<float>& in, int block, const ControlsAt& controlsAt,
                           int channels = 2)
{
    // Both channels are copies because process works in place, and the caller needs the untouched
    // input later to work out the expected output.
    std::vector<float> left = in, right = in;
    for (int done = 0; done < (int) in.size(); done += block)
    {
        const int len = std::min (block, (int) in.size() - done);
        float* ptrs[2] { left.data() + done, right.data() + done };
        EXPECT_TRUE (amp.process (ptrs, channels, len, controlsAt (done)));
    }
    return left;
}

PowerAmp::Controls on()
{
    return PowerAmp::Controls {};
}
} // namespace

// A new configuration cannot be blended with the old one, so the output goes through silence: 960
// samples of fade-out, 9600 of hold and 960 of fade-in. Each case changes a single control, to
// show that this control alone sets off the sequence.
TEST (PowerAmpSwitching, ConfigurationChangeFadesOutHoldsAndFadesIn)
{
    struct Case
    {
        const char* what;
        std::function<void (PowerAmp::Controls&)> change;
    };
    const Case cases[] {
        { "tube", [] (auto& c) { c.tube = 2; } },
        { "class", [] (auto& c) { c.topology = 1; } },
        { "bandwidth", [] (auto& c) { c.bandwidth = 1; } },
        { "offline rendering", [] (auto& c) { c.stage = 3; } },
    };
    // The switch falls on a block boundary, 16 * 256, so it takes effect at exactly that sample.
    // The last 512 samples lie after the fade-in, at full level.
    const int switchAt = 4096, n = 4096 + 960 + 9600 + 960 + 512;
    const auto in = tone (n, 220.0, 0.3f);

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        PowerAmp amp, reference;
        amp.prepare (48000.0, 256, 2);
        reference.prepare (48000.0, 256, 2);
        const auto out = runAmp (amp, in, 256, [&] (int at)
        {
            auto c = on();
            if (at >= switchAt)
                k.change (c);
            return c;
        });
        const auto ref = runAmp (reference, in, 256, [] (int) { return on(); });

        // Until the switch both amps have had the same input and controls, so any difference would
        // come from state not set by prepare.
        for (int i = 0; i < switchAt; ++i)
            ASSERT_EQ (out[(size_t) i], ref[(size_t) i]) << i;
        // The old configuration keeps playing while it fades out linearly.
        for (int i = 0; i < 960; ++i)
            ASSERT_EQ (out[(size_t) (switchAt + i)], ref[(size_t) (switchAt + i)] * ((float) (959 - i) * (1.0f / 960.0f)))
                << i;
        // The fade-out gain runs from 959/960 to 0, so its last sample is already zero. With the
        // hold that makes 1 + 9600 = 9601 zeros. One zero more or less anywhere after the switch
        // breaks the count.
        int zeros = 0;
        for (int i = switchAt; i < n; ++i)
            zeros += out[(size_t) i] == 0.0f ? 1 : 0;
        EXPECT_EQ (zeros, 9601);
        // Skips the 959 audible samples of the fade-out and then the 9601 zeros, which gives
        // sample 14656 for the start of the fade-in.
        const int fadeIn = switchAt + 959 + 9601;
        EXPECT_EQ (out[(size_t) fadeIn - 1], 0.0f);
        EXPECT_NE (out[(size_t) fadeIn], 0.0f);
        // The fade-in ends at full level: the last part is louder than its first samples.
        float early = 0.0f, late = 0.0f;
        // After 48 of 960 steps the fade-in has reached only 0.05 of full level, which leaves
        // ample room for the factor of 10 below.
        for (int i = 0; i < 48; ++i)
        {
            early = std::max (early, std::abs (out[(size_t) (fadeIn + i)]));
            late = std::max (late, std::abs (out[(size_t) (n - 48 + i)]));
        }
        EXPECT_GT (late, 10.0f * early);
    }
}

// If the old configuration is asked for again before the fade-out ends, it is still running, so
// the gain can turn round where it is. No hold is needed and the output stays a scaled copy of the
// reference.
TEST (PowerAmpSwitching, ChangeAndBackDuringFadeOutRisesWithoutHold)
{
    const int switchAt = 2048, back = switchAt + 100, n = switchAt + 2048;
    const auto in = tone (n, 330.0, 0.3f);
    PowerAmp amp, reference;
    amp.prepare (48000.0, 64, 2);
    reference.prepare (48000.0, 64, 2);
    // Blocks of 4 let both changes land exactly, since 2048 and 2148 are multiples of 4.
    const auto out = runAmp (amp, in, 4, [&] (int at)
    {
        auto c = on();
        if (at >= switchAt && at < back)
            c.tube = 3;
        return c;
    });
    const auto ref = runAmp (reference, in, 4, [] (int) { return on(); });

    int gain = 960;
    for (int i = switchAt; i < n; ++i)
    {
        // The gain falls from 960 to 860 in the 100 samples before the return, then climbs back
        // and stays at 960.
        gain = i < back ? gain - 1 : std::min (gain + 1, 960);
        // The gain is multiplied by 1.0f / 960.0f and not divided by 960, because the two round
        // differently and the comparison is exact.
        ASSERT_EQ (out[(size_t) i], ref[(size_t) i] * ((float) gain * (1.0f / 960.0f))) << i;
    }
}

// Switching off needs no silence, because the dry signal is always available to fade to. The wet
// and dry weights add up to 1: at i = 479 the position is 480, and each side counts half.
TEST (PowerAmpSwitching, EnableOffCrossfadesToTheAlignedDrySignal)
{
    const int offAt = 3072, n = offAt + 2000;
    const auto in = tone (n, 110.0, 0.4f);
    PowerAmp amp, reference;
    amp.prepare (48000.0, 128, 2);
    reference.prepare (48000.0, 128, 2);
    const auto out = runAmp (amp, in, 128, [&] (int at)
    {
        auto c = on();
        c.enabled = at < offAt ? 1 : 0;
        return c;
    });
    const auto ref = runAmp (reference, in, 128, [] (int) { return on(); });

    for (int i = 0; i < n - offAt; ++i)
    {
        const int pos = std::max (960 - (i + 1), 0);
        // The dry sample is taken 31 samples back, where the wet path is as well. Without that
        // shift the mix would colour the sound during the fade.
        const float dry = in[(size_t) (offAt + i - 31)];
        const float want = pos == 0 ? dry
                                    : ref[(size_t) (offAt + i)] * ((float) pos * (1.0f / 960.0f))
                                          + dry * (1.0f - (float) pos * (1.0f / 960.0f));
        ASSERT_EQ (out[(size_t) (offAt + i)], want) << i;
    }
}

// The tube changes at sample 512 while the amp is off. On switching on, the new configuration must
// not be heard before its hold is over, so the dry signal fades out into silence instead of into
// the wet signal.
TEST (PowerAmpSwitching, ChangeWhileOffIsHeldMutedWhenSwitchedOn)
{
    const int onAt = 1024, n = onAt + 960 + 9600 + 200;
    const auto in = tone (n, 150.0, 0.4f);
    PowerAmp amp;
    amp.prepare (48000.0, 512, 2);
    const auto out = runAmp (amp, in, 32, [&] (int at)
    {
        auto c = on();
        c.enabled = at >= onAt ? 1 : 0;
        c.tube = at >= onAt / 2 ? 1 : 0;
        return c;
    });
    for (int i = 0; i < 960; ++i)
    {
        // The wet share is silent here, so only the falling dry weight is left. It reaches 0 after
        // 960 samples.
        const float w = (float) (i + 1) * (1.0f / 960.0f);
        ASSERT_EQ (out[(size_t) (onAt + i)], in[(size_t) (onAt + i - 31)] * (1.0f - w)) << i;
    }
    // The hold counts from the moment of switching on and overlaps the crossfade, so the sound
    // returns after about 9600 samples and not after 960 + 9600.
    for (int i = onAt + 960; i < onAt + 9600; ++i)
        ASSERT_EQ (out[(size_t) i], 0.0f) << i;
    EXPECT_NE (out[(size_t) (onAt + 9601)], 0.0f);
}

// One call with 3000 samples must match 46 calls of 64 and a last one of 56, so the splitting
// inside process cannot be heard.
TEST (PowerAmpSwitching, LongBlocksMatchMaxBlockSizedCalls)
{
    const int n = 3000;
    const auto in = tone (n, 440.0, 0.5f);
    PowerAmp whole, pieces;
    whole.prepare (48000.0, 64, 2);
    pieces.prepare (48000.0, 64, 2);
    const auto a = runAmp (whole, in, n, [] (int) { return on(); });
    const auto b = runAmp (pieces, in, 64, [] (int) { return on(); });
    ASSERT_EQ (a, b);
}

TEST (PowerAmpSwitching, NewSampleRateRedesignsEveryBand)
{
    // After running at 44.1 kHz and preparing for 96 kHz, the amp must sound exactly like
    // one prepared for 96 kHz from the start: no band may keep 44.1 kHz coefficients.
    const auto warmUp = tone (4000, 200.0, 0.3f, 44100.0);
    const auto in = tone (6000, 200.0, 0.3f, 96000.0);
    PowerAmp moved, fresh;
    // The warm-up fills filters, followers and delay lines at the old rate. Equality with the
    // fresh amp therefore also shows that prepare clears this state.
    moved.prepare (44100.0, 256, 2);
    runAmp (moved, warmUp, 256, [] (int) { return on(); });
    moved.prepare (96000.0, 256, 2);
    fresh.prepare (96000.0, 256, 2);
    const auto a = runAmp (moved, in, 256, [] (int) { return on(); });
    const auto b = runAmp (fresh, in, 256, [] (int) { return on(); });
    ASSERT_EQ (a, b);
}

// Covers rates from 8 kHz to 384 kHz with blocks from 1 to 8192 samples, while both the samples
// and the knobs take non-finite or huge values.
TEST (PowerAmpRobustness, BadInputStaysFiniteAndBoundedWithoutAllocating)
{
    const float bad[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity(), 1e30f, -1e30f, 3.0e38f };
    struct Setting { double rate; int block; int stage; };
    const Setting settings[] { { 8000.0, 1, 0 }, { 22050.0, 7, 0 }, { 44100.0, 8192, 3 }, { 96000.0, 333, 0 },
                               { 192000.0, 512, 3 }, { 384000.0, 8192, 0 } };
    for (const auto& s : settings)
    {
        SCOPED_TRACE (s.rate);
        PowerAmp amp;
        amp.prepare (s.rate, s.block, 2);
        // At least three blocks, so that the call with bad knobs has a normal one on either side,
        // and at least 50 ms for the small block sizes.
        const int n = std::max (3 * s.block, (int) (0.05 * s.rate));
        auto in = tone (n, 100.0, 0.9f, s.rate);
        // Since 37 leaves a remainder of 1 when divided by 6, each bad sample uses the next value
        // in the list, and all six come up in turn right up to the end of the signal.
        for (int i = n / 5; i < n; i += 37)
            in[(size_t) i] = bad[(size_t) (i % 6)];

        std::vector<float> left = in, right = in;
        // Counting starts after the buffers exist, so only allocations made while processing are
        // counted.
        AllocationCounter::Scope allocations;
        for (int done = 0, call = 0; done < n; done += s.block, ++call)
        {
            PowerAmp::Controls c;
            c.stage = s.stage;
            c.tube = s.block % 2 != 0 ? -1 : 7; // out of range: clamped
            // The knobs turn bad on the second of every three calls and good again on the next, so
            // recovery is tested as well as the fallback.
            if (call % 3 == 1)
            {
                c.volume = std::numeric_limits<float>::quiet_NaN();
                c.presence = std::numeric_limits<float>::infinity();
                c.depth = -std::numeric_limits<float>::infinity();
                c.tight = std::numeric_limits<float>::quiet_NaN();
            }
            const int len = std::min (s.block, n - done);
            float* ptrs[2] { left.data() + done, right.data() + done };
            ASSERT_TRUE (amp.process (ptrs, 2, len, c));
        }
        EXPECT_EQ (allocations.finish(), 0u);

        for (int i = 0; i < n; ++i)
        {
            ASSERT_TRUE (std::isfinite (left[(size_t) i]) && std::isfinite (right[(size_t) i])) << i;
            ASSERT_LT (std::abs (left[(size_t) i]), 100.0f) << i;
        }
        // The amp is not left silent by the bursts.
        float tail = 0.0f;
        // The last tenth still contains bad samples, so the amp has to keep producing sound
        // between them and not only after they stop.
        for (int i = n - n / 10; i < n; ++i)
            tail = std::max (tail, std::abs (left[(size_t) i]));
        EXPECT_GT (tail, 0.0f);
    }
}

// With the amp off, NaN samples still have to be replaced by finite ones, while a huge but finite
// value passes unchanged. The sample at index 3 comes out at 3 + 31 = 34.
TEST (PowerAmpRobustness, BypassedAmpPassesNoNonFiniteSamples)
{
    PowerAmp amp;
    amp.prepare (48000.0, 64, 1);
    std::vector<float> x (64, std::numeric_limits<float>::quiet_NaN());
    x[3] = 1e30f;
    float* ptrs[1] { x.data() };
    auto c = on();
    c.enabled = 0;
    ASSERT_TRUE (amp.process (ptrs, 1, 64, c));
    EXPECT_EQ (x[34], 1e30f); // finite samples pass as they are, 31 samples late
    for (float v : x)
        EXPECT_TRUE (std::isfinite (v));
}

// Level 0 is the reference, and levels 1 and 2 must reproduce its output for each row of settings.
TEST (PowerAmpSimd, EveryVectorWidthGivesTheSameBits)
{
    // The vector paths keep the scalar operation order per value, so all of them must agree
    // to the bit, over every tube and class, mono and stereo, and the controls that switch
    // the loop's shaping on (asymmetry, dead zone), its output core (bandwidth) or move its
    // supply and stage.
    struct Case { int tube, topology, stage, channels; float volume, asymmetry, deadZone; int supply, bandwidth; };
    const Case cases[] = {
        { 0, 0, 0, 2, 5.0f, 0.0f, 0.0f, 3, 3 }, { 1, 0, 0, 2, 9.0f, 0.0f, 0.0f, 3, 3 }, { 2, 1, 0, 2, 7.0f, 0.5f, 0.0f, 1, 2 },
        { 3, 0, 0, 1, 8.0f, 0.0f, 0.6f, 0, 3 }, { 1, 1, 1, 2, 6.0f, 0.2f, 0.0f, 2, 0 }, { 0, 1, 2, 1, 10.0f, 0.0f, 0.0f, 3, 3 },
        { 2, 0, 3, 2, 4.0f, 0.3f, 0.4f, 3, 1 }, { 3, 1, 0, 2, 2.0f, 1.0f, 0.0f, 0, 3 },
    };
    const auto input = ramp (3000, 0.004f);
    for (const auto& c : cases)
    {
        PowerAmp::Controls controls;
        controls.tube = c.tube;
        controls.topology = (std::uint8_t) c.topology;
        controls.stage = c.stage;
        controls.volume = c.volume;
        controls.asymmetry = c.asymmetry;
        controls.deadZone = c.deadZone;
        controls.supply = c.supply;
        controls.bandwidth = c.bandwidth;

        std::vector<float> outputs[3];
        for (int level = 0; level < 3; ++level)
        {
            PowerAmp amp;
            amp.prepare (48000.0, 128, c.channels);
            amp.setSimdLevel ((SimdLevel) level);
            StereoBuffer buffer ((int) input.size());
            // The right channel is the input reversed, inverted and scaled by 0.7. Two different
            // channels expose a vector path that swaps or mixes its lanes.
            buffer.left = input;
            for (size_t i = 0; i < input.size(); ++i)
                buffer.right[i] = -0.7f * input[(input.size() - 1 - i)];
            // Uneven chunks and a control change on the way, so ramps and block edges are covered.
            for (int start = 0; start < (int) input.size();)
            {
                // 173 is more than the prepared 128, so process splits a full chunk into 128 and
                // 45 samples. The volume first halves at the chunk starting at 1557.
                const int n = std::min (173, (int) input.size() - start);
                float* chunk[2] { buffer.left.data() + start, buffer.right.data() + start };
                if (start > 1500)
                    controls.volume = c.volume * 0.5f;
                ASSERT_TRUE (amp.process (chunk, c.channels, n, controls));
                start += n;
            }
            // The controls are shared by the three levels, so the volume has to be restored or the
            // next level would start at half volume.
            controls.volume = c.volume;
            outputs[level] = buffer.left;
            outputs[level].insert (outputs[level].end(), buffer.right.begin(), buffer.right.end());
        }
        // The comparison is by bytes, so even a zero with a different sign counts as a mismatch.
        for (int level = 1; level < 3; ++level)
            EXPECT_EQ (std::memcmp (outputs[0].data(), outputs[level].data(), sizeof (float) * outputs[0].size()), 0)
                << "tube " << c.tube << ", class " << c.topology << ", stage " << c.stage << ", level " << level;
    }
}

TEST (PowerAmpSimd, EveryVectorWidthGivesTheSameBitsWhileTheToneBandsRamp)
{
    // Tone controls moving every chunk keep the base-rate bands ramping between designs, the
    // path the vector widths run with both channels in one pair of lanes.
    for (const int channels : { 1, 2 })
    {
        std::vector<float> outputs[3];
        for (int level = 0; level < 3; ++level)
        {
            PowerAmp amp;
            amp.prepare (48000.0, 64, channels);
            amp.setSimdLevel ((SimdLevel) level);
            StereoBuffer buffer (2400);
            buffer.left = ramp (2400, 0.004f);
            // A different slope and sign on the right keep the two channels apart, so lanes mixed
            // up in the shared vectors would show.
            buffer.right = ramp (2400, -0.003f);
            PowerAmp::Controls controls;
            controls.tube = 2;
            for (int start = 0, k = 0; start < 2400; start += 48, ++k)
            {
                // The factors 1, 3, 7 and 5 share no divisor with 11, so each knob moves on every
                // call and visits all values from 0 to 10. With 48 samples per call there are 50
                // such changes.
                controls.presence = (float) (k % 11);
                controls.depth = (float) ((k * 3) % 11);
                controls.tight = (float) ((k * 7) % 11);
                controls.contour = (float) ((k * 5) % 11);
                float* chunk[2] { buffer.left.data() + start, buffer.right.data() + start };
                ASSERT_TRUE (amp.process (chunk, channels, 48, controls));
            }
            // Both channels go into one array, so a single comparison covers them. In the mono run
            // the right half is the untouched input at each level.
            outputs[level] = buffer.left;
            outputs[level].insert (outputs[level].end(), buffer.right.begin(), buffer.right.end());
        }
        for (int level = 1; level < 3; ++level)
            EXPECT_EQ (std::memcmp (outputs[0].data(), outputs[level].data(), sizeof (float) * outputs[0].size()), 0)
                << channels << " channels, level " << level;
    }
}
