/*
 * Exercises a bank of six reverb modes, where modes 0 to 4 each have a tank and mode 5 is the
 * spring. Tests push blocks through process with a mode and a decay, then compare the rendered
 * samples or the state the call left behind. process works in place: it takes the left buffer and
 * an optional right input, then overwrites the left buffer and the right output. The stored decays
 * and a running crossfade carry over between calls, so the order of calls and the block lengths
 * matter here.
 */
#include "reverb/ReverbBank.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
// The bank holds its engines, the spring's rings included, as direct members, so it is created on
// the heap.
std::unique_ptr<ReverbBank> preparedBank (double fs = 48000.0, int mode = 0, float decay = 2.0f)
{
    auto bank = std::make_unique<ReverbBank>();
    bank->prepare (fs, mode, decay);
    return bank;
}

/** Renders an impulse on both channels in 128-sample blocks; returns the left+right energy per sample. */
std::vector<double> impulseEnergy (ReverbBank& bank, int mode, float decay, int samples)
{
    std::vector<double> energy ((std::size_t) samples);
    std::vector<float> l (128), r (128);
    // Whole blocks are rendered even when samples is not a multiple of 128: for 200 samples the
    // second block runs in full and its last 56 outputs are dropped.
    for (int start = 0; start < samples; start += 128)
    {
        // process has overwritten both buffers with output; without clearing them the tail would
        // be fed back in as new input.
        std::fill (l.begin(), l.end(), 0.0f);
        std::fill (r.begin(), r.end(), 0.0f);
        if (start == 0)
            l[0] = r[0] = 1.0f;
        bank.process (l.data(), r.data(), r.data(), 128, mode, decay);
        for (int i = 0; i < 128 && start + i < samples; ++i)
            energy[(std::size_t) (start + i)] = (double) l[(std::size_t) i] * l[(std::size_t) i] + (double) r[(std::size_t) i] * r[(std::size_t) i];
    }
    return energy;
}

/** Decay time from the backward-integrated energy between -5 and -25 dB, extrapolated to 60 dB. */
double measuredDecaySeconds (const std::vector<double>& energy, double fs)
{
    std::vector<double> edc (energy.size() + 1, 0.0);
    // Summing from the end makes edc[i] the energy still to come from sample i on. That curve
    // never rises, so the first sample at or below a threshold marks its crossing.
    for (std::size_t i = energy.size(); i-- > 0;)
        edc[i] = edc[i + 1] + energy[i];
    const double total = edc[0];
    double t5 = -1.0, t25 = -1.0;
    for (std::size_t i = 0; i < energy.size(); ++i)
    {
        // The floor stops the logarithm at -300 dB once no energy remains. For a silent response
        // total is 0, the ratio is NaN, neither comparison holds and the function returns -1.
        const double db = 10.0 * std::log10 (std::max (edc[i] / total, 1e-30));
        if (t5 < 0.0 && db <= -5.0)
            t5 = (double) i / fs;
        if (t25 < 0.0 && db <= -25.0)
        {
            t25 = (double) i / fs;
            break;
        }
    }
    // The span from -5 to -25 dB is a third of 60 dB: crossings at 0.1 s and 0.5 s give 3 * 0.4 =
    // 1.2 s.
    return t5 >= 0.0 && t25 > t5 ? 3.0 * (t25 - t5) : -1.0;
}
} // namespace

TEST (ReverbBank, OutputGainPerMode)
{
    const float expected[6] { 0.32658783f, 0.28840315f, 0.23768403f, 0.23713738f, 0.32621205f, 0.31878656f };
    auto bank = preparedBank();
    for (int m = 0; m < 6; ++m)
    {
        // Exact comparison on purpose: the static table and the prepared bank must hold the same
        // floats, with no rounding in between.
        EXPECT_EQ (ReverbBank::kModeGains[m], expected[m]) << m;
        EXPECT_EQ (bank->modeGain[m], expected[m]) << m;
    }
}

