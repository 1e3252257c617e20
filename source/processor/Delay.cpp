/*
 * Runs an in-place delay with feedback for one or two channels, with four taps reading one
 * circular line per channel. Each input sample joins the fed-back read, passes a low-pass and a
 * tanh saturation, and is written to the main line. The tap mix goes through a short second line
 * that can delay one side, then is scaled and added to the dry input. prepare sizes the lines and
 * must succeed before process does anything. The setters store targets, and process and render
 * glide delay times, tap ratios and tap gains towards them. reset silences the lines and makes the
 * next block start at its targets.
 */
#include "processor/Delay.h"

#include "dsp/FastMath.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kLog2e = 1.4426950408889634;

/** Equal within FLT_MIN absolutely or FLT_EPSILON relative to the larger magnitude;
    non-finite values only when identical (a NaN equals nothing).
*/
bool approximatelyEqual (float a, float b) noexcept
{
    // Infinity minus infinity is NaN and would fail both tests below, so two equal infinities have
    // to be matched here.
    if (! std::isfinite (a) || ! std::isfinite (b))
        return a == b;
    const float diff = std::abs (a - b);
    return diff <= FLT_MIN || diff <= FLT_EPSILON * std::max (std::abs (a), std::abs (b));
}

/** fastExp2's Taylor coefficients after the leading 1/13!. */
constexpr double kExp2Taylor[13] { 2.08767569878681e-09, 2.505210838544172e-08, 2.755731922398589e-07,
                                   2.7557319223985893e-06, 2.48015873015873e-05, 0.0001984126984126984,
                                   0.001388888888888889, 0.008333333333333333, 0.041666666666666664,
                                   0.16666666666666666, 0.5, 1.0, 1.0 };

/** tanh from the series near 0 and from 2^x elsewhere. */
double loopTanh (double u) noexcept
{
    const double a = std::abs (u);
    // Near zero the exponential form subtracts two nearly equal numbers and loses digits. The
    // series stops at u^9; at 0.0625 the first term left out is about 8e-15 of u.
    if (a < 0.0625)
    {
        const double u2 = u * u;
        return u + u * u2 * (-0.33333333333333331 + u2 * (0.13333333333333333 + u2 * (-0.053968253968253971 + u2 * 0.021869488536155203)));
    }
    // Beyond 20, tanh differs from 1 by less than a double can show, and the cut also bounds the
    // exponent below.
    if (a > 20.0)
        return u > 0.0 ? 1.0 : -1.0;
    // Uses tanh a = 1 - 2 / (e^(2a) + 1), with e^(2a) written as a power of two. For a = 1, e is
    // 7.389 and t is 1 - 2 / 8.389 = 0.7616.
    const double e = fastExp2 (2.0 * a * kLog2e);
    const double t = 1.0 - 2.0 / (e + 1.0);
    return u < 0.0 ? -t : t;
}

