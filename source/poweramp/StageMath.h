#pragma once

#include "dsp/SvfStage.h"

#include <algorithm>
#include <cmath>

// Small numeric helpers shared by the stage's kernel and its filter sections.
namespace quillstrand::poweramp::stagemath
{

constexpr double kPi = 3.141592653589793;

/** v clamped to lo..hi, or the fallback when v is not finite. */
inline float clampOr (float v, float lo, float hi, float fallback) noexcept
{
    if (! std::isfinite (v))
        return fallback;
    return v < lo ? lo : (v > hi ? hi : v);
}

/** Moves a smoothed value toward its target by coeff; lands exactly on the target once the
    step no longer counts (below 1e-30, or too small to change the value). A full step lands
    on the target itself rather than on current + (target - current).
*/
inline void approach (float& current, float target, float coeff) noexcept
{
    if (coeff >= 1.0f)
    {
        current = target;
        return;
    }
    const float d = (target - current) * coeff;
    const float next = current + d;
    current = (std::abs (d) < 1e-30f || next == current) ? target : next;
}

/** One state-variable step of channel c in double precision from the float states, summed
    as the section's equations read: low = ic2 + a2 ic1 + a3 d, y = m0 x + m1 band + m2 low.
*/
inline double svfStep (SvfStage& s, int c, double x) noexcept
{
    const double d = x - s.ic2eq[c];
    const double band = s.a1 * s.ic1eq[c] + s.a2 * d;
    const double low = s.ic2eq[c] + s.a2 * s.ic1eq[c] + s.a3 * d;
    s.ic1eq[c] = (float) (2.0 * band - s.ic1eq[c]);
    s.ic2eq[c] = (float) (2.0 * low - s.ic2eq[c]);
    return s.m0 * x + s.m1 * band + s.m2 * low;
}

/** Shelf coefficients of the sag shelves: high shelf (air) or low shelf, gain totalDb dB
    (clamped to +-60), corner hz in Hz (1 Hz to 0.49 rate).
*/
inline void designSagShelf (SvfStage& s, double hz, double totalDb, double rate, bool highShelf) noexcept
{
    const double t = std::clamp (totalDb, -60.0, 60.0);
    const double A = std::pow (10.0, t / 40.0);
    const double f = std::min (std::max (hz, 1.0), 0.49 * rate);
    const double k = std::sqrt (2.0);
    const double g = highShelf ? std::tan (kPi * f / rate) * std::sqrt (A) : std::tan (kPi * f / rate) / std::sqrt (A);
    s.a1 = 1.0 / ((k + g) * g + 1.0);
    s.a2 = g * s.a1;
    s.a3 = g * s.a2;
    if (highShelf)
    {
        s.m0 = A * A;
        s.m1 = k * (1.0 - A) * A;
        s.m2 = 1.0 - A * A;
    }
    else
    {
        s.m0 = 1.0;
        s.m1 = k * (A - 1.0);
        s.m2 = A * A - 1.0;
    }
}

/** The share of a sag shelf's wet signal that is always applied: the partialDb part of a
    totalDb boost as a fraction of the whole in linear gain, 0 to 1; 1 when the total is no boost.
*/
inline double shelfMixBase (double partialDb, double totalDb) noexcept
{
    const double whole = std::pow (10.0, totalDb / 20.0);
    if (! (whole > 1.0001))
        return 1.0;
    return std::clamp ((std::pow (10.0, partialDb / 20.0) - 1.0) / (whole - 1.0), 0.0, 1.0);
}

/** Peaking bell coefficients: centre hz in Hz (1 Hz to 0.49 rate), q at least 0.001, gain dB
    (clamped to +-60).
*/
inline void designBell (SvfStage& s, double hz, double q, double dB, double rate) noexcept
{
    const double A = std::pow (10.0, std::clamp (dB, -60.0, 60.0) / 40.0);
    const double f = std::min (std::max (hz, 1.0), 0.49 * rate);
    const double g = std::tan (kPi * f / rate);
    const double k = 1.0 / (std::max (q, 0.001) * A);
    s.a1 = 1.0 / (1.0 + g * (g + k));
    s.a2 = g * s.a1;
    s.a3 = g * s.a2;
    s.m0 = 1.0;
    s.m1 = k * (A * A - 1.0);
    s.m2 = 0.0;
}

} // namespace quillstrand::poweramp::stagemath
