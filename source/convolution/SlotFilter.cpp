/*
 * Filters a slot's channels in place with a high-pass or low-pass whose slope can change while
 * sound is running. For each block, process designs the cutoff first, then runs the active
 * instance's cascade; during a slope change it runs both instances and blends them. activeInstance
 * names the instance being heard, and the end of a fade swaps the two roles. prepare sets kind,
 * rate and channel count before processing starts. Neither prepare nor reset may overlap a process
 * call, because the states and fade position they share have no lock.
 */
#include "convolution/SlotFilter.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace
{
constexpr double kPi = 3.14159265358979323846;
// Length of the stack buffer used while crossfading; a block of 600 samples goes through it as
// 256, 256 and 88.
constexpr int kChunk = 256;

// Keeps the slope a valid row of kStageCount and kDamping: 7 becomes 3 and -1 becomes 0.
int clampSlope (int slope) noexcept { return std::clamp (slope, 0, 3); }
} // namespace

SlotFilter::SlotFilter()
{
    for (auto& inst : instances)
    {
        inst.isHighPass = true;
        inst.slope = 1;
        for (auto& st : inst.stages)
        {
            st.sampleRate = 44100.0;
            st.numChannels = 2;
            // With all mix factors at zero a stage puts out silence, so design has to run before
            // any cascade, as process makes sure.
            st.a1 = st.a2 = st.a3 = 0.0;
            st.m0 = st.m1 = st.m2 = 0.0;
            st.clearStates();
        }
        inst.onePole = OnePoleStage {};
    }
}

void SlotFilter::clearInstance (Instance& instance) noexcept
{
    for (auto& st : instance.stages)
        st.clearStates();
    instance.onePole.clearStates();
}

// Jumps to the end of a running fade: the incoming instance becomes the active one and keeps its
// states. Without a fade nothing changes, so callers need not check first.
void SlotFilter::finishCrossfade() noexcept
{
    if (fadePosition >= 0)
    {
        activeInstance = 1 - activeInstance;
        fadePosition = -1;
    }
}

void SlotFilter::prepare (int numChannels, bool isHighPass, double sampleRate)
{
    const int c = std::clamp (numChannels, 1, maxChannels);
    // Both instances get the same slope, so it does not matter which is active afterwards. The
    // next process call takes its own slope argument anyway, because wasEnabled is false by then.
    const int slope = clampSlope (instances[activeInstance].slope);
    for (auto& inst : instances)
    {
        for (auto& st : inst.stages)
        {
            st.sampleRate = sampleRate;
            st.numChannels = c;
        }
        inst.onePole.sampleRate = sampleRate;
        inst.onePole.numChannels = c;
        clearInstance (inst);
        inst.isHighPass = isHighPass;
        inst.slope = slope;
        design (inst, isHighPass ? defaultHighPassHz : defaultLowPassHz);
    }
    // 20 ms in samples: 960 at 48 kHz, 882 at 44.1 kHz. At least 1, because process divides by it.
    fadeLength = std::max (1, (int) std::lround (0.02 * sampleRate));
    finishCrossfade();
    for (auto& inst : instances)
        clearInstance (inst);
    wasEnabled = false;
}

void SlotFilter::reset() noexcept
{
    finishCrossfade();
    for (auto& inst : instances)
        clearInstance (inst);
}

void SlotFilter::design (Instance& instance, double cutoffHz) noexcept
{
    // A host can send a non-finite cutoff; the parameter's default stands in for it.
    if (! std::isfinite (cutoffHz))
        cutoffHz = instance.isHighPass ? defaultHighPassHz : defaultLowPassHz;

    const int slope = clampSlope (instance.slope);
    if (slope == 0)
    {
        auto& op = instance.onePole;
        const double fs = op.sampleRate;
        // The upper limit stays below half the sample rate, where the tangent below would run off
        // to infinity. At 32 kHz a cutoff of 20 kHz becomes 15680 Hz.
        const double c = std::min (std::max (cutoffHz, 1.0), 0.49 * fs);
        const double g = std::tan (kPi * c / fs);
        // At a quarter of the sample rate g is 1 and the coefficient 0.5; it stays below 1 for any
        // cutoff.
        op.coefficient = g / (1.0 + g);
        return;
    }

    // Every stage gets the same cutoff and differs only in damping; together the dampings of a row
    // make the Butterworth response.
    for (int s = 0; s < kStageCount[slope]; ++s)
    {
        auto& st = instance.stages[s];
        const double fs = st.sampleRate;
        const double c = std::min (std::max (cutoffHz, 1.0), 0.49 * fs);
        const double g = std::tan (kPi * c / fs);
        st.setPass (g, kDamping[slope][s], instance.isHighPass);
    }
}