#if QUILLSTRAND_POWERAMP_SSE
/** loopTanh on the two lanes of each of N vectors, lane by lane the same operations. The vectors
    go through each step together so that their long polynomial chains overlap.
*/
template <int N>
__attribute__ ((always_inline)) inline void loopTanhLanes (__m128d (&v)[N]) noexcept
{
    const __m128d sign = _mm_set1_pd (-0.0);
    const auto select = [] (__m128d mask, __m128d yes, __m128d no) noexcept {
        return _mm_or_pd (_mm_and_pd (mask, yes), _mm_andnot_pd (mask, no));
    };

    // fastExp2 (2 |u| log2 e) for the arguments the exponential branch takes, 0 .. 58; lanes
    // beyond are not selected below.
    __m128d a[N], r[N], p[N];
    __m128i n[N];
    for (int j = 0; j < N; ++j)
    {
        a[j] = _mm_andnot_pd (sign, v[j]);
        const __m128d x = _mm_mul_pd (_mm_mul_pd (_mm_set1_pd (2.0), a[j]), _mm_set1_pd (kLog2e));
        // x is not negative, so adding 0.5 and truncating rounds to the nearest integer, which
        // keeps |r| within about 0.347 for the polynomial. For u = 1, x = 2.885 gives n = 3 and r
        // = -0.0794, and 8 * e^-0.0794 = 7.389.
        n[j] = _mm_cvttpd_epi32 (_mm_add_pd (x, _mm_set1_pd (0.5)));
        r[j] = _mm_mul_pd (_mm_sub_pd (x, _mm_cvtepi32_pd (n[j])), _mm_set1_pd (0.69314718055994529));
        p[j] = _mm_set1_pd (1.6059043836821613e-10);
    }
    for (double c : kExp2Taylor)
    {
        const __m128d cv = _mm_set1_pd (c);
        for (int j = 0; j < N; ++j)
            p[j] = _mm_add_pd (_mm_mul_pd (p[j], r[j]), cv);
        // Keeps the N chains in step: left alone, the compiler strings each one out on its own.
        for (int j = 0; j < N; ++j)
            asm ("" : "+x" (p[j]));
    }

    for (int j = 0; j < N; ++j)
    {
        const __m128d u = v[j];
        // Builds 2^n directly as a double by placing n + 1023 in the exponent field.
        // Zero-extending n is enough because n is not negative in the lanes that are kept.
        const __m128i bits = _mm_slli_epi64 (_mm_add_epi64 (_mm_unpacklo_epi32 (n[j], _mm_setzero_si128()), _mm_set1_epi64x (1023)), 52);
        const __m128d e = _mm_mul_pd (p[j], _mm_castsi128_pd (bits));
        const __m128d t = _mm_sub_pd (_mm_set1_pd (1.0), _mm_div_pd (_mm_set1_pd (2.0), _mm_add_pd (e, _mm_set1_pd (1.0))));
        __m128d y = select (_mm_cmplt_pd (u, _mm_setzero_pd()), _mm_xor_pd (t, sign), t);

        // A vector cannot branch per lane, so the series is worked out for every lane and the
        // selects below pick the branch loopTanh would have taken.
        const __m128d u2 = _mm_mul_pd (u, u);
        __m128d q = _mm_add_pd (_mm_set1_pd (-0.053968253968253971), _mm_mul_pd (u2, _mm_set1_pd (0.021869488536155203)));
        q = _mm_add_pd (_mm_set1_pd (0.13333333333333333), _mm_mul_pd (u2, q));
        q = _mm_add_pd (_mm_set1_pd (-0.33333333333333331), _mm_mul_pd (u2, q));
        const __m128d series = _mm_add_pd (u, _mm_mul_pd (_mm_mul_pd (u, u2), q));

        const __m128d unit = select (_mm_cmpgt_pd (u, _mm_setzero_pd()), _mm_set1_pd (1.0), _mm_set1_pd (-1.0));
        y = select (_mm_cmpgt_pd (a[j], _mm_set1_pd (20.0)), unit, y);
        y = select (_mm_cmplt_pd (a[j], _mm_set1_pd (0.0625)), series, y);
        v[j] = select (_mm_cmpunord_pd (u, u), a[j], y); // NaN comes out as |u|, as through fastExp2
    }
}

/** delayLoopSaturate twelve values at a time, then two; returns how many it did. */
__attribute__ ((always_inline)) inline int loopSaturateLanes (const float* u, float* out, int count) noexcept
{
    constexpr int lanePairs = 6;
    int k = 0;
    for (; k + 2 * lanePairs <= count; k += 2 * lanePairs)
    {
        __m128d v[lanePairs];
        // Loads exactly two floats, so the read does not run past the end of the input.
        for (int j = 0; j < lanePairs; ++j)
            v[j] = _mm_cvtps_pd (_mm_castsi128_ps (_mm_loadl_epi64 ((const __m128i*) (u + k + 2 * j))));
        loopTanhLanes (v);
        for (int j = 0; j < lanePairs / 2; ++j)
        {
            const __m128 y = _mm_movelh_ps (_mm_cvtpd_ps (v[2 * j]), _mm_cvtpd_ps (v[2 * j + 1]));
            _mm_storeu_ps (out + k + 4 * j, _mm_mul_ps (y, _mm_set1_ps (0.8333333f)));
        }
    }
    for (; k + 2 <= count; k += 2)
    {
        __m128d v[1] { _mm_cvtps_pd (_mm_castsi128_ps (_mm_loadl_epi64 ((const __m128i*) (u + k)))) };
        loopTanhLanes (v);
        _mm_storel_epi64 ((__m128i*) (out + k), _mm_castps_si128 (_mm_mul_ps (_mm_cvtpd_ps (v[0]), _mm_set1_ps (0.8333333f))));
    }
    // The count done is even, so at most one value is left for the caller's scalar loop.
    return k;
}

