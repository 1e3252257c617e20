/*
 * Adds a filtered, delayed copy of one or two channels to the dry signal, with the delay swept by
 * a sine on the first channel and a cosine on the second. Settings only move targets; the running
 * values approach them during process, which does nothing until prepare has succeeded. A block is
 * cut into pieces of at most 64 samples, and a Piece carries the data of each through runControls,
 * filterPiece and runLines, in that order. Once the mix has ramped down to zero the chorus goes
 * idle and leaves the audio untouched until the mix is raised, which starts it from a reset.
 */
#include "processor/Chorus.h"

#include "dsp/FastMath.h"
#include "dsp/FastSine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr double kPi = 3.14159265358979323846;
// The base-2 logarithm of e, which turns a power of e into a power of 2.
constexpr double kLog2e = 1.4426950408889634;

// The result is the share of the distance to the target that remains after one sample. For 0.05 s
// at 48000 Hz it is exp(-1/2400), about 0.99958, so roughly 37 % of the distance is left after
// 0.05 s.
double smootherCoefficient (double seconds, double fs) noexcept
{
    // exp(-1 / (T fs)) without the library call.
    return fastExp2 (-kLog2e / (seconds * fs));
}

struct SineCosine
{
    double sine, cosine;
};

/** fastSin and fastCos of one angle, sharing the reduction; the same bits as the two calls. */
SineCosine sineAndCosine (double x) noexcept
{
    using namespace fastsine_detail;
    // Angles outside the range give NaN for both results and do not enter the reduction.
    if (outOfRange (x))
        return { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN() };
    const auto [r, q] = reduce (x);
    const double s = sineKernel (r), c = cosineKernel (r);
    // q counts quarter turns, and each one swaps sine and cosine with a sign change. For q = 1 the
    // sine of r plus a quarter turn is cos r, and the cosine is -sin r.
    switch (q)
    {
        case 0:  return { s, c };
        case 1:  return { c, -s };
        case 2:  return { -s, -c };
        default: return { -c, s };
    }
}

