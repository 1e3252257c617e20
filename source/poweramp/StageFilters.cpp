/*
 * Smooths the parameters of a Stage's tone, voicing, bell, output and air filters, redesigns the
 * filters from them and runs most of them over the audio. The update methods do the control work,
 * meant for once per 16 base-rate samples: each moves its parameters toward their targets and
 * redesigns a filter only when something it depends on has changed. The runners cut a block at the
 * 16-sample boundaries given by phase, call their update there, gather the bands that are on and
 * pass them to runBands, which picks a scalar or a two-lane SSE loop. A redesigned band or output
 * level travels to its new values over the 16 samples after the update, so phase must carry on
 * from block to block. The on flags, the smoothed values and the last-used parameters are shared
 * between updates and runners, and a group at rest is skipped entirely.
 */
#include "poweramp/Stage.h"
#include "poweramp/StageMath.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "dsp/Simd.h"

namespace quillstrand::poweramp
{

namespace
{
using namespace stagemath;

// A NaN fails the comparison and an infinity fails isfinite. The updates then keep their filters
// off, so no design runs on such a rate.
bool rateUsable (double fs) noexcept
{
    return fs > 0.0 && std::isfinite (fs);
}

// Holds a frequency between 10 Hz and 0.45 of the rate: at 48000 Hz, 30000 becomes 21600. The
// argument order matters: std::max returns its first argument when a comparison fails, so a NaN
// comes out as 10.
double cornerClamp (double hz, double fs) noexcept
{
    return std::min (0.45 * fs, std::max (10.0, hz));
}

// Amplitude convention: 20 dB gives 10, -20 dB gives 0.1.
double dbToGain (double dB) noexcept
{
    return std::pow (10.0, dB / 20.0);
}

/** The common redesign step of a ramped band: off, settled, or a new design reached over
    16 samples from the previous one.
*/
template <int N, typename Design>
bool updateBand (RampedBiquad& band, bool& on, bool enabled, const float (&params)[N], float* last, bool force,
                 Design&& design)
{
    if (! enabled)
    {
        // The state is cleared only on the change from on to off, so a band switched on again does
        // not replay old signal, and later calls on an off band touch nothing.
        if (on)
            band.clearState();
        on = false;
        return false;
    }

    // Exact comparison works because approach lands exactly on the target, so a settled parameter
    // repeats bit for bit. A band that was off never counts as unchanged, since its last values
    // may be from long ago.
    bool same = on && ! force;
    for (int i = 0; i < N && same; ++i)
        same = params[i] == last[i];
    if (same)
    {
        // The ramp of the previous period ends here. Setting current to target removes the
        // rounding left by 16 additions, and a zero delta both stops the coefficients from running
        // past the target and lets runBands take its non-ramping path.
        for (int i = 0; i < 5; ++i)
        {
            band.current[i] = band.target[i];
            band.delta[i] = 0.0;
        }
        return false;
    }

    // The design is called only past the early returns, so its cost falls only on periods where
    // something changed.
    const BiquadCoefficients d = design();
    if (on)
    {
        // The new ramp starts from the old target, which the previous 16 steps reached up to
        // rounding. 0.0625 is 1/16: going from 1.0 to 1.8 gives a delta of 0.05 per sample. The
        // delta has to be taken before target is overwritten.
        for (int i = 0; i < 5; ++i)
        {
            band.current[i] = band.target[i];
            band.delta[i] = (d.c[i] - band.target[i]) * 0.0625;
            band.target[i] = d.c[i];
        }
    }
    else
    {
        // With no design in force there is nothing to ramp from, so the band starts directly on
        // its coefficients.
        for (int i = 0; i < 5; ++i)
        {
            band.current[i] = band.target[i] = d.c[i];
            band.delta[i] = 0.0;
        }
    }

    for (int i = 0; i < N; ++i)
        last[i] = params[i];
    on = true;
    // True means the design really ran; updateToneFilters uses this to record the Q it was made
    // with.
    return true;
}

/** A tone bell from its three smoothed parameters at cur[hzIndex]: log2 Hz, dB, log2 Q. */
void updateBellBand (RampedBiquad& band, bool& on, bool enabled, const float* cur, int hzIndex, float* last,
                     double fs)
{
    // The three indices must be consecutive in the order frequency, gain, Q. Frequency and Q are
    // smoothed as log2 values: 10 stands for 1024 Hz, and -1 for a Q of 0.5.
    const float params[3] { cur[hzIndex], cur[hzIndex + 1], cur[hzIndex + 2] };
    updateBand (band, on, enabled, params, last, false, [&]
    {
        return matchedBell (cornerClamp (std::exp2 ((double) params[0]), fs), fs, std::exp2 ((double) params[2]),
                            dbToGain (params[1]));
    });
}

/** The end of the run from i0 that stays within one 16-sample control period. */
inline int segmentEnd (int phase, int i0, int n) noexcept
{
    // With phase 5 and n 64 the first run is 0..11, the next 11..27. The distance is 1 to 16, so
    // for i0 below n the callers' loops always move on, and a run never exceeds the 16 gains that
    // runOutputFilters holds.
    return std::min (n, i0 + 16 - ((phase + i0) & 15));
}

#if QUILLSTRAND_POWERAMP_SSE
/** svfStep for both channels in the lanes of a pair of doubles, each lane doing svfStep's
    operations in its order; the states are kept as doubles holding float values.
*/
struct PackedSvf
{
    // The a and m values are coefficients repeated in both lanes. ic1 and ic2 are the two
    // integrator states, with channel 0 in the low lane and channel 1 in the high lane.
    __m128d a1, a2, a3, m0, m1, m2, ic1, ic2;
    // Tells store whether the high lane belongs to a real channel.
    bool stereo = false;