int loopSaturateSse2 (const float* u, float* out, int count) noexcept
{
    return loopSaturateLanes (u, out, count);
}

 #if QUILLSTRAND_POWERAMP_AVX2
/** The same operations in the three-operand encoding, which spares the register copies. */
__attribute__ ((target ("avx2"))) int loopSaturateAvx2 (const float* u, float* out, int count) noexcept
{
    return loopSaturateLanes (u, out, count);
}
 #endif
#endif

/** Where a linear read falls: the two neighbours and the weight of the later one. Left
    uninitialised, as whole windows of them sit on the stack.
*/
struct LinearRead
{
    int i, j;
    float f;
};

// Expects a delay from 0 up to the line length, since only one wrap is applied. With writeIndex 10
// and delay 2.25, p is 7.75, giving i = 7, j = 8 and f = 0.75. With writeIndex 1 in a line of 100,
// p is -1.25 + 100 = 98.75.
LinearRead linearReadPosition (int writeIndex, float delay, int length) noexcept
{
    float p = (float) writeIndex - delay;
    if (p < 0.0f)
        p += (float) length;
    LinearRead r;
    r.i = (int) p;
    // A tiny negative p plus the length can round to the length itself in float, which would index
    // one past the end.
    if (r.i >= length)
        r.i = 0;
    r.j = r.i + 1;
    if (r.j >= length)
        r.j = 0;
    r.f = p - (float) (int) p;
    return r;
}

inline float readLinear (const float* line, const LinearRead& r) noexcept
{
    return line[r.i] * (1.0f - r.f) + line[r.j] * r.f;
}
} // namespace

void delayLoopSaturate (const float* u, float* out, int count, SimdLevel level) noexcept
{
    int k = 0;
    level = usableSimdLevel (level);
#if QUILLSTRAND_POWERAMP_AVX2
    if (level == SimdLevel::avx2)
        k = loopSaturateAvx2 (u, out, count);
#endif
#if QUILLSTRAND_POWERAMP_SSE
    if (level == SimdLevel::sse2)
        k = loopSaturateSse2 (u, out, count);
#endif
    // Finishes what the vector pass left, or does the whole count when no vector pass ran.
    for (; k < count; ++k)
        out[k] = (float) loopTanh (u[k]) * 0.8333333f;
}

double log2Double (double x) noexcept
{
    if (std::isnan (x))
        return x;
    if (x < 0.0)
        return std::numeric_limits<double>::quiet_NaN();
    if (x == 0.0)
        return -std::numeric_limits<double>::infinity();
    if (std::isinf (x))
        return x;
    // Scales a subnormal by 2^54 into the normal range and takes 54 off the result; one such step
    // is enough even for the smallest subnormal.
    if (x < 2.2250738585072014e-308)
        return log2Double (x * 18014398509481984.0) - 54.0;

    int e = 0;
    double m = std::frexp (x, &e);
    // Moves m into about 0.707..1.414 so that |t| stays below 0.172 and the short series
    // converges. For x = 10, frexp gives 0.625 and 4, which become 1.25 and 3.
    if (m < 0.70710678118654757)
    {
        m = 2.0 * m;
        e = e - 1;
    }
    const double t = (m - 1.0) / (m + 1.0);
    const double z = t * t;
    // Sums the odd-power series ln m = 2 (t + t^3 / 3 + ...) from its smallest term. For m = 1.25,
    // t is 0.1111 and the result is 3 + 0.3219 = 3.3219.
    double s = 1.0 / 21.0;
    for (int k = 19; k >= 3; k -= 2)
        s = 1.0 / k + z * s;
    s = 1.0 + z * s;
    return e + 2.0 * t * s * 1.4426950408889634;
}

Delay::Delay()
{
    setTap (0, { 1.0f, 1.0f, 0.0f });
    for (int k = 1; k < 4; ++k)
        setTap (k, { 1.0f, 0.0f, 0.0f });
    // setTap returns early when a tap's level and pan are unchanged, so the tail is computed here
    // whatever values the taps began with.
    recomputeTail();
}