#if QUILLSTRAND_POWERAMP_SSE
/** sineAndCosine on the two lanes of each of N vectors, lane by lane the same operations; the
    vectors go through each step together so that their polynomial chains overlap.
*/
template <int N>
void sineAndCosineLanes (const double* x, double* sine, double* cosine) noexcept
{
    using namespace fastsine_detail;
    // Just the sign bit of each lane: and-not with it gives the absolute value, and xor flips the
    // sign.
    const __m128d sign = _mm_set1_pd (-0.0);
    const auto select = [] (__m128d mask, __m128d yes, __m128d no) noexcept {
        return _mm_or_pd (_mm_and_pd (mask, yes), _mm_andnot_pd (mask, no));
    };
    const auto horner = [] (__m128d (&p)[N], const __m128d (&s)[N], double c) noexcept {
        for (int j = 0; j < N; ++j)
            p[j] = _mm_add_pd (_mm_mul_pd (p[j], s[j]), _mm_set1_pd (c));
        // Keeps the chains in step: left alone, the compiler strings each one out on its own.
        for (int j = 0; j < N; ++j)
            asm ("" : "+x" (p[j]));
    };

    __m128d v[N], r[N], s[N], ps[N], pc[N];
    __m128i q[N];
    for (int j = 0; j < N; ++j)
    {
        v[j] = _mm_loadu_pd (x + 2 * j);
        const __m128d y = _mm_mul_pd (v[j], _mm_set1_pd (0.6366197723675814));
        // Half with the sign of y, so that the truncation below rounds to the nearest integer: 2.7
        // becomes 3.2 and then 3, while -2.7 becomes -3.2 and then -3.
        const __m128d half = _mm_or_pd (_mm_set1_pd (0.5), _mm_and_pd (_mm_cmplt_pd (y, _mm_setzero_pd()), sign));
        q[j] = _mm_cvttpd_epi32 (_mm_add_pd (y, half));
        const __m128d nd = _mm_cvtepi32_pd (q[j]);
        // A quarter turn is taken off in three parts, largest first, so that the small parts make
        // good the digits the first constant cannot hold. One subtraction would lose accuracy as
        // the angle grows.
        r[j] = _mm_add_pd (v[j], _mm_mul_pd (nd, _mm_set1_pd (-1.5707963267341256)));
        r[j] = _mm_add_pd (r[j], _mm_mul_pd (nd, _mm_set1_pd (-6.077100506303966e-11)));
        r[j] = _mm_add_pd (r[j], _mm_mul_pd (nd, _mm_set1_pd (-2.0222662487959506e-21)));
        s[j] = _mm_mul_pd (r[j], r[j]);
        ps[j] = _mm_set1_pd (-7.647163731819816e-13);
        pc[j] = _mm_set1_pd (4.779477332387385e-14);
    }
    // The odd Taylor terms from 1/13! down to -1/3!, following the -1/15! the chain starts with.
    // The cosine chain below works the same way with the even terms.
    for (double c : { 1.6059043836821613e-10, -2.505210838544172e-08, 2.7557319223985893e-06, -0.0001984126984126984,
                      0.008333333333333333, -0.16666666666666666 })
        horner (ps, s, c);
    for (double c : { -1.1470745597729725e-11, 2.08767569878681e-09, -2.7557319223985894e-07, 2.48015873015873e-05,
                      -0.001388888888888889, 0.041666666666666664, -0.5, 1.0 })
        horner (pc, s, c);

    for (int j = 0; j < N; ++j)
    {
        // The leading term r is added last, onto the small correction, which keeps the rounding
        // error low for small angles.
        const __m128d sk = _mm_add_pd (r[j], _mm_mul_pd (ps[j], _mm_mul_pd (s[j], r[j])));
        const __m128d ck = pc[j];
        // Quadrant bits 0 and 1 of each lane, widened to masks over the lane's double.
        const __m128i q64 = _mm_shuffle_epi32 (q[j], _MM_SHUFFLE (1, 1, 0, 0));
        // An odd quadrant swaps the two results. The low bits of a negative q still name the right
        // quadrant, as -1 has the same two low bits as 3.
        const __m128d odd = _mm_castsi128_pd (_mm_cmpeq_epi32 (_mm_and_si128 (q64, _mm_set1_epi32 (1)), _mm_set1_epi32 (1)));
        // Bit 1 of q moves up by 30 places to bit 31, and the mask keeps it just in the upper half
        // of the lane, where the double's sign sits.
        const __m128d flip = _mm_and_pd (_mm_castsi128_pd (_mm_slli_epi32 (_mm_and_si128 (q64, _mm_set1_epi32 (2)), 30)), sign);
        // Larger angles have no dependable quadrant after the integer conversion, so their lanes
        // are replaced by NaN. A NaN angle fails the comparison too and takes the same way.
        const __m128d inRange = _mm_cmplt_pd (_mm_andnot_pd (sign, v[j]), _mm_set1_pd (16777216.0));
        const __m128d nan = _mm_set1_pd (std::numeric_limits<double>::quiet_NaN());
        __m128d sn = select (odd, ck, sk);
        // Negated for odd quadrants before the common flip. For q = 3 the flip undoes this, giving
        // -cos r and sin r as in the scalar switch.
        __m128d cs = select (odd, _mm_xor_pd (sk, sign), ck);
        sn = _mm_xor_pd (sn, flip);
        cs = _mm_xor_pd (cs, flip);
        _mm_storeu_pd (sine + 2 * j, select (inRange, sn, nan));
        _mm_storeu_pd (cosine + 2 * j, select (inRange, cs, nan));
    }
}
#endif

#if QUILLSTRAND_POWERAMP_SSE
inline __m128d selectLanes (__m128d mask, __m128d yes, __m128d no) noexcept
{
    return _mm_or_pd (_mm_and_pd (mask, yes), _mm_andnot_pd (mask, no));
}

/** Double lanes of the two channels' floats at p[0] and p[1]. */
inline __m128d widenPair (const float* p) noexcept
{
    // The load reads exactly 8 bytes, so a pair at the very end of an array is not read past.
    return _mm_cvtps_pd (_mm_castsi128_ps (_mm_loadl_epi64 ((const __m128i*) p)));
}

/** Single precision, widened back: what storing a float state and reading it again gives. */
inline __m128d roundToFloat (__m128d x) noexcept
{
    return _mm_cvtps_pd (_mm_cvtpd_ps (x));
}
#endif

// Room for 35 ms, the longest centre delay of 25 ms plus the greatest depth of 10 ms, and a few
// samples for the interpolation. Rounding up to a power of two lets indices wrap with a mask: at
// 48000 Hz 1688 samples are wanted and 2048 are used.
int ringLengthFor (double fs) noexcept
{
    const auto wanted = (long long) std::ceil (0.035 * fs) + 8;
    long long length = 64;
    while (length < wanted)
        length <<= 1;
    return (int) length;
}
} // namespace