    // Lets runBandsPacked declare a section before it knows whether there is one; the lanes hold
    // nothing usable until a constructed section is assigned.
    PackedSvf() = default;
    // _mm_set_pd takes the high lane first, which is why channel 1 comes before channel 0.
    PackedSvf (const SvfStage& s, bool twoChannels) noexcept
        : a1 (_mm_set1_pd (s.a1)), a2 (_mm_set1_pd (s.a2)), a3 (_mm_set1_pd (s.a3)), m0 (_mm_set1_pd (s.m0)),
          m1 (_mm_set1_pd (s.m1)), m2 (_mm_set1_pd (s.m2)),
          ic1 (_mm_set_pd (twoChannels ? s.ic1eq[1] : 0.0f, s.ic1eq[0])),
          ic2 (_mm_set_pd (twoChannels ? s.ic2eq[1] : 0.0f, s.ic2eq[0])), stereo (twoChannels)
    {
    }

    // Takes and returns the two channels in the low two float lanes. Both band and low need the
    // old states, so the states are written only after both are computed.
    __m128 step (__m128 xf) noexcept
    {
        const __m128d x = _mm_cvtps_pd (xf), two = _mm_set1_pd (2.0);
        const __m128d d = _mm_sub_pd (x, ic2);
        const __m128d band = _mm_add_pd (_mm_mul_pd (a1, ic1), _mm_mul_pd (a2, d));
        // The additions are grouped as svfStep evaluates them, left to right. Another grouping
        // could round differently and make the SSE and scalar paths disagree.
        const __m128d low = _mm_add_pd (_mm_add_pd (ic2, _mm_mul_pd (a2, ic1)), _mm_mul_pd (a3, d));
        // The trip through float copies the rounding svfStep gets from storing its states as
        // floats. Without it the lanes would keep extra precision and drift away from the scalar
        // result.
        ic1 = _mm_cvtps_pd (_mm_cvtpd_ps (_mm_sub_pd (_mm_mul_pd (two, band), ic1)));
        ic2 = _mm_cvtps_pd (_mm_cvtpd_ps (_mm_sub_pd (_mm_mul_pd (two, low), ic2)));
        return _mm_cvtpd_ps (_mm_add_pd (_mm_add_pd (_mm_mul_pd (m0, x), _mm_mul_pd (m1, band)), _mm_mul_pd (m2, low)));
    }