void Delay::prepare (double fs, int block, int numChannels)
{
    // Cleared first, so a refused rate or block size leaves process doing nothing. Writing the
    // range test in the negative also rejects a NaN rate.
    prepared = false;
    if (block <= 0 || ! (fs >= 1000.0 && fs <= 768000.0))
        return;

    sampleRate = fs;
    maxBlock = block;
    channels = std::clamp (numChannels, 1, 2);

    // Holds the 6100 ms that setTime allows plus spare samples for interpolation: 292808 at 48
    // kHz, of which render uses delays up to 292804.
    mainLength = (int) std::ceil (6.1 * fs) + 8;
    spreadLength = (int) std::ceil (0.031 * fs) + 8;
    for (int c = 0; c < 2; ++c)
    {
        const bool used = c < channels;
        mainLine[c].assign (used ? (std::size_t) mainLength : 0, 0.0f);
        spreadLine[c].assign (used ? (std::size_t) spreadLength : 0, 0.0f);
        loopState[c] = 0.0f;
        channelActive[c] = false;
        spreadPrimed[c] = true;
        smoothedSpread[c] = 0.0;
    }
    mainWrite = spreadWrite = 0;
    // With primed false, the next process call puts the smoothers on their targets instead of
    // gliding from the values set here.
    primed = false;
    clean = true;

    smoothedTime = (float) (fs * timeMs * 0.001);
    recomputeCoefficients();
    recomputeTail();

    gainRampLength = std::max (1, (int) (0.02 * fs + 0.5));
    gainRampReciprocal = 1.0 / gainRampLength;

    for (int k = 0; k < 4; ++k)
    {
        smoothedRatio[k] = taps[k].ratio;
        for (int c = 0; c < 2; ++c)
        {
            tapGain[k][c] = rampStart[k][c] = rampTarget[k][c] = 0.0f;
            rampSteps[k][c] = 0;
        }
    }
    // The zero gains above are placeholders: while tapsLive is false, process loads the real gains
    // without a ramp.
    tapsLive = false;
    mono = false;
    prepared = true;
}

void Delay::recomputeCoefficients() noexcept
{
    // fastExp2 (-kLog2e / n) is e^(-1/n), so this is a one-pole glide covering about 63% of a step
    // in 150 ms, and the spread does the same in 30 ms. Both depend on the sample rate.
    timeCoef = 1.0 - fastExp2 (-kLog2e / (0.15 * sampleRate));
    spreadCoef = 1.0 - fastExp2 (-kLog2e / (0.03 * sampleRate));
    // One-pole low-pass coefficient for the cutoff in Hz: 1000 Hz at 48 kHz gives e^-0.1309 =
    // 0.877 and a coefficient of about 0.123.
    const float e = (float) fastExp2 (-2.0 * kPi * dampingHz / sampleRate * kLog2e);
    dampingCoef = 1.0f - e;
}

// Estimates how long the echoes take to fall to 0.001 of the input (-60 dB). With 500 ms, feedback
// 0.5 and tap gain 1, log2 (0.001) / log2 (0.5) is 9.97, so the repeats last 0.5 * 10.97 = 5.48 s.
// At full feedback a million seconds stands for endless.
void Delay::recomputeTail() noexcept
{
    const double T = timeMs / 1000.0;
    const double g = totalTapGain;
    const double fb = feedback;
    double repeats = T;
    if (fb >= 1.0)
        repeats = 1000000.0;
    else if (fb > 0.0 && g > 0.001)
        repeats = T * (log2Double (0.001 / g) / log2Double (fb) + 1.0);
    tailSeconds.store ((float) (std::abs ((double) spreadMs) / 1000.0 + repeats), std::memory_order_relaxed);
}

void Delay::setTime (float ms) noexcept
{
    if (! std::isfinite (ms))
        return;
    ms = std::clamp (ms, 1.0f, 6100.0f);
    if (! approximatelyEqual (ms, timeMs) || ! std::isfinite (timeMs))
    {
        timeMs = ms;
        recomputeTail();
    }
}

void Delay::setFeedback (float amount) noexcept
{
    if (! std::isfinite (amount))
        return;
    amount = std::clamp (amount, 0.0f, 1.0f);
    // approximatelyEqual treats a feedback at or below FLT_MIN as equal to zero, so an exact zero
    // needs its own test to be stored.
    if ((amount == 0.0f && feedback != 0.0f) || ! approximatelyEqual (amount, feedback))
    {
        feedback = amount;
        recomputeTail();
    }
}