// Works through groups of eight, then pairs, then a single rest: 13 angles go as 8, 2, 2 and 1.
// How the angles are grouped does not change the results, so piece lengths may vary freely.
void chorusLfo (const double* angles, double* sines, double* cosines, int count, SimdLevel level) noexcept
{
    int k = 0;
#if QUILLSTRAND_POWERAMP_SSE
    if (usableSimdLevel (level) != SimdLevel::scalar)
    {
        for (; k + 8 <= count; k += 8)
            sineAndCosineLanes<4> (angles + k, sines + k, cosines + k);
        for (; k + 2 <= count; k += 2)
            sineAndCosineLanes<1> (angles + k, sines + k, cosines + k);
    }
#endif
    for (; k < count; ++k)
    {
        const auto sc = sineAndCosine (angles[k]);
        sines[k] = sc.sine;
        cosines[k] = sc.cosine;
    }
}

void Chorus::prepare (double fs, int block, int numChannels)
{
    // Cleared first, so that a refused rate or block size leaves process returning at once.
    prepared = false;
    // Written as a negated range so that a NaN rate is refused as well.
    if (block <= 0 || ! (fs >= 8000.0 && fs <= 768000.0))
        return;

    sampleRate = fs;
    maxBlock = block;
    channels = std::clamp (numChannels, 1, 2);

    const int length = ringLengthFor (fs);
    line[0].assign ((std::size_t) length, 0.0f);
    if (channels == 2)
        line[1].assign ((std::size_t) length, 0.0f);
    else
        line[1].clear();
    mask = length - 1;
    // Interpolation reads up to two samples beyond the whole part of the delay. With a length of
    // 2048 the delay stops at 2044 and the oldest point lies 2046 samples back, still short of
    // wrapping onto the newest ones.
    maxReadDelay = (double) length - 4.0;

    toneFilter.sampleRate = fs;
    // The tone filter is two sections in series per channel, so it needs two sets of states for
    // each: channel c uses c and c + channels.
    toneFilter.numChannels = std::clamp (2 * channels, 1, 16);
    toneFilter.clearStates();

    depth = { 0.0, 0.0, 0.0, smootherCoefficient (0.075, fs), 1e-9 };
    centre = { 0.0, 0.0, 0.0, smootherCoefficient (0.080, fs), 1e-9 };
    rate = { 0.0, 0.0, smootherCoefficient (0.050, fs), 1e-12 };
    tone = { 0.0, 0.0, smootherCoefficient (0.030, fs), 0.001 };

    // The mix ramp lasts 20 ms and the wet input's fade 10 ms, or 960 and 480 samples at 48000 Hz.
    // The minimum of 1 keeps the divisions by these lengths valid.
    mixRampLength = std::max (1, (int) (0.02 * fs + 0.5));
    fadeLength = std::max (1, (int) (0.01 * fs + 0.5));
    fadeStep = 1.0f / (float) fadeLength;

    depthMargin = fs / 1000.0;
    softWidth = fs / 1000.0;

    // The targets are in samples of the new rate, and reset copies them into the running values,
    // so this has to come before it.
    applySettings();
    linesDirty = true;
    reset();
    prepared = true;
}

// A non-finite value leaves that setting as it was, and finite values are clamped to their range.
void Chorus::setParameters (const ChorusParams& p) noexcept
{
    if (std::isfinite (p.depthMs))
        depthMs = std::clamp (p.depthMs, 0.0f, 10.0f);
    if (std::isfinite (p.mix))
        mix = std::clamp (p.mix, 0.0f, 1.0f);
    if (std::isfinite (p.rateHz))
        rateHz = std::clamp (p.rateHz, 0.05f, 10.0f);
    if (std::isfinite (p.toneHz))
        toneHz = std::clamp (p.toneHz, 100.0f, 1000.0f);
    if (std::isfinite (p.delayMs))
        delayMs = std::clamp (p.delayMs, 5.0f, 25.0f);
    applySettings();
}

void Chorus::applySettings() noexcept
{
    // The ramp starts again only if the mix has really changed; repeating the same settings does
    // not stretch a ramp that is under way.
    if ((double) mix != mixTarget)
    {
        mixTarget = mix;
        mixRemaining = mixRampLength;
        // Measured from the present value, so a change during a ramp carries on without a jump.
        mixStep = (mixTarget - mixCurrent) / mixRampLength;
    }
    depth.target = depthMs * sampleRate / 1000.0;
    centre.target = delayMs * sampleRate / 1000.0;
    rate.target = rateHz;
    tone.target = toneHz;
}

