#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

/** Polynomial 2^x and tan x in double precision, for the chorus and the delay.

    Both fix their evaluation order (Horner form, no fused multiply-adds), so they give the
    same bits on every build of this project.
*/
namespace fastmath_detail
{
/** 2^n for an integer n, built from the exponent bits: normal, subnormal, 0 or +inf. */
inline double exactPowerOfTwo (std::int64_t n) noexcept
{
    if (n > 1023)
        return std::numeric_limits<double>::infinity();
    std::uint64_t bits = 0;
    if (n >= -1022)
        bits = (std::uint64_t) (n + 1023) << 52;
    else if (n >= -1074)
        bits = std::uint64_t { 1 } << (n + 1074);
    else
        return 0.0;
    double d;
    std::memcpy (&d, &bits, sizeof d);
    return d;
}

/** Nearest integer, halves away from zero. */
inline std::int64_t roundHalfAway (double y) noexcept
{
    return (std::int64_t) (y >= 0.0 ? y + 0.5 : y - 0.5);
}
} // namespace fastmath_detail

/** 2^x: exactly 1 at 0 and exactly 2^n at integers; +inf from 1024 up, 0 at -1075 and below. */
inline double fastExp2 (double x) noexcept
{
    using namespace fastmath_detail;
    if (std::isnan (x))
        return x;
    if (x >= 1024.0)
        return std::numeric_limits<double>::infinity();
    if (x <= -1075.0)
        return 0.0;

    const auto n = roundHalfAway (x);
    const double r = (x - (double) n) * 0.69314718055994529;

    // Taylor series of e^r through degree 13; |r| <= ln 2 / 2.
    double p = 1.6059043836821613e-10;        // 1/13!
    p = p * r + 2.08767569878681e-09;         // 1/12!
    p = p * r + 2.505210838544172e-08;        // 1/11!
    p = p * r + 2.755731922398589e-07;        // 1/10!
    p = p * r + 2.7557319223985893e-06;       // 1/9!
    p = p * r + 2.48015873015873e-05;         // 1/8!
    p = p * r + 0.0001984126984126984;        // 1/7!
    p = p * r + 0.001388888888888889;         // 1/6!
    p = p * r + 0.008333333333333333;         // 1/5!
    p = p * r + 0.041666666666666664;         // 1/4!
    p = p * r + 0.16666666666666666;          // 1/3!
    p = p * r + 0.5;
    p = p * r + 1.0;
    p = p * r + 1.0;

    return p * exactPowerOfTwo (n);
}

/** tan x; NaN for |x| >= 2^24 and for NaN. */
inline double fastTan (double x) noexcept
{
    using namespace fastmath_detail;
    if (! (std::abs (x) < 16777216.0))
        return std::numeric_limits<double>::quiet_NaN();

    const auto n = roundHalfAway (x * 0.63661977236758138);
    const double nd = (double) n;
    const double r = ((x - nd * 1.5707963267341256) - nd * 6.077100506303966e-11) - nd * 2.0222662487959506e-21;
    const double z = r * r;

    double s = -7.647163731819816e-13;        // -1/15!
    s = 1.6059043836821613e-10 + z * s;       // 1/13!
    s = -2.505210838544172e-08 + z * s;       // -1/11!
    s = 2.7557319223985893e-06 + z * s;       // 1/9!
    s = -0.0001984126984126984 + z * s;       // -1/7!
    s = 0.008333333333333333 + z * s;         // 1/5!
    s = -0.16666666666666666 + z * s;         // -1/3!
    s = r + (r * z) * s;

    double c = 4.779477332387385e-14;         // 1/16!
    c = -1.1470745597729725e-11 + z * c;      // -1/14!
    c = 2.08767569878681e-09 + z * c;         // 1/12!
    c = -2.755731922398589e-07 + z * c;       // -1/10!
    c = 2.48015873015873e-05 + z * c;         // 1/8!
    c = -0.001388888888888889 + z * c;        // -1/6!
    c = 0.041666666666666664 + z * c;         // 1/4!
    c = -0.5 + z * c;
    c = 1.0 + z * c;

    return (n & 1) == 0 ? s / c : -c / s;
}