void Delay::setDamping (float hz) noexcept
{
    if (! std::isfinite (hz))
        return;
    dampingHz = std::clamp (hz, 1.0f, 100000.0f);
    recomputeCoefficients();
}

// The sign picks the side that is delayed: negative the first channel, positive the second. The
// value is not clamped here; channelStep limits the offset to the spread line.
void Delay::setSpread (float ms) noexcept
{
    if (! std::isfinite (ms) || approximatelyEqual (ms, spreadMs))
        return;
    spreadMs = ms;
    recomputeTail();
}

void Delay::setOutputGain (float gain) noexcept
{
    if (std::isfinite (gain))
        outputGain = gain;
}

void Delay::startTapRamp (int k, int c, float value) noexcept
{
    // Starting from the present gain lets a ramp be redirected halfway without a jump. The new
    // ramp takes the full length again.
    rampStart[k][c] = tapGain[k][c];
    rampTarget[k][c] = value;
    rampSteps[k][c] = gainRampLength;
}

void Delay::retargetTapGains() noexcept
{
    for (int k = 0; k < 4; ++k)
    {
        // A lone channel takes the tap's plain level, because its pan has no second side to
        // balance. Comparing with rampTarget, not the current gain, keeps an unchanged target from
        // restarting its ramp.
        const float v0 = mono ? taps[k].level : gainTarget[k][0];
        if (rampTarget[k][0] != v0)
            startTapRamp (k, 0, v0);
        if (rampTarget[k][1] != gainTarget[k][1])
            startTapRamp (k, 1, gainTarget[k][1]);
    }
}

void Delay::setTap (int index, const DelayTap& tap) noexcept
{
    if (index < 0 || index >= 4)
        return;
    auto& t = taps[index];
    // A non-finite field keeps the tap's previous value while the other fields still apply.
    const float ratio = std::isfinite (tap.ratio) ? std::clamp (tap.ratio, FLT_MIN, 1.0f) : t.ratio;
    float level = std::isfinite (tap.level) ? std::clamp (tap.level, 0.0f, 1.0f) : t.level;
    if (level < 1e-15f)
        level = 0.0f;
    const float pan = std::isfinite (tap.pan) ? std::clamp (tap.pan, -1.0f, 1.0f) : t.pan;

    // Stored before the early return below, since a change of ratio alone leaves the gains as they
    // are.
    t.ratio = ratio;
    if (approximatelyEqual (level, t.level) && approximatelyEqual (pan, t.pan))
        return;

    t.level = level;
    t.pan = pan;
    // Keeps the sum of the squared side gains at twice the squared level for every pan. At level
    // 1, pan 0 gives 1 and 1, pan 0.5 gives 0.447 and 1.342, and pan 1 gives 0 and 1.414.
    const float norm = std::sqrt (1.0f + pan * pan);
    gainTarget[index][0] = level * (1.0f - pan) / norm;
    gainTarget[index][1] = level * (1.0f + pan) / norm;
    if (tapsLive)
        retargetTapGains();

    double total = 0.0;
    // The louder side of each tap counts, so the tail is not underestimated for a panned tap.
    for (int k = 0; k < 4; ++k)
        total += std::max (gainTarget[k][0], gainTarget[k][1]);
    if (total != totalTapGain)
    {
        totalTapGain = total;
        recomputeTail();
    }
}

void Delay::reset() noexcept
{
    // Clearing seconds of samples is costly, so a repeated reset returns until process has run
    // again.
    if (clean)
        return;
    for (int c = 0; c < 2; ++c)
    {
        std::fill (mainLine[c].begin(), mainLine[c].end(), 0.0f);
        std::fill (spreadLine[c].begin(), spreadLine[c].end(), 0.0f);
        loopState[c] = 0.0f;
        channelActive[c] = false;
    }
    mainWrite = spreadWrite = 0;
    primed = false;
    clean = true;
    tapsLive = false;
}

void Delay::writeRun (int numChannels, int length) noexcept
{
    // Splits the write where the circular line ends: with 100 slots, position 95 and 12 samples, 5
    // go to the end and 7 to the start.
    const int first = std::min (length, mainLength - mainWrite);
    for (int c = 0; c < numChannels; ++c)
    {
        float* line = mainLine[c].data();
        delayLoopSaturate (runInput[c], line + mainWrite, first, simd);
        delayLoopSaturate (runInput[c] + first, line, length - first, simd);
    }
    mainWrite += length;
    if (mainWrite >= mainLength)
        mainWrite -= mainLength;
}