void Chorus::reset() noexcept
{
    // Clearing the lines is the costly part of a reset, so it is skipped when nothing has been
    // written since the last time.
    if (linesDirty)
    {
        for (auto& l : line)
            std::fill (l.begin(), l.end(), 0.0f);
        linesDirty = false;
    }
    toneFilter.clearStates();
    channelActive[0] = channelActive[1] = false;
    fadeCounter[0] = fadeCounter[1] = 0;
    writeIndex = 0;
    phase = 0.0;

    // From here on the running values jump straight to their targets, so nothing glides after a
    // reset. The tone filter is designed after its frequency has been set.
    mixCurrent = mixTarget;
    mixRemaining = 0;
    depth.output = depth.first = depth.target;
    centre.output = centre.first = centre.target;
    rate.current = rate.target;
    tone.current = tone.target;
    designTone();
    housekeepingPhase = 0;
    idle = mixTarget <= 0.0;
}

// s is the present value and v the target. With s = 0, v = 1 and c = 0.9 the result is 0.1. When
// the remaining distance is below snap, or rounding stops the movement, the target is returned
// exactly; the tests for resting smoothers rely on that equality.
double Chorus::onePoleStep (double s, double v, double c, double snap) noexcept
{
    const double delta = c * (s - v);
    const double next = v + delta;
    if (next == s || std::abs (delta) < snap)
        return v;
    return next;
}

bool Chorus::isResting (const Smoother2& sm) noexcept
{
    return sm.output == sm.target && sm.first == sm.target;
}

// The first stage follows the target and the output follows the first stage, so a jump in the
// target starts as a gentle bend and not as a sudden change of slope.
void Chorus::stepTwoStage (Smoother2& sm) noexcept
{
    if (sm.output != sm.target || sm.first != sm.target)
    {
        sm.first = onePoleStep (sm.first, sm.target, sm.coef, sm.snap);
        if (sm.output != sm.first)
            sm.output = onePoleStep (sm.output, sm.first, sm.coef, sm.snap);
    }
}

// Returns whether a step was made, which tells the caller that the filter has to be designed
// again.
bool Chorus::stepOneStage (Smoother1& sm) noexcept
{
    if (sm.current == sm.target)
        return false;
    sm.current = onePoleStep (sm.current, sm.target, sm.coef, sm.snap);
    return true;
}

// The last step sets the target itself, so the rounding of many small steps does not remain. It
// returns false on that very step, which is how runControls notices the end of a ramp to zero.
bool Chorus::stepMixRamp() noexcept
{
    if (mixRemaining > 0)
    {
        --mixRemaining;
        if (mixRemaining == 0)
            mixCurrent = mixTarget;
        else
            mixCurrent += mixStep;
    }
    return mixRemaining > 0;
}

void Chorus::designTone() noexcept
{
    // The tangent below grows without bound towards half the sample rate, so the frequency is kept
    // under it.
    const double fc = std::min (std::max (1.0, tone.current), 0.49 * toneFilter.sampleRate);
    toneFilter.setPass (fastTan (kPi * fc / toneFilter.sampleRate), 1.414213562373095, true);
}

void Chorus::clearNonFiniteStates() noexcept
{
    auto& f = toneFilter;
    // The two states of a section feed each other, so one bad value would spread and stay. Both
    // are cleared together.
    for (int c = 0; c < f.numChannels; ++c)
        if (! std::isfinite (f.ic1eq[c]) || ! std::isfinite (f.ic2eq[c]))
            f.ic1eq[c] = f.ic2eq[c] = 0.0f;
}