TEST (ReverbBank, PlateAtTwoSecondsReadsOneTableEntry)
{
    EXPECT_NEAR (ReverbBank::tankLoopGain (0, 2.0f), 0.5151909079416819, 1e-9);
    auto bank = preparedBank (48000.0, 0, 2.0f);
    EXPECT_NEAR (bank->tanks[0].decayGain, 0.51519f, 1e-5f);
    EXPECT_FLOAT_EQ (bank->tanks[0].decayDiffusion2, 0.5f);
    // A one-pole coefficient for 5 kHz, exp (-0.6545) or about 0.5197 at 48 kHz. It depends on the
    // sample rate, so another rate needs another value.
    EXPECT_FLOAT_EQ (bank->tanks[0].damping, (float) std::exp (-2.0 * 3.141592653589793 * 5000.0 / 48000.0));
}

TEST (ReverbBank, LoopGainsAreFinitePositiveAndGrowWithDecay)
{
    // Mode 5 is left out because it has no tank loop gain.
    for (int mode = 0; mode < 5; ++mode)
    {
        double previous = 0.0;
        // Steps of 5% visit 76 decay times between 0.25 and 10 s, close enough together to show a
        // dip between neighbouring values.
        for (float s = 0.25f; s <= 10.0f; s *= 1.05f)
        {
            const double u = ReverbBank::tankLoopGain (mode, s);
            ASSERT_TRUE (std::isfinite (u)) << mode << " " << s;
            ASSERT_GT (u, 0.0) << mode << " " << s;
            ASSERT_LT (u, 0.97) << mode << " " << s;
            // Equal neighbours are allowed, since a mode may clamp short decays: mode 0 treats 0.3
            // s as 0.6 s, which leaves its gain flat there.
            ASSERT_GE (u, previous - 1e-12) << mode << " " << s;
            previous = u;
        }
    }
}

TEST (ReverbBank, DecayIsClampedPerMode)
{
    auto bank = preparedBank();
    // stored is what lastDecay must hold after the request; actsAs is the decay whose loop gain
    // results. They differ for mode 0, which remembers 0.3 s but sounds like 0.6 s.
    struct Case
    {
        int mode;
        float requested;
        float stored;
        float actsAs;
    };
    const float nan = std::nanf ("");
    for (const auto& c : { Case { 1, 0.1f, 0.25f, 0.25f }, Case { 0, 0.3f, 0.3f, 0.6f }, Case { 2, 20.0f, 10.0f, 10.0f },
                           Case { 3, nan, 2.0f, 2.0f }, Case { 4, INFINITY, 2.0f, 2.0f }, Case { 5, 0.1f, 0.25f, 0.25f } })
    {
        bank->setDecay (c.mode, c.requested);
        EXPECT_EQ (bank->lastDecay[c.mode], c.stored) << c.mode;
        if (c.mode < 5)
        {
            const float gain = bank->tanks[c.mode].decayGain;
            // A repeated decay is skipped, so a different one goes in first. Otherwise setting
            // actsAs could leave the old gain in place and the comparison would prove nothing.
            // Mode 1 goes 0.25, 5, 0.25; mode 0 goes 0.3, 1.3, 0.6.
            bank->setDecay (c.mode, c.actsAs == c.stored ? 5.0f : c.stored + 1.0f);
            bank->setDecay (c.mode, c.actsAs);
            EXPECT_NEAR (bank->tanks[c.mode].decayGain, gain, gain * 1e-5f) << c.mode;
        }
        else
        {
            // The spring records the decay it was handed, 0.25 s, although its gains treat that
            // value as 0.3 s.
            EXPECT_EQ (bank->spring.lastDecay, 0.25);
        }
    }
}

TEST (ReverbBank, SameDecayTwiceDoesNothing)
{
    auto bank = preparedBank();
    bank->setDecay (3, 1.5f);
    // A marker that no recomputation would produce: it survives if the second call is skipped and
    // vanishes once the decay really changes.
    bank->tanks[3].decayGain = 0.123f;
    bank->setDecay (3, 1.5f);
    EXPECT_EQ (bank->tanks[3].decayGain, 0.123f);
    bank->setDecay (3, 1.6f);
    EXPECT_NE (bank->tanks[3].decayGain, 0.123f);
}

