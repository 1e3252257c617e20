/*
 * Compares the block-based tank and spring with slow per-sample renderings and demands the same
 * bits at three sample rates. A bank does the preparation and decay setting, and the engine under
 * test is copied out of it. A second copy is left unprocessed, because the plain rendering goes on
 * reading its coefficients from it for as long as it runs.
 */
#include "reverb/ReverbBank.h"

#include "reverb/PlainSpring.h"
#include "reverb/PlainTank.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using quillstrand::space::engines::Tank;

namespace
{
// A noise burst, a tone, then silence for the tail.
std::vector<float> testInput (int length, int channel)
{
    std::vector<float> x ((size_t) length, 0.0f);
    std::uint32_t seed = 12345u + (std::uint32_t) channel;
    // At 48 kHz the length is 24000: noise up to sample 4000, tone up to 8000, then 16000 samples
    // of silence.
    for (int i = 0; i < length / 3; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        const float noise = (float) (seed >> 8) / 16777216.0f - 0.5f;
        x[(size_t) i] = i < length / 6 ? noise : 0.3f * (float) std::sin (0.03 * i + channel);
    }
    return x;
}

// The index of the first sample whose bits differ, or the length.
size_t firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    size_t i = 0;
    // Comparing bytes tells 0.0 from -0.0, which == would not. The second vector must be at least
    // as long as the first.
    while (i < a.size() && std::memcmp (&a[i], &b[i], sizeof (float)) == 0)
        ++i;
    return i;
}

// Renders the input through the engine in blocks of odd sizes, so that every chunk
// boundary of the engine is crossed somewhere, and through the plain rendering one sample
// at a time; expects the same bits, and a tail worth comparing.
template <typename Plain>
void expectSameBits (quillstrand::space::engines::Engine& engine, Plain& plain, double rate, const std::string& what)
{
    const int length = (int) (0.5 * rate);
    const auto inL = testInput (length, 0), inR = testInput (length, 1);
    std::vector<float> engineL ((size_t) length), engineR ((size_t) length), plainL ((size_t) length), plainR ((size_t) length);
    for (size_t i = 0; i < (size_t) length; ++i)
        plain.process (inL[i], inR[i], plainL[i], plainR[i]);

    // One round is 1296 samples, 16 more than 20 times 64, so block edges drift against the
    // 64-sample interval at which the plain renderings sanitise their filters.
    const int blocks[] { 1, 37, 255, 1000, 3 };
    for (int start = 0, k = 0; start < length; ++k)
    {
        const int n = std::min (blocks[k % 5], length - start);
        engine.process (inL.data() + start, inR.data() + start, engineL.data() + start, engineR.data() + start, n);
        start += n;
    }

    EXPECT_EQ (firstDifference (engineL, plainL), (size_t) length) << what << " at " << rate;
    EXPECT_EQ (firstDifference (engineR, plainR), (size_t) length) << what << " at " << rate;
    // Without this check two silent outputs would pass as equal.
    float peak = 0.0f;
    for (float y : plainL)
        peak = std::max (peak, std::abs (y));
    EXPECT_GT (peak, 1e-3f) << what << " at " << rate;
}
} // namespace

TEST (PlainEngines, TankMatchesItsPlainRenderingBitForBit)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto bank = std::make_unique<ReverbBank>();
        bank->prepare (rate, 0, 2.0f);
        for (int mode = 0; mode < 5; ++mode)
        {
            bank->setDecay (mode, mode == 1 ? 7.5f : 2.5f);
            // The plain tank keeps a reference to this copy, so it must outlive it and must not be
            // processed; only the second copy runs.
            const auto configured = std::make_unique<Tank> (bank->tanks[mode]);
            auto engine = std::make_unique<Tank> (*configured);
            plainreverb::PlainTank plain (*configured);
            expectSameBits (*engine, plain, rate, "tank mode " + std::to_string (mode));
        }
    }
}

TEST (PlainEngines, SpringMatchesItsPlainRenderingBitForBit)
{
    using quillstrand::space::engines::Spring;
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto bank = std::make_unique<ReverbBank>();
        bank->prepare (rate, 5, 2.0f);
        for (const float decay : { 1.2f, 6.0f })
        {
            bank->setDecay (5, decay);
            const auto configured = std::make_unique<Spring> (bank->spring);
            // The plain spring knows settled coefficients only, so a glide in progress would make
            // the outputs differ.
            ASSERT_FALSE (configured->gliding);
            auto engine = std::make_unique<Spring> (*configured);
            auto plain = std::make_unique<plainreverb::PlainSpring> (*configured);
            expectSameBits (*engine, *plain, rate, "spring decay " + std::to_string (decay));
        }
    }
}