    // The lanes already hold float values, so the casts lose nothing. For a mono run the second
    // channel's states stay as they were.
    void store (SvfStage& s) const noexcept
    {
        // _mm_store_pd requires a 16-byte aligned address.
        alignas (16) double lanes[2];
        _mm_store_pd (lanes, ic1);
        s.ic1eq[0] = (float) lanes[0];
        if (stereo)
            s.ic1eq[1] = (float) lanes[1];
        _mm_store_pd (lanes, ic2);
        s.ic2eq[0] = (float) lanes[0];
        if (stereo)
            s.ic2eq[1] = (float) lanes[1];
    }
};
#endif

/** A group's sections in series, sample by sample over i0..i1: the optional state-variable
    section through svfStep, then the bands through RampedBiquad::processSample, each output
    rounded to float, then the optional per-sample gains. While ramping, every band advances
    before each sample; otherwise the caller advanced each band once, which leaves the same
    coefficients.
*/
void runBandsScalar (SvfStage* svf, RampedBiquad* const* bands, int count, float* const* ch, int C, int i0, int i1,
                     bool ramping, const float* gains) noexcept
{
    for (int i = i0; i < i1; ++i)
    {
        if (svf != nullptr)
            for (int c = 0; c < C; ++c)
                ch[c][i] = (float) svfStep (*svf, c, ch[c][i]);
        for (int b = 0; b < count; ++b)
        {
            // Advancing sits outside the channel loop so that both channels use the same
            // coefficients. It comes before the sample, so the first sample of a ramp is already
            // one step along and the sixteenth uses the target.
            if (ramping)
                bands[b]->advance();
            for (int c = 0; c < C; ++c)
                ch[c][i] = bands[b]->processSample (c, ch[c][i]);
        }
        // gains starts at the run, not at the block, hence the index i - i0.
        if (gains != nullptr)
            for (int c = 0; c < C; ++c)
                ch[c][i] *= gains[i - i0];
    }
}

#if QUILLSTRAND_POWERAMP_SSE
/** runBandsScalar with both channels in the two lanes of a pair of doubles: each lane does
    processSample's operations in its order, so the bits are the same. The states and
    coefficients stay in registers over the run. A mono run keeps the second lane at zero and
    leaves the second channel's states alone.
*/
template <int N, bool withSvf>
void runBandsPacked (SvfStage* svf, RampedBiquad* const* bands, float* const* ch, int C, int i0, int i1, bool ramping,
                     const float* gains) noexcept
{
    [[maybe_unused]] PackedSvf section;
    if constexpr (withSvf)
        section = PackedSvf (*svf, C > 1);
    // An array of length zero is not valid C++, and N is 0 when only the state-variable section or
    // the gains run.
    __m128d s1[N > 0 ? N : 1], s2[N > 0 ? N : 1], k[N > 0 ? N : 1][5], d[N > 0 ? N : 1][5];
    for (int b = 0; b < N; ++b)
    {
        const RampedBiquad& q = *bands[b];
        s1[b] = _mm_set_pd (C > 1 ? q.s1[1] : 0.0, q.s1[0]);
        s2[b] = _mm_set_pd (C > 1 ? q.s2[1] : 0.0, q.s2[0]);
        for (int j = 0; j < 5; ++j)
        {
            // k is the working copy of the coefficients and d their step per sample, each repeated
            // in both lanes.
            k[b][j] = _mm_set1_pd (q.current[j]);
            d[b][j] = _mm_set1_pd (q.delta[j]);
        }
    }

    float* left = ch[0];
    float* right = C > 1 ? ch[1] : nullptr;
    for (int i = i0; i < i1; ++i)
    {
        // _mm_load_ss clears the upper lanes, so a mono run carries zero in lane 1. For stereo the
        // unpack puts left in lane 0 and right in lane 1.
        __m128 x = _mm_load_ss (left + i);
        if (right != nullptr)
            x = _mm_unpacklo_ps (x, _mm_load_ss (right + i));
        if constexpr (withSvf)
            x = section.step (x);
        for (int b = 0; b < N; ++b)
        {
            // The step comes before the coefficients are used, matching the order of advance and
            // processSample in runBandsScalar.
            if (ramping)
                for (int j = 0; j < 5; ++j)
                    k[b][j] = _mm_add_pd (k[b][j], d[b][j]);
            const __m128d in = _mm_cvtps_pd (x);
            // A transposed direct form II biquad: k holds b0, b1, b2, a1, a2 and t is the output.
            // s1 must be updated before s2 because it reads the old s2. The states use t in double
            // precision; only the value handed to the next band is rounded to float.
            const __m128d t = _mm_add_pd (_mm_mul_pd (k[b][0], in), s1[b]);
            s1[b] = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (k[b][1], in), _mm_mul_pd (k[b][3], t)), s2[b]);
            s2[b] = _mm_sub_pd (_mm_mul_pd (k[b][2], in), _mm_mul_pd (k[b][4], t));
            x = _mm_cvtpd_ps (t);
        }
        if (gains != nullptr)
            x = _mm_mul_ps (x, _mm_set1_ps (gains[i - i0]));
        // The low lane is the left output; the shuffle brings lane 1 down so that it can be stored
        // as the right one.
        _mm_store_ss (left + i, x);
        if (right != nullptr)
            _mm_store_ss (right + i, _mm_shuffle_ps (x, x, 1));
    }

