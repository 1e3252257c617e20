/*
 * Turns a corner frequency, gain and, for most designs, a Q into biquad coefficients. The matched
 * designs place the poles first, then solve for zeros whose squared magnitude meets chosen
 * targets, and they try a cut as the reciprocal of the matching boost. The low shelf also compares
 * its own response with the analog range and uses a closed-form fit when that check fails or the
 * zeros have no real solution. The functions share no state, so they can be called in any order.
 */
#include "poweramp/FilterDesigns.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

namespace quillstrand::poweramp
{

namespace
{
constexpr double kPi = 3.141592653589793;

// Swaps numerator and denominator, then divides by b0 so the leading denominator term is 1 again.
// b0 must be nonzero, and the result is stable only if the zeros of d lie inside the unit circle.
BiquadCoefficients invert (const BiquadCoefficients& d)
{
    const double b0 = d.c[0];
    return { { 1.0 / b0, d.c[3] / b0, d.c[4] / b0, d.c[1] / b0, d.c[2] / b0 } };
}

struct Poles
{
    double a1, a2, p0, p1, A0, A1;
};

// Maps the analog poles through e^(s/fs). Below q = 0.5 the damping z exceeds 1 and the poles are
// real, hence cosh; at z = 1 both forms give 1. A0 and A1 are the denominator's squared magnitudes
// at DC and Nyquist, while p0 and p1 are the squared cosine and sine of half the f0 angle.
Poles matchedPoles (double f0, double fs, double q)
{
    const double w = 2.0 * kPi * f0 / fs;
    const double z = 1.0 / (2.0 * q);
    const double c = z <= 1.0 ? std::cos (std::sqrt (1.0 - z * z) * w) : std::cosh (std::sqrt (z * z - 1.0) * w);
    Poles p {};
    p.a1 = -2.0 * std::exp (-z * w) * c;
    p.a2 = std::exp (-2.0 * z * w);
    const double s = std::sin (w / 2.0);
    p.p1 = s * s;
    p.p0 = 1.0 - p.p1;
    p.A0 = (1.0 + p.a1 + p.a2) * (1.0 + p.a1 + p.a2);
    p.A1 = (1.0 - p.a1 + p.a2) * (1.0 - p.a1 + p.a2);
    return p;
}

// Both poles lie inside the unit circle when these hold: a1 = -1.8, a2 = 0.81 passes because 0.8 <
// 0.81 < 1. NaN fails the comparisons and counts as unstable.
bool isStable (const BiquadCoefficients& d) noexcept
{
    const double a1 = d.c[3], a2 = d.c[4];
    return std::abs (a1) < 2.0 && std::abs (a1) - 1.0 < a2 && a2 < 1.0;
}

BiquadCoefficients fittedLowShelf (double f0, double fs, double gain)
{
    const double D = 2.0 * f0 / fs;
    // At exactly unity gain P, R and J would all be 1 and the divisions for X and Y would become
    // 0/0, so g is nudged off 1.
    const double g = std::abs (1.0 - gain) < 1e-6 ? 1.00001 : 1.0 / gain;
    const double h = 1.0 / g;
    const double D2 = D * D, D4 = D2 * D2;

    // F here and V below are matching frequencies as fractions of Nyquist; they level off near
    // 0.81 and 0.51 however large D grows. P, J and R are the target squared magnitudes at F, V
    // and Nyquist, relative to DC.
    const double F = D / std::sqrt (1.543 * D2 + 0.16);
    const double F4 = F * F * F * F;
    const double P = (F4 * g + D4) / (F4 * h + D4);
    const double R = (D4 + g) / (D4 + h);
    const double sf = std::sin (F * kPi / 2.0);
    const double S = sf * sf;

    const double V = D / std::sqrt (3.806 * D2 + 0.947);
    const double V4 = V * V * V * V;
    const double J = (g * V4 + D4) / (V4 * h + D4);
    const double tv = std::sin (V * kPi / 2.0);
    const double T = tv * tv;

    const double u = (1.0 - T) * (J - 1.0);
    const double v = (R - P) * S * S;
    const double X = ((1.0 - S) * (P - 1.0) * (R - J) * T * T - v * u)
                   / (v * u * T - T * T * (R - J) * S * (P - 1.0) * (1.0 - S));
    const double Y = (P - 1.0) * (1.0 - S) * (1.0 + S * X) / v;

    const double q1 = (X - R * Y) / 4.0, q2 = (X - Y) / 4.0;
    const double c1 = (1.0 + std::sqrt (std::max (R * Y, 0.0))) / 2.0;
    const double c2 = (1.0 + std::sqrt (std::max (Y, 0.0))) / 2.0;
    const double K1 = (c1 + std::sqrt (std::max (c1 * c1 + q1, 0.0))) / 2.0;
    const double K2 = (c2 + std::sqrt (std::max (c2 * c2 + q2, 0.0))) / 2.0;

    // With no square root clamped, K1 - q1 / (4 K1) equals c1, so the numerator sums to s and the
    // denominator to 1 / K2. The DC gain is then s * K2 = h.
    const double s = h / K2;
    return { { s * K1, s * (1.0 - c1), -s * q1 / (4.0 * K1), (1.0 - c2) / K2, -q2 / (4.0 * K2 * K2) } };
}
} // namespace

RatioRange ratioRange (double a, double b, double c, double d, double e, double f, double lo, double hi)
{
    RatioRange range;
    // An empty interval keeps the initial min above max, which callers can recognise as no range.
    if (lo > hi)
        return range;

    auto take = [&range] (double value)
    {
        range.min = std::min (range.min, value);
        range.max = std::max (range.max, value);
    };
    auto ratio = [&] (double x) { return (a * x * x + b * x + c) / (d * x * x + e * x + f); };

    take (ratio (lo));
    if (std::isinf (hi))
    {
        if (d != 0.0)
            take (a / d);
    }
    else
    {
        take (ratio (hi));
    }

    // Stationary points: derivative numerator (a e - b d) x^2 + 2 (a f - c d) x + (b f - c e).
    const double qa = a * e - b * d;
    const double qb = 2.0 * (a * f - c * d);
    const double qc = b * f - c * e;
    auto takeRoot = [&] (double x)
    {
        if (x >= lo && x <= hi)
            take (ratio (x));
    };
    // Without the square term there is at most one stationary point. If the linear term vanishes
    // too, the end values already bound the ratio.
    if (std::abs (qa) < 1e-300)
    {
        if (std::abs (qb) > 1e-300)
            takeRoot (-qc / qb);
    }
    else
    {
        const double disc = qb * qb - 4.0 * qa * qc;
        if (disc >= 0.0)
        {
            const double sq = std::sqrt (disc);
            takeRoot ((-qb + sq) / (2.0 * qa));
            takeRoot ((-qb - sq) / (2.0 * qa));
        }
    }
    return range;
}

BiquadCoefficients firstOrderLowShelf (double fc, double fs, double gain)
{
    // Staying below Nyquist keeps the tangent finite and e above 1 (about 1.02 at the cap), so the
    // division by e - 1 stays positive.
    const double fcw = std::min (0.495 * fs, fc);
    const double K = std::tan (kPi * fcw / fs);
    const double e = (0.5 * fs / fcw) * (0.5 * fs / fcw);
    const double l = gain * e + 1.0;
    const double h = std::sqrt (l / (e - 1.0)) / K;
    const double m = 1.0 / (h + 1.0);
    // n is the gain at Nyquist: there the numerator is 2mhn and the denominator 2mh. At DC they
    // are 2m * gain and 2m.
    const double n = std::sqrt ((gain + e) * gain / l);
    return { { m * (gain + h * n), m * (gain - h * n), 0.0, (1.0 - h) * m, 0.0 } };
}

BiquadCoefficients matchedBell (double f0, double fs, double q, double gain)
{
    // A gain of 0.5 becomes the inverse of the gain 2 design, so equal boost and cut cancel. The
    // recursion goes one level deep, since 1 / gain exceeds 1.
    if (gain > 0.0 && gain < 1.0)
        return invert (matchedBell (f0, fs, q, 1.0 / gain));

    const Poles p = matchedPoles (f0, fs, q);
    const double G2 = gain * gain;
    // R2 is the slope of the denominator's squared magnitude at f0 times G2. Matching it along
    // with the value keeps the peak at f0.
    const double R2 = (p.A1 - p.A0 - 16.0 * p.a2 * (p.p0 - p.p1)) * G2;
    const double B2 = ((p.A0 * p.p0 + p.A1 * p.p1 - 16.0 * p.a2 * p.p0 * p.p1) * G2 - R2 * p.p1 - p.A0)
                    / (4.0 * p.p1 * p.p1);
    const double B1 = R2 + p.A0 + 4.0 * (p.p1 - p.p0) * B2;

    const double r0 = std::sqrt (std::max (p.A0, 0.0));
    const double r1 = std::sqrt (std::max (B1, 0.0));
    // W is b0 + b2 and B2 is -4 b0 b2, so b0 is the larger root of a quadratic. The clamps keep
    // the roots real when a target can't be reached.
    const double W = (r0 + r1) / 2.0;
    const double b0 = (W + std::sqrt (std::max (W * W + B2, 0.0))) / 2.0;
    const double b1 = (r0 - r1) / 2.0;
    const double b2 = b0 != 0.0 ? -B2 / (4.0 * b0) : 0.0;
    return { { b0, b1, b2, p.a1, p.a2 } };
}

BiquadCoefficients matchedLowShelf (double f0, double fs, double gain, double q)
{
    if (gain > 0.0 && gain < 1.0)
    {
        // Inverting can put poles outside the unit circle, so an unstable result is dropped and
        // the cut is designed directly below.
        const auto inverted = invert (matchedLowShelf (f0, fs, 1.0 / gain, q));
        if (isStable (inverted))
            return inverted;
    }

    const Poles p = matchedPoles (f0, fs, q);
    const double p2 = 4.0 * p.p0 * p.p1;
    const double B0 = gain * gain * p.A0;
    const double B1 = p.A1;
    // Squared analog magnitude at f0. For gain 2 and q 1 it is 1 + 2 = 3, matching the analog
    // ratio below at x = 1: (1 - 2 + 4) / (1 - 1 + 1).
    const double R = (gain - 1.0) * (gain - 1.0) * q * q + gain;
    const double B2 = ((p.A0 * p.p0 + p.A1 * p.p1 - 4.0 * p.a2 * p2) * R - p.p0 * B0 - p.p1 * B1) / p2;

    const double r0 = std::sqrt (std::max (B0, 0.0));
    const double r1 = std::sqrt (std::max (B1, 0.0));
    const double W = (r0 + r1) / 2.0;
    if (W * W + B2 > 0.0)
    {
        const double b0 = (W + std::sqrt (W * W + B2)) / 2.0;
        const double b2 = b0 != 0.0 ? -B2 / (4.0 * b0) : 0.0;
        const double b1 = (r0 - r1) / 2.0;

        const double e = 1.0 / (q * q) - 2.0;
        // The analog range runs over x = (f / f0)^2 from 0 to infinity, the digital one over the
        // cosine of the frequency angle from -1 to 1.
        const auto analog = ratioRange (1.0, gain * e, gain * gain, 1.0, e, 1.0, 0.0,
                                        std::numeric_limits<double>::infinity());
        const auto design = ratioRange (4.0 * b0 * b2, 2.0 * b1 * (b0 + b2), (b0 - b2) * (b0 - b2) + b1 * b1,
                                        4.0 * p.a2, 2.0 * p.a1 * (1.0 + p.a2),
                                        (1.0 - p.a2) * (1.0 - p.a2) + p.a1 * p.a1, -1.0, 1.0);
        // The values are squared magnitudes, so factors of 2 and 0.5 allow about 3 dB of
        // overshoot. The fallback does not use q.
        if (design.max <= 2.0 * analog.max && design.min >= 0.5 * analog.min)
            return { { b0, b1, b2, p.a1, p.a2 } };
    }
    return fittedLowShelf (f0, fs, gain);
}

double biquadMagnitude (const BiquadCoefficients& d, double f, double fs)
{
    const std::complex<double> z1 = std::polar (1.0, -2.0 * kPi * f / fs);
    const std::complex<double> z2 = z1 * z1;
    const auto num = d.c[0] + d.c[1] * z1 + d.c[2] * z2;
    const auto den = 1.0 + d.c[3] * z1 + d.c[4] * z2;
    return std::norm (num / den);
}

} // namespace quillstrand::poweramp