void SlotFilter::runCascade (Instance& instance, int channel, float* samples, int numSamples) noexcept
{
    const int slope = clampSlope (instance.slope);
    if (slope == 0)
    {
        auto& op = instance.onePole;
        const double G = op.coefficient;
        float s = op.state[channel];
        for (int i = 0; i < numSamples; ++i)
        {
            const double x = samples[i];
            // With G = 0.5, a state of 0 and an input held at 1, the first sample gives lp = 0.5
            // and a new state of 1, the second gives lp = 1. The high-pass is the input less lp:
            // 0.5, then 0.
            const double v = (x - s) * G;
            const double lp = v + s;
            s = (float) (lp + v);
            samples[i] = (float) (instance.isHighPass ? x - lp : lp);
        }
        op.state[channel] = s;
        return;
    }

    // Stage-major: each stage passes the whole block before the next one starts.
    for (int si = 0; si < kStageCount[slope]; ++si)
    {
        auto& st = instance.stages[si];
        const double a1 = st.a1, a2 = st.a2, a3 = st.a3;
        const double m0 = st.m0, m1 = st.m1, m2 = st.m2;
        float ic1 = st.ic1eq[channel], ic2 = st.ic2eq[channel];
        for (int i = 0; i < numSamples; ++i)
        {
            const double x = samples[i];
            const double d = x - ic2;
            const double bp = a1 * ic1 + a2 * d;
            const double lp = ic2 + a2 * ic1 + a3 * d;
            // Trapezoidal integrator update, rounded to float on each sample. For a settled
            // constant input bp is 0 and lp equals ic2, so both states stay put; the priming in
            // process relies on this.
            ic1 = (float) (2.0 * bp - ic1);
            ic2 = (float) (2.0 * lp - ic2);
            samples[i] = (float) (m0 * x + m1 * bp + m2 * lp);
        }
        st.ic1eq[channel] = ic1;
        st.ic2eq[channel] = ic2;
    }
}

#if defined(__SSE2__)
// runCascade on two channels at once, one per lane of a double vector: the same operations
// in the same order as the scalar loop for each channel, so the same results.
void SlotFilter::runCascadeStereo (Instance& instance, float* left, float* right, int numSamples) noexcept
{
    // _mm_set_pd takes the high lane first, so left lands in lane 0 and right in lane 1, the order
    // in which store reads them back.
    const auto pairOf = [] (float l, float r) { return _mm_set_pd ((double) r, (double) l); };
    // The scalar loop keeps its states as float, so the vector states must lose the same precision
    // after every sample or the two versions would drift apart.
    const auto roundToFloat = [] (__m128d v) { return _mm_cvtps_pd (_mm_cvtpd_ps (v)); };
    const auto store = [] (__m128d v, float& l, float& r) {
        const __m128 f = _mm_cvtpd_ps (v);
        l = _mm_cvtss_f32 (f);
        r = _mm_cvtss_f32 (_mm_shuffle_ps (f, f, 1));
    };

    const int slope = clampSlope (instance.slope);
    if (slope == 0)
    {
        auto& op = instance.onePole;
        const __m128d G = _mm_set1_pd (op.coefficient);
        __m128d s = pairOf (op.state[0], op.state[1]);
        for (int i = 0; i < numSamples; ++i)
        {
            const __m128d x = pairOf (left[i], right[i]);
            const __m128d v = _mm_mul_pd (_mm_sub_pd (x, s), G);
            const __m128d lp = _mm_add_pd (v, s);
            s = roundToFloat (_mm_add_pd (lp, v));
            store (instance.isHighPass ? _mm_sub_pd (x, lp) : lp, left[i], right[i]);
        }
        float l, r;
        store (s, l, r);
        op.state[0] = l;
        op.state[1] = r;
        return;
    }

    for (int si = 0; si < kStageCount[slope]; ++si)
    {
        auto& st = instance.stages[si];
        const __m128d a1 = _mm_set1_pd (st.a1), a2 = _mm_set1_pd (st.a2), a3 = _mm_set1_pd (st.a3);
        const __m128d m0 = _mm_set1_pd (st.m0), m1 = _mm_set1_pd (st.m1), m2 = _mm_set1_pd (st.m2);
        const __m128d two = _mm_set1_pd (2.0);
        __m128d ic1 = pairOf (st.ic1eq[0], st.ic1eq[1]), ic2 = pairOf (st.ic2eq[0], st.ic2eq[1]);
        for (int i = 0; i < numSamples; ++i)
        {
            const __m128d x = pairOf (left[i], right[i]);
            const __m128d d = _mm_sub_pd (x, ic2);
            const __m128d bp = _mm_add_pd (_mm_mul_pd (a1, ic1), _mm_mul_pd (a2, d));
            const __m128d lp = _mm_add_pd (_mm_add_pd (ic2, _mm_mul_pd (a2, ic1)), _mm_mul_pd (a3, d));
            ic1 = roundToFloat (_mm_sub_pd (_mm_mul_pd (two, bp), ic1));
            ic2 = roundToFloat (_mm_sub_pd (_mm_mul_pd (two, lp), ic2));
            const __m128d y = _mm_add_pd (_mm_add_pd (_mm_mul_pd (m0, x), _mm_mul_pd (m1, bp)), _mm_mul_pd (m2, lp));
            store (y, left[i], right[i]);
        }
        store (ic1, st.ic1eq[0], st.ic1eq[1]);
        store (ic2, st.ic2eq[0], st.ic2eq[1]);
    }
}
#endif

