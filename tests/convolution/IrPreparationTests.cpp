#include <gtest/gtest.h>

#include "convolution/IrSlot.h"
#include "processor/AudioEngine.h"
#include "support/TestSignals.h"

#include <cmath>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;

std::vector<float> impulse (int length, float amplitude, int at = 0)
{
    std::vector<float> x ((size_t) length, 0.0f);
    x[(size_t) at] = amplitude;
    return x;
}

// Hands a mono IR to a fresh, unprepared slot (so it stays pending and readable).
void setMono (IrSlot& slot, const std::vector<float>& ir, double rate)
{
    const float* channels[] = { ir.data() };
    slot.setImpulseResponse (channels, 1, (int) ir.size(), rate);
}
} // namespace

TEST (IrPreparation, ResamplesOnlyWhenTheRatesDifferBeyondTolerance)
{
    struct Case { double irRate; int length; int expected; };
    const Case cases[] = {
        { 44100.0, 44100, 48000 },    // one second stays one second
        { 96000.0, 9600, 4800 },
        { 48000.01, 1000, 1000 },     // within 1e-6 of the slot's rate
        { 4000.0, 1000, 1000 },       // below 8 kHz: taken at the slot's rate
        { std::nan (""), 1000, 1000 },
    };
    for (const auto& c : cases)
    {
        IrSlot slot;
        slot.normalise = false;
        setMono (slot, impulse (c.length, 1.0f), c.irRate);
        EXPECT_TRUE (slot.pendingIr.ready) << c.irRate;
        EXPECT_EQ (slot.pendingIr.length, c.expected) << c.irRate;
        EXPECT_EQ ((int) slot.pendingIr.channels[0].size(), c.expected) << c.irRate;
    }
}

TEST (IrPreparation, ResampledSineKeepsItsFrequencyAndLevel)
{
    // 44.1 kHz repeats its kernel fractions often, 47,000.3 Hz never: the same quality.
    for (const double irRate : { 44100.0, 47000.3, 96000.0 })
    {
        const int length = (int) irRate / 4;
        std::vector<float> sine ((size_t) length);
        for (int i = 0; i < length; ++i)
            sine[(size_t) i] = (float) std::sin (2.0 * kPi * 1000.0 * (i + 0.5) / irRate);

        IrSlot slot;
        slot.normalise = false;
        setMono (slot, sine, irRate);

        // Output sample i sits at time (i + 0.5) / 48000, the same centre alignment.
        const auto& out = slot.pendingIr.channels[0];
        double err = 0.0;
        int count = 0;
        for (size_t i = 200; i + 200 < out.size(); ++i)
        {
            const double want = std::sin (2.0 * kPi * 1000.0 * (i + 0.5) / 48000.0);
            err += (out[i] - want) * (out[i] - want);
            ++count;
        }
        EXPECT_LT (std::sqrt (err / count), 1e-3) << irRate;
    }
}

TEST (IrPreparation, ResamplingKeepsAConstantConstant)
{
    IrSlot slot;
    slot.normalise = false;
    setMono (slot, std::vector<float> (4410, 0.5f), 44100.0);
    const auto& out = slot.pendingIr.channels[0];
    ASSERT_EQ (out.size(), 4800u);
    for (size_t i = 40; i + 40 < out.size(); ++i)
        ASSERT_NEAR (out[i], 0.5f, 1e-6f) << i;
}