void Chorus::process (float* const* io, int numChannels, int numSamples) noexcept
{
    if (numChannels < 0 || numSamples < 0 || ! prepared || numSamples == 0 || numChannels > channels
        || (io == nullptr && numChannels > 0))
        return;

    if (idle)
    {
        if (mixTarget <= 0.0)
        {
            // The 64-sample grid moves on even while idle. From phase 50, a block of 100 samples
            // leads to 22.
            housekeepingPhase = (housekeepingPhase + numSamples % 64) % 64;
            return;
        }
        // The mix jumps to its target here without a ramp. No click follows, because the lines are
        // silent and the input to them fades in.
        reset();
    }

    // A prepared channel that is no longer supplied loses its line, filter states and fade, so
    // that it does not bring back old sound when it returns.
    for (int c = numChannels; c < channels && c < 2; ++c)
    {
        if (! channelActive[c])
            continue;
        std::fill (line[c].begin(), line[c].end(), 0.0f);
        toneFilter.ic1eq[c] = toneFilter.ic2eq[c] = 0.0f;
        toneFilter.ic1eq[c + channels] = toneFilter.ic2eq[c + channels] = 0.0f;
        fadeCounter[c] = 0;
        channelActive[c] = false;
    }
    if (numChannels > 0)
    {
        for (int c = 0; c < numChannels; ++c)
            channelActive[c] = true;
        linesDirty = true;
    }

    // Each piece runs in passes over its samples, each short enough for the processor to overlap
    // the samples' long dependency chains: the controls and read delays, the filter, the lines.
    Piece buffers;
    int position = 0;
    while (position < numSamples)
    {
        const int left = numSamples - position;
        // Pieces end on the 64-sample grid, whatever the block size. From phase 50, a block of 100
        // samples is cut into 14, 64 and 22.
        const int piece = std::min (left, 64 - housekeepingPhase);
        // Noted before filterPiece, which may bring the tone to its target within the piece.
        const bool toneMovingAtStart = tone.current != tone.target;

        bool rampedOut = false;
        const int count = runControls (buffers, numChannels, piece, rampedOut);
        filterPiece (buffers, io, position, numChannels, count, toneMovingAtStart);
        if (numChannels > 0)
            runLines (buffers, io, position, numChannels, count);

        if (rampedOut)
        {
            // The wet path has ramped out: the rest of the block stays dry.
            if (toneMovingAtStart && stepOneStage (tone) && numChannels > 0)
                designTone();
            // Counts everything left in the block and not just this piece, since the rest is
            // passed over.
            housekeepingPhase = (housekeepingPhase + left % 64) % 64;
            clearNonFiniteStates();
            idle = true;
            return;
        }

        // Without channels the lines are not run, so the write position is moved here, and the
        // tone filter, whose smoother did step, is designed once for the piece.
        if (numChannels == 0)
        {
            writeIndex = (writeIndex + piece) & mask;
            if (toneMovingAtStart)
                designTone();
        }
        housekeepingPhase += piece;
        if (housekeepingPhase >= 64)
        {
            housekeepingPhase = 0;
            toneFilter.sanitise();
        }
        position += piece;
    }

    clearNonFiniteStates();
    if (mixRemaining == 0 && mixTarget <= 0.0)
        idle = true;
}

int Chorus::runControls (Piece& b, int numChannels, int piece, bool& rampedOut) noexcept
{
    // Stepping smoothers at rest changes nothing, so a piece that starts with them at rest skips
    // them. The tone smoother steps with the filter.
    const bool resting = mixRemaining == 0 && isResting (depth) && isResting (centre) && rate.current == rate.target;

    int count = 0;
    if (resting && mixTarget > 0.0 && numChannels > 0)
    {
        // Every control holds still: only the phase moves.
        const double increment = rate.current / sampleRate;
        const double limit = centre.output - depthMargin;
        const double d = depth.output;
        // A smooth minimum of depth and limit, 1 ms wide. At 48000 Hz with both at 192 samples, h
        // is 1 and the depth becomes 180; more than 48 samples apart, h is 0 and the plain minimum
        // holds. The limit keeps the shortest delay at least about 1 ms.
        const double h = std::max (0.0, softWidth - std::abs (d - limit)) / softWidth;
        std::fill (b.depth, b.depth + piece, std::min (d, limit) - 0.25 * softWidth * h * h);
        std::fill (b.centre, b.centre + piece, centre.output);
        std::fill (b.mix, b.mix + piece, (float) mixCurrent);
        for (; count < piece; ++count)
        {
            phase += increment;
            // The rate is at most 10 Hz, so the increment is far below 1 and one subtraction is
            // enough.
            if (phase >= 1.0)
                phase -= 1.0;
            b.angle[count] = 2.0 * kPi * phase;
        }
    }

    for (; count < piece; ++count)
    {
        bool rampRunning = false;
        if (! resting)
        {
            rampRunning = stepMixRamp();
            stepTwoStage (depth);
            stepOneStage (rate);
            stepTwoStage (centre);
        }

        phase += rate.current / sampleRate;
        if (phase >= 1.0)
            phase -= 1.0;

        // Leaves before the sample is stored, so count covers just the samples that still carry
        // wet signal.
        if (! rampRunning && mixTarget <= 0.0)
        {
            rampedOut = true;
            break;
        }

        if (numChannels == 0)
            continue;

        // The same formula as in the resting branch above. Both have to stay alike, or the sound
        // would step when the controls come to rest.
        const double limit = centre.output - depthMargin;
        const double d = depth.output;
        const double h = std::max (0.0, softWidth - std::abs (d - limit)) / softWidth;
        b.depth[count] = std::min (d, limit) - 0.25 * softWidth * h * h;
        b.centre[count] = centre.output;
        b.angle[count] = 2.0 * kPi * phase;
        b.mix[count] = (float) mixCurrent;
    }

    if (numChannels > 0)
    {
        // Sine and cosine are a quarter cycle apart, which is what sets the two channels' sweeps
        // against each other.
        chorusLfo (b.angle, b.lfo[0], b.lfo[1], count, simd);
        if (numChannels == 1)
            std::fill (b.lfo[1], b.lfo[1] + count, 0.0);
        for (int k = 0; k < count; ++k)
            for (int c = 0; c < numChannels; ++c)
            {
                double D = b.lfo[c][k] * b.depth[k] + b.centre[k];
                D = std::min (D, maxReadDelay);
                // With a delay of at least 2 the newest interpolation point is at least one sample
                // behind the write position.
                if (D < 2.0)
                    D = 2.0;
                b.readDelay[k][c] = D;
            }
    }
    return count;
}