    for (int b = 0; b < N; ++b)
    {
        RampedBiquad& q = *bands[b];
        alignas (16) double lanes[2];
        _mm_store_pd (lanes, s1[b]);
        q.s1[0] = lanes[0];
        if (C > 1)
            q.s1[1] = lanes[1];
        _mm_store_pd (lanes, s2[b]);
        q.s2[0] = lanes[0];
        if (C > 1)
            q.s2[1] = lanes[1];
        // Both lanes hold the same coefficients, so reading the low one is enough. The write-back
        // matters when a block ends inside a period: the next run resumes the ramp from here.
        // Without a ramp the coefficients have not changed.
        if (ramping)
            for (int j = 0; j < 5; ++j)
                q.current[j] = _mm_cvtsd_f64 (k[b][j]);
    }
    if constexpr (withSvf)
        section.store (*svf);
}

// Turns the run-time band count into a template argument so that the inner loops have fixed
// bounds. Anything outside 0 to 4 is treated as five bands, so count must not exceed 5 and the
// array must really hold that many; the runners here pass at most 5, 2 and 4.
template <bool withSvf>
void runBandsPackedOf (SvfStage* svf, RampedBiquad* const* bands, int count, float* const* ch, int C, int i0, int i1,
                       bool ramping, const float* gains) noexcept
{
    switch (count)
    {
        case 0: return runBandsPacked<0, withSvf> (svf, bands, ch, C, i0, i1, ramping, gains);
        case 1: return runBandsPacked<1, withSvf> (svf, bands, ch, C, i0, i1, ramping, gains);
        case 2: return runBandsPacked<2, withSvf> (svf, bands, ch, C, i0, i1, ramping, gains);
        case 3: return runBandsPacked<3, withSvf> (svf, bands, ch, C, i0, i1, ramping, gains);
        case 4: return runBandsPacked<4, withSvf> (svf, bands, ch, C, i0, i1, ramping, gains);
        default: return runBandsPacked<5, withSvf> (svf, bands, ch, C, i0, i1, ramping, gains);
    }
}
#endif

