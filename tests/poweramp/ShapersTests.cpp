#include "poweramp/Shapers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quillstrand::poweramp;

TEST (PowerAmpShapers, WaveshaperTypesAreNormalisedAndBounded)
{
    struct Case { int type; float drive, bias, input, expected; };
    const Case cases[] {
        { 0, 2.0f, 0.0f, 1.0f, 1.0f },                     // tanh reaches 1 at input 1
        { 7, 3.0f, 0.0f, 1.0f, 1.0f },
        { 1, 2.0f, 0.0f, 1.0f, 1.0f },                     // atan likewise
        { 2, 1.0f, 0.0f, 1.0f, 1.0f },                     // cubic clip: exactly norm at u = 1
        { 2, 0.5f, 0.0f, 4.0f, 1.0f / (1.5f * 0.5f - 0.5f * 0.125f) },
        { 5, 1.0f, 0.0f, 1e9f, 64.0f / std::pow (64.0f * 64.0f * 64.0f * 64.0f + 1.0f, 0.25f) * std::pow (2.0f, 0.25f) },
        { 3, 2.0f, 0.3f, 0.0f, 0.0f },                     // the rest value is removed
        { 9, 5.0f, 0.0f, 0.37f, 0.37f },                   // unknown types pass through
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        Waveshaper w;
        w.type = c.type;
        w.drive = c.drive;
        w.bias = c.bias;
        w.prepare();
        EXPECT_NEAR (w.apply (c.input), c.expected, 1e-5f);
    }

    Waveshaper biased;
    biased.type = 3;
    biased.drive = 2.0f;
    biased.bias = 0.3f;
    biased.prepare();
    // Normalised by the larger of the two excursions.
    EXPECT_NEAR (std::max (std::abs (biased.apply (1.0f)), std::abs (biased.apply (-1.0f))), 1.0f, 1e-6f);
}

TEST (PowerAmpShapers, PushPullConfigureGuardsItsInputs)
{
    PushPullShaper s;
    s.configure (0.0f, 2.0f, 0.15f, -3.0f, 0.0f);
    EXPECT_FLOAT_EQ (s.shaperA.drive, 1e-4f);
    EXPECT_FLOAT_EQ (s.shaperA.bias, 0.95f);
    EXPECT_FLOAT_EQ (s.shaperB.bias, -0.95f);
    EXPECT_FLOAT_EQ (s.shaperC.bias, 0.95f);
    EXPECT_EQ (s.shaperA.type, 3);

    s.rationalMode = 1;
    EXPECT_EQ (s.smallSignalGain (3.5f), 3.5f);
    s.rationalMode = 0;
    s.configure (1.0f, 0.0f, 0.15f, 0.0f, 0.0f);
    // Symmetric push-pull halves: the slope at rest is positive and finite.
    const float slope = s.smallSignalGain (1.0f);
    EXPECT_GT (slope, 0.0f);
    EXPECT_TRUE (std::isfinite (slope));
}
