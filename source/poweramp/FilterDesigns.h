#pragma once

namespace quillstrand::poweramp
{

/** Normalised biquad coefficients b0, b1, b2, a1, a2 (a0 = 1). */
struct BiquadCoefficients
{
    double c[5] { 1.0, 0.0, 0.0, 0.0, 0.0 };
};

/** A biquad whose coefficients move linearly from one design to the next over 16 samples.
    Transposed direct form II, double precision, two channels.
*/
struct RampedBiquad
{
    double current[5] { 1.0, 0.0, 0.0, 0.0, 0.0 };
    double delta[5] {};
    double target[5] { 1.0, 0.0, 0.0, 0.0, 0.0 };
    double s1[2] {};
    double s2[2] {};

    void advance() noexcept
    {
        for (int i = 0; i < 5; ++i)
            current[i] += delta[i];
    }

    float processSample (int channel, float input) noexcept
    {
        const double x = input;
        const double t = current[0] * x + s1[channel];
        s1[channel] = current[1] * x - current[3] * t + s2[channel];
        s2[channel] = current[2] * x - current[4] * t;
        return (float) t;
    }

    void clearState() noexcept
    {
        s1[0] = s1[1] = s2[0] = s2[1] = 0.0;
    }

    /** Ends a running ramp at once: the target design is in force, states cleared. */
    void finishRamp() noexcept
    {
        for (int i = 0; i < 5; ++i)
        {
            current[i] = target[i];
            delta[i] = 0.0;
        }
        clearState();
    }
};

/** The minimum and maximum of (a x^2 + b x + c) / (d x^2 + e x + f) over lo <= x <= hi. */
struct RatioRange
{
    double min = 1e300;
    double max = -1e300;
};

RatioRange ratioRange (double a, double b, double c, double d, double e, double f, double lo, double hi);

/** First-order low shelf by the prewarped bilinear transform: gain G at DC. */
BiquadCoefficients firstOrderLowShelf (double fc, double fs, double gain);

/** Magnitude-matched second-order peaking filter (impulse-invariant poles, zeros fitted to the
    analog magnitude at DC, f0 and Nyquist; M. Vicanek, "Matched Second Order Digital Filters").
*/
BiquadCoefficients matchedBell (double f0, double fs, double q, double gain);

/** Magnitude-matched second-order low shelf with gain G at DC; cuts are the inverted boost when
    that is stable; designs outside the analog magnitude range fall back to a fitted shelf.
*/
BiquadCoefficients matchedLowShelf (double f0, double fs, double gain, double q);

/** Squared magnitude |H(e^jw)|^2 of a design at w = 2 pi f / fs (used by the tests and checks). */
double biquadMagnitude (const BiquadCoefficients& coefficients, double f, double fs);

} // namespace quillstrand::poweramp