void Chorus::filterPiece (Piece& b, float* const* io, int position, int numChannels, int count, bool toneMoving) noexcept
{
    for (int c = 0; c < numChannels; ++c)
        for (int k = 0; k < count; ++k)
        {
            const float dry = io[c][position + k];
            // A non-finite input is replaced for the wet path alone; the dry signal in io stays as
            // it came.
            float x = std::isfinite (dry) ? dry : 0.0f;
            if (fadeCounter[c] < fadeLength)
            {
                // Counted up before use, so a fade of 480 samples starts at 1/480, and its last
                // sample passes at full level.
                ++fadeCounter[c];
                if (fadeCounter[c] < fadeLength)
                    x *= (float) fadeCounter[c] * fadeStep;
            }
            b.wet[k][c] = x;
        }

#if QUILLSTRAND_POWERAMP_SSE
    // The stereo version loads the coefficients once per call, so it is used just for pieces in
    // which the tone stands still.
    if (numChannels == 2 && ! toneMoving && simd != SimdLevel::scalar)
    {
        filterStereo (toneFilter, b.wet, count);
        return;
    }
#endif

    // The states live in locals through the piece, out of the way of the stores. The chorus
    // groups the sums its own way (not as SvfStage::processSample does); its output depends on
    // that order to the last bit.
    auto& f = toneFilter;
    const int states = 2 * channels;
    float ic1[4] {}, ic2[4] {};
    std::copy (f.ic1eq, f.ic1eq + states, ic1);
    std::copy (f.ic2eq, f.ic2eq + states, ic2);
    auto section = [&f, &ic1, &ic2] (int s, double x) noexcept {
        const double t = x - ic2[s];
        const double band = f.a1 * ic1[s] + f.a2 * t;
        const double low = ic2[s] + f.a2 * ic1[s] + f.a3 * t;
        // The states are rounded to float after each sample although the sums are in double. The
        // vector version rounds at the same places.
        ic1[s] = (float) (2.0 * band - ic1[s]);
        ic2[s] = (float) (2.0 * low - ic2[s]);
        return (float) (f.m0 * x + f.m1 * band + f.m2 * low);
    };

    for (int k = 0; k < count; ++k)
    {
        // Stepped once per sample frame, ahead of the channels, so that both are filtered with the
        // same coefficients.
        if (toneMoving && stepOneStage (tone) && numChannels > 0)
            designTone();
        for (int c = 0; c < numChannels; ++c)
        {
            // The first section's output feeds the second one, whose states lie channels places
            // further on.
            float y = section (c + channels, section (c, b.wet[k][c]));
            if (! std::isfinite (y) || std::abs (y) < 1e-15f)
                y = 0.0f;
            b.wet[k][c] = y;
        }
    }
    std::copy (ic1, ic1 + states, f.ic1eq);
    std::copy (ic2, ic2 + states, f.ic2eq);
}