TEST (ReverbBank, ModeSwitchCrossfadesFor20msAndQueuesTheNextOne)
{
    auto bank = preparedBank (48000.0, 0, 2.0f);
    EXPECT_EQ (bank->fadeLength, 960);
    std::vector<float> l (1000, 0.1f), r (1000, 0.1f);
    bank->process (l.data(), r.data(), r.data(), 100, 0, 2.0f);

    // One sample short of the 960 that 20 ms take at 48 kHz, so the fade from 0 to 1 is still open
    // by exactly one sample.
    bank->process (l.data(), r.data(), r.data(), 959, 1, 2.0f);
    EXPECT_EQ (bank->getCurrentMode(), 1);
    EXPECT_TRUE (bank->isCrossfading());
    EXPECT_EQ (bank->previous, 0);

    // Asking for mode 2 during the fade changes nothing yet.
    bank->process (l.data(), r.data(), r.data(), 0, 2, 2.0f);
    EXPECT_EQ (bank->getCurrentMode(), 1);
    // This sample finishes the fade, yet the request for mode 2 is not taken up within the same
    // call; it waits for the next one.
    bank->process (l.data(), r.data(), r.data(), 1, 2, 2.0f);
    EXPECT_FALSE (bank->isCrossfading());
    EXPECT_EQ (bank->getCurrentMode(), 1);

    // With n = 0 the pending change is taken at once and nothing is rendered.
    EXPECT_EQ (bank->process (l.data(), r.data(), r.data(), 0, 2, 2.0f), 0.0f);
    EXPECT_EQ (bank->getCurrentMode(), 2);
    EXPECT_EQ (bank->previous, 1);

    // Unlike a mode change through process, restart takes effect at once, without a fade, and
    // stores the new decay.
    bank->restart (5, 3.0f);
    EXPECT_EQ (bank->getCurrentMode(), 5);
    EXPECT_FALSE (bank->isCrossfading());
    EXPECT_EQ (bank->lastDecay[5], 3.0f);
}

TEST (ReverbBank, NonFiniteInputBecomesSilence)
{
    auto a = preparedBank();
    auto b = preparedBank();
    std::vector<float> la (512, 0.0f), ra (512, 0.0f), lb (512, 0.0f), rb (512, 0.0f);
    la[0] = ra[0] = lb[0] = rb[0] = 0.5f;
    // Bank b has plain zeros at these two positions. Equal vectors also show that no NaN reached
    // the output, as NaN never equals itself.
    la[10] = std::nanf ("");
    ra[20] = INFINITY;
    a->process (la.data(), ra.data(), ra.data(), 512, 0, 2.0f);
    b->process (lb.data(), rb.data(), rb.data(), 512, 0, 2.0f);
    EXPECT_EQ (la, lb);
    EXPECT_EQ (ra, rb);
}

TEST (ReverbBank, EngineThatBlowsUpIsResetAndSilenced)
{
    auto bank = preparedBank (48000.0, 0, 2.0f);
    std::vector<float> l (600, 0.25f), r (600, 0.25f);
    bank->process (l.data(), r.data(), r.data(), 600, 0, 2.0f);

    // Poisons the loop directly, since setDecay replaces a NaN decay and would not let one
    // through.
    bank->tanks[0].decayGain = std::nanf ("");
    std::fill (l.begin(), l.end(), 0.25f);
    std::fill (r.begin(), r.end(), 0.25f);
    const float peak = bank->process (l.data(), r.data(), r.data(), 600, 0, 2.0f);
    EXPECT_EQ (peak, 0.0f);
    for (std::size_t i = 0; i < l.size(); ++i)
    {
        ASSERT_EQ (l[i], 0.0f);
        ASSERT_EQ (r[i], 0.0f);
    }

    // The same guard holds for the engine that is fading out.
    bank->tanks[0].decayGain = 0.5f;
    // The decay has to differ from the stored 2 s, or the call would be skipped and the gain not
    // recomputed.
    bank->setDecay (0, 3.0f);
    bank->process (l.data(), r.data(), r.data(), 600, 0, 3.0f);
    bank->tanks[0].decayGain = std::nanf ("");
    std::fill (l.begin(), l.end(), 0.25f);
    // Asking for mode 1 turns the poisoned tank 0 into the outgoing engine. With 600 of 960 fade
    // samples rendered, it contributes to the whole block.
    bank->process (l.data(), r.data(), r.data(), 600, 1, 3.0f);
    for (float v : l)
        ASSERT_TRUE (std::isfinite (v));
}