// One sample of one channel: F is the read at full delay that feeds the loop, E is the tap mix
// that is heard. The loop value is returned through loopInput, to be saturated and stored by
// writeRun.
inline float Delay::channelStep (const Coefficients& k, float x, float F, float E, float& s, double& sp, float spreadTarget,
                          float* spreadC, int spreadIndex, float& loopInput) noexcept
{
    // A NaN or infinity kept in the loop would circulate through the feedback, so the loop
    // receives zero for it.
    const float xin = std::isfinite (x) ? x : 0.0f;
    s = s + ((F * k.feedback + xin) - s) * k.damping;
    // Drops a decaying state to zero before it reaches the slow subnormal range.
    if (std::abs (s) < 1e-15f)
        s = 0.0f;
    loopInput = (float) (s * 1.2);

    const double next = sp + (spreadTarget - sp) * k.spread;
    // When a step is too small to change the double, the glide would stall just short of the
    // target, so it lands there exactly.
    sp = next == sp ? (double) spreadTarget : next;
    if (std::abs (sp) < 1e-15)
        sp = 0.0;
    // Written before the read, so an offset of zero returns this very sample.
    spreadC[spreadIndex] = E;
    const float offset = sp < 0.0 ? 0.0f : (float) std::min (sp, k.maxSpread);
    const float W = readLinear (spreadC, linearReadPosition (spreadIndex, offset, spreadLength));
    return W * k.outputGain + x;
}

