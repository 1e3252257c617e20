#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

/** Polynomial sine and cosine in double precision, for per-sample loops.

    A three-part Cody-Waite reduction by pi/2 and one Taylor polynomial of degree 15
    (sine) or 16 (cosine). Accurate to a few units in the last place for |x| below about
    6.5e6; beyond 2^24 (and for NaN) the result is a quiet NaN rather than an inexact
    reduction. The evaluation order is fixed: build without fused multiply-adds.
*/
namespace fastsine_detail
{
struct Reduced
{
    double r;
    std::int64_t quadrant;
};

inline Reduced reduce (double x) noexcept
{
    const double y = x * 0.6366197723675814;
    const auto n = (std::int64_t) (y >= 0.0 ? y + 0.5 : y - 0.5);
    const double nd = (double) n;
    double r = x + nd * -1.5707963267341256;
    r = r + nd * -6.077100506303966e-11;
    r = r + nd * -2.0222662487959506e-21;
    return { r, n & 3 };
}

inline double sineKernel (double r) noexcept
{
    const double s = r * r;
    double p = -7.647163731819816e-13;
    p = p * s + 1.6059043836821613e-10;
    p = p * s + -2.505210838544172e-08;
    p = p * s + 2.7557319223985893e-06;
    p = p * s + -0.0001984126984126984;
    p = p * s + 0.008333333333333333;
    p = p * s + -0.16666666666666666;
    return r + p * (s * r);
}

inline double cosineKernel (double r) noexcept
{
    const double s = r * r;
    double q = 4.779477332387385e-14;
    q = q * s + -1.1470745597729725e-11;
    q = q * s + 2.08767569878681e-09;
    q = q * s + -2.7557319223985894e-07;
    q = q * s + 2.48015873015873e-05;
    q = q * s + -0.001388888888888889;
    q = q * s + 0.041666666666666664;
    q = q * s + -0.5;
    return q * s + 1.0;
}

inline bool outOfRange (double x) noexcept
{
    return ! (std::abs (x) < 16777216.0);
}
} // namespace fastsine_detail

inline double fastSin (double x) noexcept
{
    using namespace fastsine_detail;
    if (outOfRange (x))
        return std::numeric_limits<double>::quiet_NaN();
    const auto [r, q] = reduce (x);
    switch (q)
    {
        case 0:  return sineKernel (r);
        case 1:  return cosineKernel (r);
        case 2:  return -sineKernel (r);
        default: return -cosineKernel (r);
    }
}

inline double fastCos (double x) noexcept
{
    using namespace fastsine_detail;
    if (outOfRange (x))
        return std::numeric_limits<double>::quiet_NaN();
    const auto [r, q] = reduce (x);
    switch (q)
    {
        case 0:  return cosineKernel (r);
        case 1:  return -sineKernel (r);
        case 2:  return -cosineKernel (r);
        default: return sineKernel (r);
    }
}