void Chorus::runLines (Piece& b, float* const* io, int position, int numChannels, int count) noexcept
{
#if QUILLSTRAND_POWERAMP_SSE
    if (numChannels == 2 && simd != SimdLevel::scalar)
    {
        // The write position goes in by value, so it is moved on here afterwards.
        readLinesStereo (line[0].data(), line[1].data(), mask, writeIndex, b, io[0] + position, io[1] + position, count);
        writeIndex = (writeIndex + count) & mask;
        return;
    }
#endif

    for (int k = 0; k < count; ++k)
    {
        const int n = position + k;
        const float mixNow = b.mix[k];
        for (int c = 0; c < numChannels; ++c)
        {
            float* ln = line[c].data();
            // Written even when the mix is zero, so that the line holds an unbroken history once
            // the mix rises.
            ln[writeIndex] = b.wet[k][c];

            if (mixNow > 0.0f)
            {
                const double D = b.readDelay[k][c];
                // A delay of 100.25 gives i = 100 and f = 0.25, a quarter of the way from the
                // sample 100 back to the one 101 back.
                const int i = (int) D;
                const double f = D - i;
                // r may be negative; the mask wraps it. At write position 10 and i = 100 in a line
                // of 2048, -90 becomes 1958.
                const int r = writeIndex - i;
                const double p0 = ln[(r + 1) & mask];
                const double p1 = ln[r & mask];
                const double p2 = ln[(r - 1) & mask];
                const double p3 = ln[(r - 2) & mask];
                // A cubic through four neighbours, p0 the newest and p3 the oldest. It gives p1 at
                // f = 0 and approaches p2 towards f = 1, so the sweep passes from one sample to
                // the next without a jump.
                double wet = p1 + f * (0.5 * (p2 - p0)
                                       + f * ((p0 - 2.5 * p1 + 2.0 * p2 - 0.5 * p3) + f * (0.5 * (p3 - p0) + 1.5 * (p1 - p2))));
                // Limited to the range of a float, since the conversion below could not represent
                // a larger value.
                wet = std::clamp (wet, -3.4028234663852886e38, 3.4028234663852886e38);
                // The dry signal stays at full level and the wet one is added on top, so the mix
                // sets the amount of wet sound and is not a crossfade.
                io[c][n] = (float) wet * mixNow + io[c][n];
            }
        }
        writeIndex = (writeIndex + 1) & mask;
    }
}

#if QUILLSTRAND_POWERAMP_SSE
// Both channels go through the two sections side by side, one lane each, with the sums grouped as
// in filterPiece so that the two ways agree.
void Chorus::filterStereo (SvfStage& f, float (*xy)[2], int count) noexcept
{
    const __m128d a1 = _mm_set1_pd (f.a1), a2 = _mm_set1_pd (f.a2), a3 = _mm_set1_pd (f.a3);
    const __m128d m0 = _mm_set1_pd (f.m0), m1 = _mm_set1_pd (f.m1), m2 = _mm_set1_pd (f.m2);
    const __m128d two = _mm_set1_pd (2.0);
    auto section = [&] (__m128d& ic1, __m128d& ic2, __m128d x) noexcept {
        const __m128d t = _mm_sub_pd (x, ic2);
        const __m128d band = _mm_add_pd (_mm_mul_pd (a1, ic1), _mm_mul_pd (a2, t));
        const __m128d low = _mm_add_pd (_mm_add_pd (ic2, _mm_mul_pd (a2, ic1)), _mm_mul_pd (a3, t));
        ic1 = roundToFloat (_mm_sub_pd (_mm_mul_pd (two, band), ic1));
        ic2 = roundToFloat (_mm_sub_pd (_mm_mul_pd (two, low), ic2));
        return roundToFloat (_mm_add_pd (_mm_add_pd (_mm_mul_pd (m0, x), _mm_mul_pd (m1, band)), _mm_mul_pd (m2, low)));
    };

    // Channel c's sections hold states c and c + 2.
    __m128d first1 = widenPair (f.ic1eq), first2 = widenPair (f.ic2eq);
    __m128d second1 = widenPair (f.ic1eq + 2), second2 = widenPair (f.ic2eq + 2);
    const __m128 sign = _mm_set1_ps (-0.0f);
    for (int k = 0; k < count; ++k)
    {
        const __m128 y = _mm_cvtpd_ps (section (second1, second2, section (first1, first2, widenPair (xy[k]))));
        // Non-finite and tiny outputs become 0.
        const __m128 size = _mm_andnot_ps (sign, y);
        // Both comparisons are false for a NaN, so it is masked to 0 along with infinities and
        // tiny values.
        const __m128 keep = _mm_and_ps (_mm_cmplt_ps (size, _mm_set1_ps (std::numeric_limits<float>::infinity())),
                                        _mm_cmpge_ps (size, _mm_set1_ps (1e-15f)));
        _mm_storel_epi64 ((__m128i*) xy[k], _mm_castps_si128 (_mm_and_ps (y, keep)));
    }
    _mm_storel_epi64 ((__m128i*) f.ic1eq, _mm_castps_si128 (_mm_cvtpd_ps (first1)));
    _mm_storel_epi64 ((__m128i*) f.ic2eq, _mm_castps_si128 (_mm_cvtpd_ps (first2)));
    _mm_storel_epi64 ((__m128i*) (f.ic1eq + 2), _mm_castps_si128 (_mm_cvtpd_ps (second1)));
    _mm_storel_epi64 ((__m128i*) (f.ic2eq + 2), _mm_castps_si128 (_mm_cvtpd_ps (second2)));
}