void Delay::render (float* const* io, int numChannels, int numSamples, const float (&spreadTarget)[2], float timeTarget,
                    bool settled, bool singleTap) noexcept
{
    // Samples go through in windows, each in passes short enough for the processor to overlap
    // the samples' dependency chains: the times, taps and read positions of the window, then
    // each channel's loop and spread line over a run of it, then the run's saturation. A run
    // ends where a read would reach a sample of the run, not yet written.
    const float maxDelay = (float) (mainLength - 4);
    const Coefficients k { feedback, dampingCoef, outputGain, spreadCoef, (double) spreadLength - 4.0 };
    double time = smoothedTime;

    LinearRead mainRead[maxRun];
    LinearRead tapRead[maxRun][4];
    bool tapOwnRead[maxRun][4];
    float tapGainAt[maxRun][4][2];

    for (int windowStart = 0; windowStart < numSamples; windowStart += maxRun)
    {
        const int window = std::min (maxRun, numSamples - windowStart);
        for (int n = 0; n < window; ++n)
        {
            double T = time + (timeTarget - time) * timeCoef;
            // Same landing rule as for the spread: a step lost to rounding ends the glide on the
            // target.
            if (T == time)
                T = timeTarget;
            time = T;
            const float D = std::clamp ((float) T, 1.0f, maxDelay);

            if (! settled)
                stepTaps();

            // With no channels the time and tap smoothers still advance, but there is nothing to
            // read.
            if (numChannels == 0)
                continue;

            int w = mainWrite + n;
            if (w >= mainLength)
                w -= mainLength;
            mainRead[n] = linearReadPosition (w, D, mainLength);
            if (! singleTap)
                for (int t = 0; t < 4; ++t)
                {
                    // A tap at full ratio shares the main read and a silent one is skipped, so
                    // only the remaining taps need a position of their own.
                    tapOwnRead[n][t] = smoothedRatio[t] < 1.0 && (tapGain[t][0] > 0.0f || tapGain[t][1] > 0.0f);
                    if (tapOwnRead[n][t])
                    {
                        const float tapDelay = std::clamp ((float) (smoothedRatio[t] * T), 1.0f, maxDelay);
                        tapRead[n][t] = linearReadPosition (w, tapDelay, mainLength);
                    }
                    tapGainAt[n][t][0] = tapGain[t][0];
                    tapGainAt[n][t][1] = tapGain[t][1];
                }
        }
        if (numChannels == 0)
            continue;

        // Whether index holds one of the n samples of the run written before the one at write.
        const auto inRun = [this] (int index, int write, int n) noexcept {
            // The age is how many samples before write the slot was filled, corrected for the
            // wrap. Age 0 is the slot about to be written: at the minimum delay of 1 it is the
            // later neighbour, with weight 0.
            int age = write - index;
            if (age < 0)
                age += mainLength;
            return age >= 1 && age <= n;
        };
        int runStart = 0;
        while (runStart < window)
        {
            const int runWrite = mainWrite;
            // A run holds at least one sample, so the loop advances even at the shortest delay.
            // With a steady delay of exactly 48 samples the later neighbour is 47 back, so a run
            // stops at 47 samples.
            int runEnd = runStart + 1;
            for (; runEnd < window; ++runEnd)
            {
                int w = runWrite + (runEnd - runStart);
                if (w >= mainLength)
                    w -= mainLength;
                const int n = runEnd - runStart;
                bool reaches = inRun (mainRead[runEnd].i, w, n) || inRun (mainRead[runEnd].j, w, n);
                if (! singleTap)
                    for (int t = 0; t < 4; ++t)
                        reaches = reaches || (tapOwnRead[runEnd][t] && (inRun (tapRead[runEnd][t].i, w, n) || inRun (tapRead[runEnd][t].j, w, n)));
                if (reaches)
                    break;
            }

            const int length = runEnd - runStart;
            for (int c = 0; c < numChannels; ++c)
            {
                const float* mainC = mainLine[c].data();
                float* spreadC = spreadLine[c].data();
                float* out = io[c] + windowStart;
                float s = loopState[c];
                double sp = smoothedSpread[c];
                // Each channel starts from the same spread position; the shared index moves on
                // only after both are done.
                int sw = spreadWrite;
                for (int n = runStart; n < runEnd; ++n)
                {
                    const float F = readLinear (mainC, mainRead[n]);
                    float E = F;
                    if (! singleTap)
                    {
                        E = 0.0f;
                        for (int t = 0; t < 4; ++t)
                        {
                            const float g = tapGainAt[n][t][c];
                            if (! (g > 0.0f))
                                continue;
                            const float value = tapOwnRead[n][t] ? readLinear (mainC, tapRead[n][t]) : F;
                            float product = g == 1.0f ? value : value * g;
                            if (std::abs (product) < 1e-15f)
                                product = 0.0f;
                            E += product;
                        }
                    }
                    out[n] = channelStep (k, out[n], F, E, s, sp, spreadTarget[c], spreadC, sw, runInput[c][n - runStart]);
                    if (++sw >= spreadLength)
                        sw = 0;
                }
                loopState[c] = s;
                smoothedSpread[c] = sp;
            }

            // The line is written once every channel has made its reads for the run, which is what
            // the run length guarantees to be early enough.
            writeRun (numChannels, length);
            spreadWrite = (spreadWrite + length) % spreadLength; // a run can outgrow the spread line at low rates
            runStart = runEnd;
        }
    }
    smoothedTime = time;
}

void Delay::stepTaps() noexcept
{
    for (int k = 0; k < 4; ++k)
    {
        // A sounding tap glides to its new ratio at the same speed as the delay time, while a
        // silent one jumps because the move cannot be heard.
        if (tapGain[k][0] > 0.0f || tapGain[k][1] > 0.0f)
        {
            const double next = smoothedRatio[k] + (taps[k].ratio - smoothedRatio[k]) * timeCoef;
            smoothedRatio[k] = next == smoothedRatio[k] ? (double) taps[k].ratio : next;
        }
        else
        {
            smoothedRatio[k] = taps[k].ratio;
        }
        for (int c = 0; c < 2; ++c)
        {
            if (rampSteps[k][c] > 0)
            {
                --rampSteps[k][c];
                // The last step assigns the target itself, so no rounding error remains to block
                // the unity test in process. From 0 to 1 over 960 steps, the gain after 240 is
                // 0.25.
                tapGain[k][c] = rampSteps[k][c] == 0
                                  ? rampTarget[k][c]
                                  : (float) (rampStart[k][c] + (gainRampLength - rampSteps[k][c]) * gainRampReciprocal * (rampTarget[k][c] - rampStart[k][c]));
            }
            if (std::abs (tapGain[k][c]) < FLT_MIN)
                tapGain[k][c] = 0.0f;
        }
    }
}

