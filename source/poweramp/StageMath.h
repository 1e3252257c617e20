#pragma once

#include "convolution/SvfStage.h"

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

} // namespace quillstrand::poweramp::stagemath