/** Runs a group's sections (the optional state-variable section, at most five bands, the
    optional gains) over i0..i1 at the stage's vector width.
*/
void runBands (SvfStage* svf, RampedBiquad* const* bands, int count, float* const* ch, int C, int i0, int i1,
               const float* gains, SimdLevel level) noexcept
{
    // A null section, no bands and no gains would leave the audio unchanged.
    if (svf == nullptr && count == 0 && gains == nullptr)
        return;
    // One moving coefficient in one band is enough to put the whole group on the ramping path.
    // Settled bands in it have zero deltas, so stepping them changes nothing.
    bool ramping = false;
    for (int b = 0; b < count; ++b)
        for (int j = 0; j < 5; ++j)
            ramping = ramping || bands[b]->delta[j] != 0.0;
    if (! ramping)
        for (int b = 0; b < count; ++b)
            bands[b]->advance();

#if QUILLSTRAND_POWERAMP_SSE
    // Every level other than scalar shares the same two-lane code.
    if (usableSimdLevel (level) != SimdLevel::scalar)
        return svf != nullptr ? runBandsPackedOf<true> (svf, bands, count, ch, C, i0, i1, ramping, gains)
                              : runBandsPackedOf<false> (svf, bands, count, ch, C, i0, i1, ramping, gains);
#endif
    runBandsScalar (svf, bands, count, ch, C, i0, i1, ramping, gains);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Designs, once per 16 base-rate samples

void Stage::updateToneFilters()
{
    // This list must cover each index that the idle test of runToneFilters compares. One left out
    // would never reach its target, and the group would never come to rest.
    for (int i : { profileShelfHzIndex, profileShelfDbIndex, tightCutHzIndex, tightCutDbIndex, tightShelfHzIndex,
                   tightShelfDbIndex, presenceAHzIndex, presenceADbIndex, presenceAQIndex, depthAHzIndex,
                   depthADbIndex, depthAQIndex })
        approach (toneCurrent[i], toneTargets[i], controlCoeff);

    const double fs = sampleRate;
    const bool rateOk = rateUsable (fs);
    const float* cur = toneCurrent;
    // A band stays on while its gain is away from 0 dB or about to leave it. Going from -3 to 0 it
    // keeps running until the smoothed value lands on exactly 0, and from -3 to +3 it is not
    // switched off on the way.
    auto enabled = [&] (int dbIndex) { return (cur[dbIndex] != 0.0f || toneTargets[dbIndex] != 0.0f) && rateOk; };

    {
        const float params[2] { cur[profileShelfHzIndex], cur[profileShelfDbIndex] };
        // This Q is not smoothed and not among params, so a change has to force the redesign. The
        // coefficients still ramp to the new design over 16 samples.
        const bool newQ = profileShelfQ != profileShelfQUsed;
        const bool designed = updateBand (profileShelf, profileShelfOn, enabled (profileShelfDbIndex), params,
                                          profileShelfLast, newQ, [&]
        {
            const double G = dbToGain (params[1]);
            // The corner moves with the gain: at +12 dB G is about 3.98, so a setting of 100 Hz is
            // designed at about 200 Hz, and at -12 dB at about 50 Hz. A Q of zero or less selects
            // the first-order shelf.
            const double corner = std::sqrt (G) * cornerClamp (std::exp2 ((double) params[0]), fs);
            return profileShelfQ > 0.0f ? matchedLowShelf (corner, fs, G, profileShelfQ)
                                        : firstOrderLowShelf (corner, fs, G);
        });
        // Stored only after a design ran, so it names the Q of the coefficients in force.
        if (designed)
            profileShelfQUsed = profileShelfQ;
    }
    {
        const float params[2] { cur[tightCutHzIndex], cur[tightCutDbIndex] };
        updateBand (tightCut, tightCutOn, enabled (tightCutDbIndex), params, tightCutLast, false, [&]
        {
            const double G = dbToGain (params[1]);
            // The same gain-dependent corner as the profile shelf, but always first order.
            return firstOrderLowShelf (std::sqrt (G) * cornerClamp (std::exp2 ((double) params[0]), fs), fs, G);
        });
    }
    {
        const float params[2] { cur[tightShelfHzIndex], cur[tightShelfDbIndex] };
        updateBand (tightShelf, tightShelfOn, enabled (tightShelfDbIndex), params, tightShelfLast, false, [&]
        {
            const double G = dbToGain (params[1]);
            // A second-order shelf with the corner scaled by sqrt(G) and a fixed Q of about
            // 1/sqrt(2).
            return matchedLowShelf (std::sqrt (G) * cornerClamp (std::exp2 ((double) params[0]), fs), fs, G,
                                    0.70710678);
        });
    }
    updateBellBand (presenceA, presenceAOn, enabled (presenceADbIndex), cur, presenceAHzIndex, presenceALast, fs);
    updateBellBand (depthA, depthAOn, enabled (depthADbIndex), cur, depthAHzIndex, depthALast, fs);
}

void Stage::updateVoicingFilters()
{
    // The loop relies on the low shelf's and high bell's indices lying side by side in this order.
    for (int i = lowShelfHzIndex; i <= highBellQIndex; ++i)
        approach (toneCurrent[i], toneTargets[i], controlCoeff);

    const double fs = sampleRate;
    const bool rateOk = rateUsable (fs);
    const float* cur = toneCurrent;
    // A settled parameter uses its exact linear value rather than 2^(log2 value).
    auto linearHz = [&] (int index, int copy)
    {
        // copy selects the entry of voicingFilterValues that matches index: 0 and 1 are the low
        // shelf's frequency and gain, 2 to 4 the high bell's frequency, gain and Q. Those entries
        // must agree with toneTargets, because a settled band is designed from them alone. The
        // switch to the exact value needs no extra redesign: the step that lands on the target
        // also changes params.
        return cur[index] == toneTargets[index] ? (double) voicingFilterValues[copy] : std::exp2 ((double) cur[index]);
    };
    auto linearDb = [&] (int index, int copy)
    {
        return cur[index] == toneTargets[index] ? (double) voicingFilterValues[copy] : (double) cur[index];
    };

    {
        const float params[2] { cur[lowShelfHzIndex], cur[lowShelfDbIndex] };
        const bool on = (params[1] != 0.0f || toneTargets[lowShelfDbIndex] != 0.0f) && rateOk;
        updateBand (voicingLowShelf, voicingLowShelfOn, on, params, voicingLowShelfLast, false, [&]
        {
            // Unlike the shelves in updateToneFilters, the corner is used as given, without the
            // sqrt(G) factor.
            return matchedLowShelf (cornerClamp (linearHz (lowShelfHzIndex, 0), fs), fs,
                                    dbToGain (linearDb (lowShelfDbIndex, 1)), 0.7071067811865476);
        });
    }
    {
        const float params[3] { cur[highBellHzIndex], cur[highBellDbIndex], cur[highBellQIndex] };
        const bool on = (params[1] != 0.0f || toneTargets[highBellDbIndex] != 0.0f) && rateOk;
        updateBand (voicingHighBell, voicingHighBellOn, on, params, voicingHighBellLast, false, [&]
        {
            // linearHz also serves for Q, which is smoothed as a log2 value too.
            return matchedBell (cornerClamp (linearHz (highBellHzIndex, 2), fs), fs, linearHz (highBellQIndex, 4),
                                dbToGain (linearDb (highBellDbIndex, 3)));
        });
    }
}

void Stage::updateOutputFilters()
{
    // These two ranges must match those tested by runOutputFilters and outputFiltersIdle, since
    // this one update moves the parameters of both.
    for (int i = resonanceHzIndex; i <= levelDbIndex; ++i)
        approach (toneCurrent[i], toneTargets[i], controlCoeff);
    for (int i = tightBumpHzIndex; i <= depthBQIndex; ++i)
        approach (toneCurrent[i], toneTargets[i], controlCoeff);

    const double fs = sampleRate;
    const bool rateOk = rateUsable (fs);
    const float* cur = toneCurrent;
    auto enabled = [&] (int dbIndex) { return (cur[dbIndex] != 0.0f || toneTargets[dbIndex] != 0.0f) && rateOk; };

    {
        const float params[3] { cur[resonanceHzIndex], cur[resonanceDbIndex], cur[resonanceQIndex] };
        updateBand (resonance, resonanceOn, enabled (resonanceDbIndex), params, resonanceLast, false, [&]
        {
            // A low shelf whose Q is smoothed as well, as log2.
            return matchedLowShelf (cornerClamp (std::exp2 ((double) params[0]), fs), fs, dbToGain (params[1]),
                                    std::exp2 ((double) params[2]));
        });
    }
    updateBellBand (presenceB, presenceBOn, enabled (presenceBDbIndex), cur, presenceBHzIndex, presenceBLast, fs);
    {
        const float params[2] { cur[tightBumpHzIndex], cur[tightBumpDbIndex] };
        updateBand (tightBump, tightBumpOn, enabled (tightBumpDbIndex), params, tightBumpLast, false, [&]
        {
            // A first-order low shelf at the plain corner, with no Q and no sqrt(G) factor.
            return firstOrderLowShelf (cornerClamp (std::exp2 ((double) params[0]), fs), fs, dbToGain (params[1]));
        });
    }
    updateBellBand (depthB, depthBOn, enabled (depthBDbIndex), cur, depthBHzIndex, depthBLast, fs);

    const float levelNow = cur[levelDbIndex];
    if (levelNow == 0.0f && toneTargets[levelDbIndex] == 0.0f)
    {
        // At rest on 0 dB the gain returns to exactly 1, and levelOn false makes the runner pass
        // no gains at all.
        levelGain = levelTarget = 1.0f;
        levelStep = 0.0f;
        levelOn = false;
    }
    else
    {
        // A level that has not moved keeps the gain already in force.
        const float g = levelOn && levelNow == levelDbUsed ? levelTarget
                                                          : (float) std::pow (10.0, 0.05 * (double) levelNow);
        // The ramp follows the same scheme as updateBand: a running level starts from its old
        // target, a newly enabled one directly at its gain. From a target of 1.0 to -20 dB, g is
        // 0.1 and the step is -0.05625 per sample. levelTarget may be replaced only after g and
        // levelGain have read it.
        levelDbUsed = levelNow;
        if (levelOn)
            levelGain = levelTarget;
        else
            levelGain = g;
        levelTarget = g;
        levelStep = (levelTarget - levelGain) * 0.0625f;
        levelOn = true;
    }
}

// Unlike the bands, the bell has no coefficient ramp: each redesign takes effect at once, and only
// the smoothing of its parameters in 16-sample steps softens a change.
void Stage::updateBell()
{
    for (int i = bellHzIndex; i <= bellQIndex; ++i)
        approach (toneCurrent[i], toneTargets[i], controlCoeff);

    const double fs = sampleRate;
    if (! rateUsable (fs))
        return;

    const float hzLog = toneCurrent[bellHzIndex], dB = toneCurrent[bellDbIndex], qLog = toneCurrent[bellQIndex];
    // Both the target and the smoothed gain must be within 0.001 dB of zero, so a bell on its way
    // up or down keeps running. runBellAndVoicing uses the same limit for the target.
    if (std::abs (toneTargets[bellDbIndex]) <= 0.001f && std::abs (dB) <= 0.001f)
    {
        if (bellActive)
            bell.clearStates();
        bellActive = false;
        return;
    }

    if (bellActive && hzLog == bellLast[0] && dB == bellLast[1] && qLog == bellLastQ)
        return;

    // Settled values come from entries 5 and 7 of voicingFilterValues, as in updateVoicingFilters.
    // The gain is always taken from the smoothed value.
    const double hz = hzLog == toneTargets[bellHzIndex] ? (double) voicingFilterValues[5] : std::exp2 ((double) hzLog);
    const double q = qLog == toneTargets[bellQIndex] ? (double) voicingFilterValues[7] : std::exp2 ((double) qLog);
    // designBell writes only the coefficients and leaves the integrator states, so the sound
    // carries on across a redesign.
    designBell (bell, hz, q, (double) dB, fs);
    bellLast[0] = hzLog;
    bellLast[1] = dB;
    bellLastQ = qLog;
    bellActive = true;
}

void Stage::updateAirShelf()
{
    approach (airAmountCurrent, airAmountTarget, controlCoeff);
    const double fs = sampleRate;
    const float a = airAmountCurrent;

    // An amount of 1e-4 or less counts as off; a NaN amount fails the comparison and ends there
    // too.
    if (rateUsable (fs) && a > 1e-4f)
    {
        // The voicing fields are not smoothed, so they are compared directly along with the
        // amount.
        if (airActive && a == airLast[0] && voicing.airHz == airLast[1] && voicing.airDb == airLast[2]
            && voicing.airWidth == airLast[3])
            return;

        // partial is the boost that is always present, total the boost with the width added. With
        // airDb 6, amount 0.5 and airWidth 1, partial is 3 dB and total 6 dB. The shelf is
        // designed for the total, and airBaseMix becomes about 0.41, the share of it that gives
        // the partial boost in linear gain.
        const double partial = (double) voicing.airDb * a;
        const double total = ((double) voicing.airWidth + 1.0) * partial;
        designSagShelf (airShelf, voicing.airHz, total, fs, true);
        airBaseMix = (float) shelfMixBase (partial, total);
        airLast[0] = a;
        airLast[1] = voicing.airHz;
        airLast[2] = voicing.airDb;
        airLast[3] = voicing.airWidth;
        airActive = true;
        return;
    }

    // Cleared once on switching off, so the shelf starts from silence when the amount returns.
    if (airActive)
        airShelf.clearStates();
    airActive = false;
}

// ---------------------------------------------------------------------------------------
// Runners, sample by sample at the base rate

bool Stage::toneFiltersIdle() const noexcept
{
    // Covers only the last three tone bands; runToneFilters tests the first two itself.
    if (tightShelfOn || presenceAOn || depthAOn)
        return false;
    // Frequency and Q count as well as gain: smoothing advances only inside the update, so
    // skipping the group too early would leave them stuck short of their targets.
    for (int i = tightShelfHzIndex; i <= depthAQIndex; ++i)
        if (toneCurrent[i] != toneTargets[i])
            return false;
    return toneTargets[tightShelfDbIndex] == 0.0f && toneTargets[presenceADbIndex] == 0.0f
        && toneTargets[depthADbIndex] == 0.0f;
}

// The counterpart for the tight bump and depth B; runOutputFilters checks resonance, presence B
// and the level itself.
bool Stage::outputFiltersIdle() const noexcept
{
    if (tightBumpOn || depthBOn)
        return false;
    for (int i = tightBumpHzIndex; i <= depthBQIndex; ++i)
        if (toneCurrent[i] != toneTargets[i])
            return false;
    return toneTargets[tightBumpDbIndex] == 0.0f && toneTargets[depthBDbIndex] == 0.0f;
}

void Stage::runToneFilters (float* const* ch, int C, int n, int phase)
{
    const bool idle = ! profileShelfOn && ! tightCutOn
                      && toneCurrent[profileShelfHzIndex] == toneTargets[profileShelfHzIndex]
                      && toneCurrent[profileShelfDbIndex] == toneTargets[profileShelfDbIndex]
                      && toneCurrent[tightCutHzIndex] == toneTargets[tightCutHzIndex]
                      && toneCurrent[tightCutDbIndex] == toneTargets[tightCutDbIndex]
                      && toneTargets[profileShelfDbIndex] == 0.0f && toneTargets[tightCutDbIndex] == 0.0f
                      && toneFiltersIdle();
    if (idle)
        return;

    for (int i0 = 0; i0 < n;)
    {
        const int i1 = segmentEnd (phase, i0, n);
        // A block that begins inside a period first finishes the ramp already under way. With
        // phase 12 and n 20 the runs are 0..4 and 4..20, and the update happens only at 4.
        if (((phase + i0) & 15) == 0)
            updateToneFilters();
        RampedBiquad* bands[5];
        int count = 0;
        // Built after the update, because the pairs copy the on flags and the update may just have
        // changed them. The order of the list is the order in which the bands process the signal.
        for (auto [band, on] : { std::pair { &profileShelf, profileShelfOn }, { &tightCut, tightCutOn },
                                 { &tightShelf, tightShelfOn }, { &presenceA, presenceAOn }, { &depthA, depthAOn } })
            if (on)
                bands[count++] = band;
        runBands (nullptr, bands, count, ch, C, i0, i1, nullptr, oversampler.simd);
        i0 = i1;
    }
}

void Stage::runBellAndVoicing (float* const* ch, int C, int n, int phase, bool withBell)
{
    // The two groups' designs are independent of each other and of the signal, so each is
    // updated on its own schedule and both run in one pass; a group is skipped while idle.
    const bool bellOn = withBell
                        && ! (! bellActive && toneCurrent[bellHzIndex] == toneTargets[bellHzIndex]
                              && toneCurrent[bellDbIndex] == toneTargets[bellDbIndex]
                              && toneCurrent[bellQIndex] == toneTargets[bellQIndex]
                              && std::abs (toneTargets[bellDbIndex]) <= 0.001f);
    // Decided once for the whole call: a group that comes to rest midway keeps being updated until
    // the block ends.
    bool voicingIdle = ! voicingLowShelfOn && ! voicingHighBellOn && toneTargets[lowShelfDbIndex] == 0.0f
                       && toneTargets[highBellDbIndex] == 0.0f;
    for (int i = lowShelfHzIndex; i <= highBellQIndex && voicingIdle; ++i)
        voicingIdle = toneCurrent[i] == toneTargets[i];
    if (! bellOn && voicingIdle)
        return;

    for (int i0 = 0; i0 < n;)
    {
        const int i1 = segmentEnd (phase, i0, n);
        if (((phase + i0) & 15) == 0)
        {
            if (bellOn)
                updateBell();
            if (! voicingIdle)
                updateVoicingFilters();
        }
        RampedBiquad* bands[2];
        int count = 0;
        if (! voicingIdle)
            for (auto [band, on] : { std::pair { &voicingLowShelf, voicingLowShelfOn }, { &voicingHighBell, voicingHighBellOn } })
                if (on)
                    bands[count++] = band;
        // bellOn says the bell needs updating, bellActive that it has a design. Both are needed:
        // before the first period boundary a newly requested bell has no coefficients yet.
        runBands (bellOn && bellActive ? &bell : nullptr, bands, count, ch, C, i0, i1, nullptr, oversampler.simd);
        i0 = i1;
    }
}

void Stage::runOutputFilters (float* const* ch, int C, int n, int phase)
{
    bool idle = ! resonanceOn && ! presenceBOn && ! levelOn && toneTargets[resonanceDbIndex] == 0.0f
                && toneTargets[presenceBDbIndex] == 0.0f && toneTargets[levelDbIndex] == 0.0f;
    for (int i = resonanceHzIndex; i <= levelDbIndex && idle; ++i)
        idle = toneCurrent[i] == toneTargets[i];
    // The group is skipped only if both halves are at rest, because one update serves them all.
    if (idle && outputFiltersIdle())
        return;

    for (int i0 = 0; i0 < n;)
    {
        const int i1 = segmentEnd (phase, i0, n);
        if (((phase + i0) & 15) == 0)
            updateOutputFilters();
        RampedBiquad* bands[4];
        int count = 0;
        for (auto [band, on] : { std::pair { &resonance, resonanceOn }, { &presenceB, presenceBOn },
                                 { &tightBump, tightBumpOn }, { &depthB, depthBOn } })
            if (on)
                bands[count++] = band;
        float gains[16];
        if (levelOn)
            for (int i = i0; i < i1; ++i)
            {
                // Stepping before storing brings the sixteenth sample to levelTarget, up to
                // rounding. levelGain is a member, so a ramp cut by the end of a block continues
                // in the next.
                levelGain += levelStep;
                gains[i - i0] = levelGain;
            }
        // gains is filled only while levelOn is set, so it must not be passed otherwise.
        runBands (nullptr, bands, count, ch, C, i0, i1, levelOn ? gains : nullptr, oversampler.simd);
        i0 = i1;
    }
}

} // namespace quillstrand::poweramp