TEST (ReverbBank, ImpulseDecaysInEveryModeAndLongerWithMoreDecay)
{
    const double fs = 48000.0;
    for (int mode = 0; mode < 6; ++mode)
    {
        double times[2] {};
        const float decays[2] { 1.0f, 4.0f };
        for (int k = 0; k < 2; ++k)
        {
            // A new bank for each decay, so that no tail from the previous run adds to the
            // measured energy.
            auto bank = preparedBank (fs, mode, decays[k]);
            const auto energy = impulseEnergy (*bank, mode, decays[k], (int) (fs * 4.0));
            times[k] = measuredDecaySeconds (energy, fs);
            EXPECT_GT (times[k], 0.0) << "mode " << mode << " decay " << decays[k];

            // The end of the rendered time holds far less energy than the start.
            double head = 0.0, tail = 0.0;
            for (std::size_t i = 0; i < (std::size_t) (fs * 0.5); ++i)
                head += energy[i];
            for (std::size_t i = energy.size() - (std::size_t) (fs * 0.5); i < energy.size(); ++i)
                tail += energy[i];
            EXPECT_GT (head, 0.0) << "mode " << mode;
            EXPECT_LT (tail, head * 0.1) << "mode " << mode << " decay " << decays[k];
        }
        // Four times the decay must give at least 1.8 times the measured time; the wide margin
        // leaves room for modes that do not follow the setting exactly.
        EXPECT_GT (times[1], times[0] * 1.8) << "mode " << mode;
    }
}

TEST (ReverbBank, EveryModeSwitchInTheMiddleOfATailStaysFinite)
{
    auto bank = preparedBank (48000.0, 0, 6.0f);
    std::vector<float> l (256), r (256);
    for (int from = 0; from < 6; ++from)
    {
        for (int to = 0; to < 6; ++to)
        {
            bank->restart (from, 6.0f);
            // Two loud blocks, then silence: the switch at block 20 falls on a tail, and the
            // remaining 20 blocks (5120 samples) outlast the 960-sample fade.
            for (int block = 0; block < 40; ++block)
            {
                for (int i = 0; i < 256; ++i)
                    l[(std::size_t) i] = r[(std::size_t) i] = block < 2 ? (i % 7 == 0 ? 1.0f : -0.5f) : 0.0f;
                const float peak = bank->process (l.data(), r.data(), r.data(), 256, block < 20 ? from : to, 6.0f);
                ASSERT_TRUE (std::isfinite (peak)) << from << "->" << to;
                ASSERT_LT (peak, 100.0f) << from << "->" << to;
            }
        }
    }
}

TEST (ReverbBank, HostileInputAndRatesStayFiniteWithoutAllocation)
{
    const float hostile[] { INFINITY, -INFINITY, std::nanf (""), 1e30f, -1e30f, 3.0e38f, 100.0f, 1e-40f };
    for (double fs : { 8000.0, 11025.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 })
    {
        auto bank = preparedBank (fs, 0, 2.0f);
        std::vector<float> l (300), r (300);
        // Counting starts after the bank and the buffers exist, so only the work done while
        // rendering and resetting must stay free of allocations.
        AllocationCounter::Scope scope;
        for (int block = 0; block < 60; ++block)
        {
            for (int i = 0; i < 300; ++i)
                l[(std::size_t) i] = r[(std::size_t) i] = hostile[(std::size_t) (block + i) % std::size (hostile)];
            const int mode = (block / 7) % 6;
            // Besides NaN this yields 0 (block 12) and 11 (block 23), which lie outside the range
            // of 0.25 to 10 s.
            const float decay = block % 11 == 0 ? std::nanf ("") : (float) (block % 12);
            // Even blocks pass no right input, while the right output is always supplied.
            const float peak = bank->process (l.data(), block % 2 ? r.data() : nullptr, r.data(), 300, mode, decay);
            ASSERT_TRUE (std::isfinite (peak)) << fs;
            for (int i = 0; i < 300; ++i)
                ASSERT_TRUE (std::isfinite (l[(std::size_t) i])) << fs;
        }
        // Mode numbers outside 0 to 5 must be survived as well, and without allocating.
        bank->process (l.data(), r.data(), r.data(), 300, -7, 2.0f);
        bank->process (l.data(), r.data(), r.data(), 300, 99, 2.0f);
        bank->reset();
        EXPECT_EQ (scope.finish(), 0u) << fs;
    }
}