// The resampler's definition, computed directly for every output: a 64-tap sinc at
// 0.95 x the lower Nyquist frequency under a Kaiser window (beta 8), divided by its sum.
std::vector<double> directWindowedSinc (const std::vector<float>& x, double irRate, double slotRate, size_t outputs)
{
    auto i0 = [] (double v) {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 60; ++k)
            sum += (term *= v * v / (4.0 * k * k));
        return sum;
    };
    const double ratio = slotRate / irRate, cutoff = 0.475 * std::min (1.0, ratio);
    std::vector<double> y (outputs);
    for (size_t i = 0; i < outputs; ++i)
    {
        const double t = ((double) i + 0.5) / ratio - 0.5, b = std::floor (t);
        double acc = 0.0, sum = 0.0;
        for (int k = 0; k < 64; ++k)
        {
            const double d = t - b + 31 - k, u = d / 32.0;
            const double sinc = std::abs (d) < 1e-12 ? 2.0 * cutoff : std::sin (2.0 * kPi * cutoff * d) / (kPi * d);
            const double w = sinc * (std::abs (u) < 1.0 ? i0 (8.0 * std::sqrt (1.0 - u * u)) / i0 (8.0) : 0.0);
            const auto n = (long long) b - 31 + k;
            if (n >= 0 && n < (long long) x.size())
                acc += w * x[(size_t) n];
            sum += w;
        }
        y[i] = acc / sum;
    }
    return y;
}

TEST (IrPreparation, ResamplerMatchesADirectWindowedSincAtAwkwardRates)
{
    // Rates whose kernel fractions repeat often, rarely or never, up and down.
    const auto noise = uniformNoise (3000, 5);
    for (const double irRate : { 8017.0, 11025.0, 44100.0, 47999.0, 48000.5, 96001.0, 191999.0 })
    {
        IrSlot slot;
        slot.normalise = false;
        setMono (slot, noise, irRate);
        const auto& out = slot.pendingIr.channels[0];
        const auto want = directWindowedSinc (noise, irRate, 48000.0, out.size());
        double error = 0.0, power = 0.0;
        for (size_t i = 0; i < out.size(); ++i)
        {
            error += (out[i] - want[i]) * (out[i] - want[i]);
            power += want[i] * want[i];
        }
        EXPECT_LT (10.0 * std::log10 (error / power), -100.0) << irRate;
    }
}

TEST (IrPreparation, LoudnessGainFollowsTheWeightedPowerWithinThirtyDecibels)
{
    // A unit impulse has unit power in every bin, so its weighted mean is 1.
    struct Case { float amplitude; float gain; };
    const Case cases[] = {
        { 1.0f, 1.0f },
        { 0.1f, 10.0f },
        { 0.001f, 31.622776f },    // +60 dB wanted, limited to +30 dB
        { 100.0f, 0.031622775f },  // -40 dB wanted, limited to -30 dB
        { 0.0f, 1.0f },            // silence is handed over unscaled
    };
    for (const auto& c : cases)
    {
        IrSlot slot;
        setMono (slot, impulse (512, c.amplitude), 48000.0);
        EXPECT_NEAR (slot.loudnessGain, c.gain, c.gain * 1e-5f) << c.amplitude;
        EXPECT_NEAR (slot.pendingIr.channels[0][0], c.amplitude * c.gain, 1e-4f) << c.amplitude;
    }

    IrSlot unit;
    setMono (unit, impulse (512, 1.0f), 48000.0);
    EXPECT_EQ (unit.loudnessDb, 0.0f);
}

