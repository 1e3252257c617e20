#pragma once

#include <cmath>
#include <cstdint>

// A float control value that moves to a new target in a straight line over a
// fixed number of samples. The chain uses one per gain, polarity and mix value
// so that every change is click-free.
struct LinearRamp
{
    float current = 0.0f;
    float target = 0.0f;
    float step = 0.0f;
    int32_t countdown = 0; // samples still to go
    int32_t length = 0;    // samples of a full ramp

    LinearRamp() = default;
    explicit LinearRamp (float value) noexcept : current (value), target (value) {}

    // Tolerance rule for "the same target": both finite and within FLT_MIN
    // absolutely or FLT_EPSILON relative to the larger magnitude. A value that is
    // not finite only equals an identical value, and NaN equals nothing.
    static bool approximatelyEqual (float a, float b) noexcept
    {
        if (! std::isfinite (a) || ! std::isfinite (b))
            return a == b;

        const float diff = std::abs (a - b);
        return diff <= 1.1754944e-38f
            || diff <= 1.1920929e-07f * std::fmax (std::abs (a), std::abs (b));
    }

    void setTarget (float t) noexcept
    {
        if (approximatelyEqual (t, target))
            return;

        if (length <= 0)
        {
            current = target = t;
            countdown = 0;
            return;
        }

        target = t;
        countdown = length;
        step = (t - current) / (float) length;
    }

    float next() noexcept
    {
        if (countdown <= 0)
            return target;

        --countdown;
        current = (countdown == 0) ? target : current + step;
        return current;
    }

    // Jumps to value with no ramp running; used when the chain is prepared.
    void prime (int32_t rampLength, float value) noexcept
    {
        length = rampLength;
        current = target = value;
        step = 0.0f;
        countdown = 0;
    }

    // Ends a running ramp at its target.
    void settle() noexcept
    {
        current = target;
        countdown = 0;
    }

    bool isRamping() const noexcept { return countdown > 0; }
};