void Delay::process (float* const* io, int numChannels, int numSamples) noexcept
{
    if (numChannels < 0 || numSamples < 0 || ! prepared || numChannels > channels || numSamples == 0
        || (io == nullptr && numChannels > 0))
        return;

    // A channel no longer supplied has its history cleared once, so old echoes do not return with
    // it. Its spread then starts at the target when it comes back.
    for (int c = numChannels; c < channels && c < 2; ++c)
    {
        if (! channelActive[c])
            continue;
        std::fill (mainLine[c].begin(), mainLine[c].end(), 0.0f);
        std::fill (spreadLine[c].begin(), spreadLine[c].end(), 0.0f);
        loopState[c] = 0.0f;
        channelActive[c] = false;
        spreadPrimed[c] = false;
    }

    // Only one side is delayed: -10 ms at 48 kHz gives 480 samples for the first channel and 0 for
    // the second.
    const float spreadTarget[2] { spreadMs < 0.0f ? -spreadMs * 0.001f * (float) sampleRate : 0.0f,
                                  spreadMs > 0.0f ? spreadMs * 0.001f * (float) sampleRate : 0.0f };
    const float timeTarget = (float) (timeMs * 0.001 * sampleRate);

    if (! primed)
    {
        smoothedTime = timeTarget;
        for (int c = 0; c < 2; ++c)
        {
            smoothedSpread[c] = spreadTarget[c];
            spreadPrimed[c] = true;
        }
        for (int k = 0; k < 4; ++k)
            smoothedRatio[k] = taps[k].ratio;
        primed = true;
    }
    clean = false;

    for (int c = 0; c < numChannels; ++c)
    {
        if (! spreadPrimed[c])
        {
            smoothedSpread[c] = spreadTarget[c];
            spreadPrimed[c] = true;
        }
        channelActive[c] = true;
    }

    const bool monoNow = numChannels == 1;
    if (! tapsLive)
    {
        for (int k = 0; k < 4; ++k)
        {
            const float v[2] { monoNow ? taps[k].level : gainTarget[k][0], gainTarget[k][1] };
            for (int c = 0; c < 2; ++c)
            {
                tapGain[k][c] = rampStart[k][c] = rampTarget[k][c] = v[c];
                rampSteps[k][c] = 0;
            }
        }
        mono = monoNow;
        tapsLive = true;
    }
    else if (mono != monoNow)
    {
        // Switching between mono and stereo changes only the first channel's target, and the ramp
        // hides the step.
        mono = monoNow;
        for (int k = 0; k < 4; ++k)
        {
            const float v0 = mono ? taps[k].level : gainTarget[k][0];
            if (rampTarget[k][0] != v0)
                startTapRamp (k, 0, v0);
        }
    }

    // True when no ratio or gain is moving, which lets render skip stepTaps. The delay time may
    // still be gliding.
    bool settled = true;
    for (int k = 0; k < 4; ++k)
        if (smoothedRatio[k] != (double) taps[k].ratio || rampSteps[k][0] > 0 || rampSteps[k][1] > 0)
            settled = false;

    const int processed = std::max (numChannels, 1);
    bool singleTap = false;
    if (settled)
    {
        int fullTaps = 0;
        bool othersSilent = true;
        for (int k = 0; k < 4; ++k)
        {
            bool unity = smoothedRatio[k] >= 1.0;
            bool silent = true;
            for (int c = 0; c < processed; ++c)
            {
                unity = unity && tapGain[k][c] == 1.0f;
                silent = silent && tapGain[k][c] <= 0.0f;
            }
            if (unity)
                ++fullTaps;
            else if (! silent)
                othersSilent = false;
        }
        // With exactly one tap at full ratio and unity gain and the rest silent, the mix equals
        // the feedback read, so render can skip the tap sums. Two such taps would add up to double
        // and must take the full path.
        singleTap = fullTaps == 1 && othersSilent;
    }

    render (io, numChannels, numSamples, spreadTarget, timeTarget, settled, singleTap);

    if (numChannels == 0)
    {
        // render leaves the write positions alone when there are no channels, so they advance
        // here; the wider type keeps the sum from overflowing.
        mainWrite = (int) (((long long) mainWrite + numSamples) % mainLength);
        spreadWrite = (int) (((long long) spreadWrite + numSamples) % spreadLength);
    }

    // A non-finite filter state would feed itself through the loop, so the whole delay is cleared
    // and the next block starts afresh.
    if (! std::isfinite (loopState[0]) || ! std::isfinite (loopState[1]))
        reset();
}