TEST (IrPreparation, LoudnessWeighsTheSpectrumOfTheFirstSecondWithoutDc)
{
    // A rectangular pulse of height c and n samples has, in an N-point transform, the bin
    // powers c^2 sin^2(pi k n / N) / sin^2(pi k / N): a strongly falling spectrum with most
    // of its power at DC. The expected gain follows from that closed form.
    const auto expectedGain = [] (double c, int n, int fftSize, double rate)
    {
        double weighted = 0.0, weights = 0.0;
        for (int k = 1; k <= fftSize / 2; ++k)
        {
            const double f = k * rate / fftSize;
            const double a = 1.0 / (1.0 + (f / 2000.0) * (f / 2000.0));
            const double ratio = std::sin (kPi * k * n / fftSize) / std::sin (kPi * k / fftSize);
            weighted += a * c * c * ratio * ratio;
            weights += a;
        }
        return std::pow (10.0, -10.0 * std::log10 (weighted / weights) / 20.0);
    };

    struct Case { const char* what; int pulse; int length; double gain; };
    const Case cases[] = {
        // A quarter second: analysed whole, in 2^15 points.
        { "short pulse", 12000, 12000, expectedGain (0.0078125, 12000, 32768, 48000.0) },
        // Three seconds: only the first second counts, in 2^17 points.
        { "long pulse", 144000, 144000, expectedGain (0.0078125, 48000, 131072, 48000.0) },
        // Whatever follows the first second changes nothing.
        { "loud after one second", 48000, 96000, expectedGain (0.0078125, 48000, 131072, 48000.0) },
    };
    for (const auto& c : cases)
    {
        std::vector<float> ir ((size_t) c.length, 0.0f);
        for (int i = 0; i < c.length; ++i)
            ir[(size_t) i] = i < c.pulse ? 0.0078125f : (i % 2 == 0 ? 0.9f : -0.9f);
        IrSlot slot;
        setMono (slot, ir, 48000.0);
        ASSERT_GT (c.gain, 0.04);
        ASSERT_LT (c.gain, 30.0);
        EXPECT_NEAR (slot.loudnessGain, c.gain, c.gain * 1e-4) << c.what;
    }

    // The weighting: tones of equal level an octave band apart get gains in the ratio of
    // the square roots of their weights, 1 + (f / 2 kHz)^2.
    const auto toneGain = [] (double frequency)
    {
        std::vector<float> ir (48000);
        for (size_t i = 0; i < ir.size(); ++i)
            ir[i] = (float) (0.01 * std::sin (2.0 * kPi * frequency * (double) i / 48000.0));
        IrSlot slot;
        setMono (slot, ir, 48000.0);
        return (double) slot.loudnessGain;
    };
    EXPECT_NEAR (toneGain (8000.0) / toneGain (500.0), std::sqrt ((1.0 + 16.0) / (1.0 + 0.0625)), 0.02);
}

TEST (IrPreparation, KeepsAtMostTwoChannelsAndRefusesBadCalls)
{
    const auto a = impulse (64, 1.0f), b = impulse (64, 0.5f), c = impulse (64, 0.25f);

    IrSlot three;
    const float* channels[] = { a.data(), b.data(), c.data() };
    three.setImpulseResponse (channels, 3, 64, 48000.0);
    EXPECT_EQ (three.pendingIr.numChannels, 2);
    EXPECT_EQ (three.pendingIr.channels.size(), 2u);

    IrSlot mono;
    mono.setImpulseResponse (channels, 1, 64, 48000.0);
    EXPECT_EQ (mono.pendingIr.numChannels, 1);

    // Calls that must leave the slot exactly as it was.
    const float* withNull[] = { a.data(), nullptr };
    IrSlot untouched;
    untouched.setImpulseResponse (withNull, 2, 64, 48000.0);
    untouched.setImpulseResponse (channels, 1, 0, 48000.0);
    untouched.setImpulseResponse (nullptr, 1, 64, 48000.0);
    untouched.sampleRate = 3000000.0; // 8 kHz to 3 MHz: 50,000 samples would become 18.75 M
    const std::vector<float> longIr (50000, 0.1f);
    const float* longChannels[] = { longIr.data() };
    untouched.setImpulseResponse (longChannels, 1, 50000, 8000.0);
    EXPECT_FALSE (untouched.pendingIr.ready);
    EXPECT_TRUE (untouched.pendingIr.channels.empty());
    EXPECT_EQ (untouched.loudnessGain, 1.0f);
}

//==============================================================================
namespace
{
struct CutCase
{
    double rate;
    int total;
    int headOffset;
    bool headOn, tailOn;
    float fraction;
    int expectedLength;
    int expectedFade;
};

void loadSource (AudioEngine& engine, int slot, int channels, int total, double rate, int headOffset)
{
    auto& s = slot == 0 ? engine.slotA : engine.slotB;
    s.sourceIr.setSize (channels, total);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < total; ++i)
            s.sourceIr.setSample (c, i, 1.0f);
    s.sourceRate = rate;
    s.sampleRate = rate; // no resampling: the cut arrives as it was made
    s.normalise = false;
    s.headTrimOffset = headOffset;
    s.lastAppliedLength = s.lastAppliedStart = -1;
}
} // namespace