void SlotFilter::sanitiseState (Instance& instance) noexcept
{
    // Runs after the cascade, once per block: a NaN in the input can spoil the rest of its block,
    // but the next one starts from zeroed states. Flushing tiny values keeps a decaying tail out
    // of the slow subnormal range.
    const int slope = clampSlope (instance.slope);
    if (slope == 0)
    {
        auto& op = instance.onePole;
        for (int c = 0; c < op.numChannels && c < OnePoleStage::maxChannels; ++c)
            if (! std::isfinite (op.state[c]) || std::abs (op.state[c]) < 1e-15f)
                op.state[c] = 0.0f;
        return;
    }
    for (int s = 0; s < kStageCount[slope]; ++s)
        instance.stages[s].sanitise();
}

void SlotFilter::process (float* const* channels, int numChannels, int numSamples, bool enabled, int slope, float cutoffHz) noexcept
{
    slope = clampSlope (slope);
    const double fc = cutoffHz;
    // Channels beyond the sixteenth are left unfiltered.
    const int nc = std::clamp (numChannels, 0, maxChannels);

    // While the filter keeps running, the active instance retains its old slope; the difference
    // from the requested one is what starts a crossfade further down.
    if (enabled && wasEnabled)
    {
        design (instances[activeInstance], fc);
    }
    else
    {
        // Off, or just switching on: there is no filtered sound to fade from, so the slope applies
        // at once. When off, the samples pass through untouched.
        finishCrossfade();
        instances[activeInstance].slope = slope;
        design (instances[activeInstance], fc);
        if (! enabled)
        {
            wasEnabled = false;
            return;
        }
    }

    auto& active = instances[activeInstance];
    auto& other = instances[1 - activeInstance];

    // States left from before the filter was switched off belong to old audio and would sound as a
    // burst.
    if (! wasEnabled)
        clearInstance (active);
    wasEnabled = true;

    // Must come before the priming below, which reads the first sample of each channel.
    if (numSamples <= 0)
        return;

    if (fadePosition < 0 && slope == active.slope)
    {
        int c = 0;
#if defined(__SSE2__)
        // Only an exact pair takes the vector path; other channel counts and crossfades use the
        // scalar cascade.
        if (nc == 2)
        {
            runCascadeStereo (active, channels[0], channels[1], numSamples);
            c = 2;
        }
#endif
        for (; c < nc; ++c)
            runCascade (active, c, channels[c], numSamples);
        sanitiseState (active);
        return;
    }

    // A fade starts only when none is running. A change from 1 to 2 and then to 3 during the fade
    // first completes 2, then fades to 3 from a later block.
    if (fadePosition < 0)
    {
        // Slope change: the new instance starts in the settled state for a constant input
        // equal to each channel's first sample, so the crossfade has no transient.
        other.isHighPass = active.isHighPass;
        other.slope = slope;
        clearInstance (other);
        const int primed = std::min (nc, other.stages[0].numChannels);
        for (int c = 0; c < primed; ++c)
        {
            const float x0 = channels[c][0];
            other.onePole.state[c] = x0;
            // A settled high-pass puts out 0, so only its first stage sees the constant and the
            // later ones stay at zero. A low-pass passes the constant on, so each stage holds it.
            if (other.isHighPass)
                other.stages[0].ic2eq[c] = x0;
            else
                for (auto& st : other.stages)
                    st.ic2eq[c] = x0;
        }
        fadePosition = 0;
    }

    // The active instance was designed above, so both follow cutoff changes during the fade.
    design (other, fc);
    // Every channel starts from the same position, hence fadePosition moves on only after the
    // channel loop.
    const int p = fadePosition;
    float scratch[kChunk];
    for (int c = 0; c < nc; ++c)
    {
        float* data = channels[c];
        for (int start = 0; start < numSamples; start += kChunk)
        {
            const int len = std::min (kChunk, numSamples - start);
            // The copy has to come first, as the active cascade overwrites the input.
            std::copy (data + start, data + start + len, scratch);
            runCascade (active, c, data + start, len);
            runCascade (other, c, scratch, len);
            for (int i = 0; i < len; ++i)
            {
                const int j = start + i;
                // At 48 kHz the weight climbs from 1/960 to 1. If the fade ends inside the block,
                // the remaining samples come from the new instance alone.
                const float w = (p + j + 1 < fadeLength) ? (float) (p + j + 1) / (float) fadeLength : 1.0f;
                data[j] = data[j] * (1.0f - w) + scratch[i] * w;
            }
        }
    }

    sanitiseState (active);
    sanitiseState (other);
    fadePosition += numSamples;
    if (fadePosition >= fadeLength)
    {
        activeInstance = 1 - activeInstance;
        fadePosition = -1;
    }
}