void Chorus::readLinesStereo (float* line0, float* line1, int mask, int w, const Piece& b, float* out0, float* out1,
                              int count) noexcept
{
    const __m128d half = _mm_set1_pd (0.5);
    const __m128d lowest = _mm_set1_pd (-3.4028234663852886e38), highest = _mm_set1_pd (3.4028234663852886e38);
    for (int k = 0; k < count; ++k, w = (w + 1) & mask)
    {
        // Both lines are written before the mix is tested, as in the scalar loop.
        line0[w] = b.wet[k][0];
        line1[w] = b.wet[k][1];
        const float mixNow = b.mix[k];
        if (! (mixNow > 0.0f))
            continue;

        const __m128d D = _mm_loadu_pd (b.readDelay[k]);
        const __m128i i = _mm_cvttpd_epi32 (D);
        const __m128d f = _mm_sub_pd (D, _mm_cvtepi32_pd (i));
        const int r0 = w - _mm_cvtsi128_si32 (i), r1 = w - _mm_cvtsi128_si32 (_mm_shuffle_epi32 (i, 1));
        __m128d p0, p1, p2, p3;
        // The index of the oldest of the four points, from which they lie in rising order towards
        // the newest.
        const int from0 = (r0 - 2) & mask, from1 = (r1 - 2) & mask;
        // Four samples in a row have to fit before the end of the line: with a mask of 2047 the
        // start may be at most 2044. Otherwise the points are fetched singly, each with its own
        // wrap.
        if (from0 <= mask - 3 && from1 <= mask - 3)
        {
            // The four points of each line side by side, oldest first: one load a channel.
            const __m128 l0 = _mm_loadu_ps (line0 + from0), l1 = _mm_loadu_ps (line1 + from1);
            // Interleaving puts the two channels' samples of equal age next to each other. The
            // lower half of older is p3 and its upper half p2; newer holds p1 and p0 in the same
            // way.
            const __m128 older = _mm_unpacklo_ps (l0, l1), newer = _mm_unpackhi_ps (l0, l1);
            p3 = _mm_cvtps_pd (older);
            p2 = _mm_cvtps_pd (_mm_movehl_ps (older, older));
            p1 = _mm_cvtps_pd (newer);
            p0 = _mm_cvtps_pd (_mm_movehl_ps (newer, newer));
        }
        else
        {
            const auto point = [&] (int o) noexcept {
                return _mm_cvtps_pd (_mm_setr_ps (line0[(r0 + o) & mask], line1[(r1 + o) & mask], 0.0f, 0.0f));
            };
            p0 = point (1);
            p1 = point (0);
            p2 = point (-1);
            p3 = point (-2);
        }
        const __m128d c1 = _mm_mul_pd (half, _mm_sub_pd (p2, p0));
        const __m128d c2 = _mm_sub_pd (_mm_add_pd (_mm_sub_pd (p0, _mm_mul_pd (_mm_set1_pd (2.5), p1)), _mm_mul_pd (_mm_set1_pd (2.0), p2)),
                                       _mm_mul_pd (half, p3));
        const __m128d c3 = _mm_add_pd (_mm_mul_pd (half, _mm_sub_pd (p3, p0)), _mm_mul_pd (_mm_set1_pd (1.5), _mm_sub_pd (p1, p2)));
        // Nested in the same order as the scalar expression, which matters for the last bit of the
        // result.
        __m128d wet = _mm_add_pd (p1, _mm_mul_pd (f, _mm_add_pd (c1, _mm_mul_pd (f, _mm_add_pd (c2, _mm_mul_pd (f, c3))))));
        wet = selectLanes (_mm_cmplt_pd (wet, lowest), lowest, selectLanes (_mm_cmplt_pd (highest, wet), highest, wet));

        // Mixed in single precision like the scalar loop. The two upper lanes are filled with
        // zeros and not used.
        const __m128 y = _mm_add_ps (_mm_mul_ps (_mm_cvtpd_ps (wet), _mm_set1_ps (mixNow)), _mm_setr_ps (out0[k], out1[k], 0.0f, 0.0f));
        out0[k] = _mm_cvtss_f32 (y);
        out1[k] = _mm_cvtss_f32 (_mm_shuffle_ps (y, y, 1));
    }
}
#endif