TEST (IrPreparation, CutKeepsTheWantedLengthAndFadesTheLastTwoMilliseconds)
{
    const CutCase cases[] = {
        { 48000.0, 1000, 300, true, false, 1.0f, 700, 96 },
        { 48000.0, 1000, 300, false, false, 1.0f, 1000, 96 },
        { 48000.0, 20000, 0, false, true, 0.0f, 48, 48 },  // at least 1 ms
        { 8000.0, 2000, 0, false, true, 0.0f, 16, 16 },    // at least 16 samples
        { 48000.0, 10, 0, false, true, 0.0f, 10, 10 },     // never more than there is
        { 48000.0, 10001, 0, false, true, 0.5f, 5001, 96 }, // lround (5000.5)
        { 48000.0, 50, 0, false, false, 1.0f, 50, 50 },
        { 48000.0, 1, 0, false, false, 1.0f, 1, 0 },       // one sample: no fade
    };

    for (const auto& c : cases)
    {
        AudioEngine engine;
        loadSource (engine, 1, 2, c.total, c.rate, c.headOffset);
        engine.applySlotIR (1, c.tailOn, c.headOn, c.fraction);

        const auto& pending = engine.slotB.pendingIr;
        ASSERT_TRUE (pending.ready);
        ASSERT_EQ (pending.length, c.expectedLength) << c.total << " " << c.fraction;
        EXPECT_EQ (engine.slotB.lastAppliedStart, c.headOn ? c.headOffset : 0);

        for (const auto& channel : pending.channels) // both channels get the same linear ramp
        {
            const int n = c.expectedLength;
            if (n > c.expectedFade)
                EXPECT_EQ (channel[(size_t) (n - c.expectedFade - 1)], 1.0f);
            if (c.expectedFade > 1)
            {
                EXPECT_EQ (channel[(size_t) (n - c.expectedFade)], 1.0f);
                EXPECT_NEAR (channel[(size_t) (n - c.expectedFade / 2)], 0.5f, 1e-5f);
                EXPECT_NEAR (channel.back(), 1.0f / (float) c.expectedFade, 1e-5f);
            }
            else
            {
                EXPECT_EQ (channel.back(), 1.0f);
            }
        }
    }
}

TEST (IrPreparation, SameCutAgainDoesNothingUntilTheSourceIsReadAgain)
{
    AudioEngine engine;
    loadSource (engine, 0, 1, 1000, 48000.0, 300);
    engine.applySlotIR (0, false, true, 1.0f);
    ASSERT_EQ (engine.slotA.pendingIr.length, 700);

    engine.slotA.pendingIr.ready = false;
    engine.applySlotIR (0, false, true, 1.0f);
    EXPECT_FALSE (engine.slotA.pendingIr.ready);

    // A different cut goes through; so does the same cut after a new read (-1 markers).
    engine.applySlotIR (0, false, false, 1.0f);
    EXPECT_TRUE (engine.slotA.pendingIr.ready);
    EXPECT_EQ (engine.slotA.pendingIr.length, 1000);

    engine.slotA.pendingIr.ready = false;
    engine.slotA.lastAppliedLength = engine.slotA.lastAppliedStart = -1;
    engine.applySlotIR (0, false, false, 1.0f);
    EXPECT_TRUE (engine.slotA.pendingIr.ready);

    // The source IR itself is never cut.
    EXPECT_EQ (engine.slotA.sourceIr.getNumSamples(), 1000);
    EXPECT_EQ (engine.slotA.sourceIr.getSample (0, 999), 1.0f);
}

TEST (IrPreparation, CutIgnoresEmptySourcesAndOffsetsBeyondTheEnd)
{
    AudioEngine engine;
    engine.applySlotIR (0, true, true, 1.0f); // nothing read yet
    engine.applySlotIR (2, true, true, 1.0f); // no such slot
    loadSource (engine, 1, 1, 100, 48000.0, 100);
    engine.applySlotIR (1, false, true, 1.0f);
    EXPECT_FALSE (engine.slotA.pendingIr.ready);
    EXPECT_FALSE (engine.slotB.pendingIr.ready);
    EXPECT_EQ (engine.slotB.lastAppliedLength, -1);
}
