/*
 * Turns stereo input into one mono signal that is delayed through a ring and high-passed by three
 * filters at once, one of which is normally heard. prepare sizes the ring for the sample rate and
 * must be followed by configure, which sets the delay, the cutoff and the audible variant. Both
 * process versions share the ring, the counter and the filter states, so calls to them can be
 * mixed. The per-sample version also carries the crossfade between variants, and the block version
 * hands over to it while a glide is running.
 */
#include "reverb/InputStage.h"

#include "reverb/DelayRing.h"

#include <algorithm>
#include <cmath>

namespace quillstrand::space::engines
{
namespace
{
constexpr double kPi = 3.14159265358979323846;

void designHighPass (SvfStage& s, double k, double cutoff)
{
    // The cap keeps the argument of tan below pi/2, where it would blow up; at 0.49 of the sample
    // rate the result is about 31.8.
    s.setPass (std::tan (kPi * std::min (0.49 * s.sampleRate, cutoff) / s.sampleRate), k, true);
}
} // namespace

InputStage::InputStage() : ring (16, 0.0f)
{
}

void InputStage::prepare (double fs)
{
    const auto wanted = (long long) std::ceil (0.1 * fs) + 10;
    // The mask replaces a modulo only for a power-of-two length. At 48 kHz the 4810 wanted slots
    // become 8192, well above the longest pre-delay of 4800 samples.
    const int length = nextPowerOfTwo (wanted);
    ring.assign ((std::size_t) length, 0.0f);
    mask = length - 1;
    counter = 0;

    sampleRate = fs;
    for (auto* s : { &hp12, &hp24a, &hp24b })
    {
        s->sampleRate = fs;
        s->numChannels = 1;
        s->clearStates();
    }
    // Makes the next configure design the filters again for the new rate, even if the cutoff stays
    // the same.
    configuredCutoff = -1.0;

    // Weight step per sample for a 3 ms time constant, about 0.0069 at 48 kHz.
    smoothing = (float) (1.0 - std::exp (-1.0 / (0.003 * fs)));
    variant = 2;
    weights[0] = weights[1] = weights[3] = 0.0f;
    weights[2] = 1.0f;
    settled = true;
}

void InputStage::configure (int slopeDb, bool snap, double preDelayMs, double cutoffHz)
{
    double p = std::min (preDelayMs, 100.0);
    // The negated comparison sends NaN to 0 along with negative values.
    if (! (preDelayMs >= 0.0))
        p = 0.0;
    const long delaySamples = std::lround (p * 0.001 * sampleRate);
    // At least 1, because the per-sample process reads its slot before writing it: a delay of 0
    // would return the sample from a whole ring length ago.
    preDelay = delaySamples < 2 ? 1 : (int) delaySamples;

    // A NaN on either side counts as a change.
    if (! (cutoffHz == configuredCutoff))
    {
        configuredCutoff = cutoffHz;
        const double f = std::max (1.0, cutoffHz);
        designHighPass (hp12, kDamping12, f);
        designHighPass (hp24a, kDamping24a, f);
        designHighPass (hp24b, kDamping24b, f);
        const double t = std::tan (kPi * std::min (0.45 * sampleRate, cutoffHz) / sampleRate);
        // For 100 Hz at 48 kHz, t is about 0.0065 and the coefficient about 0.987.
        onePoleCoef = (float) ((1.0 - t) / (1.0 + t));
    }

    const int requested = slopeDb == 6 ? 1 : (slopeDb == 24 ? 3 : 2);
    // An unchanged slope without snap leaves a running glide and its weights alone.
    if (! snap && requested == variant)
        return;

    variant = requested;
    if (snap)
    {
        for (int i = 0; i < 4; ++i)
            weights[i] = i == variant ? 1.0f : 0.0f;
        settled = true;
    }
    else
    {
        settled = false;
    }
}

void InputStage::reset() noexcept
{
    std::fill (ring.begin(), ring.end(), 0.0f);
    counter = 0;
    hp12.clearStates();
    hp24a.clearStates();
    hp24b.clearStates();
    previousInput = 0.0f;
    onePoleState = 0.0f;
    // A glide in progress is cut short: the weights jump to the chosen variant.
    for (int i = 0; i < 4; ++i)
        weights[i] = i == variant ? 1.0f : 0.0f;
    settled = true;
}

float InputStage::process (float left, float right) noexcept
{
    const float m = (left + right) * 0.5f;
    const float d = ring[(std::size_t) ((counter - (std::uint32_t) preDelay) & (std::uint32_t) mask)];
    // Tiny values become 0 so that a fading signal does not leave slow denormal numbers in the
    // ring.
    ring[(std::size_t) (counter & (std::uint32_t) mask)] = std::abs (m) < 1e-15f ? 0.0f : m;
    ++counter;

    const double y12 = hp12.processSample (0, d);
    const double y24 = hp24b.processSample (0, (float) hp24a.processSample (0, d));

    // The input difference removes DC, and the factor (1 + coef) / 2 brings the gain at half the
    // sample rate to exactly 1.
    const float y1 = onePoleCoef * onePoleState + (d - previousInput) * ((1.0f + onePoleCoef) * 0.5f);
    previousInput = d;
    onePoleState = std::abs (y1) < 1e-15f ? 0.0f : y1;

    if (settled)
    {
        if (variant == 1)
            return y1;
        if (variant == 3)
            return (float) y24;
        return (float) y12;
    }

    // Indexed like weights; slot 0 repeats the 12 dB output, matching the fallback of the settled
    // branch.
    const double outputs[4] { y12, (double) y1, y12, y24 };
    double sum = 0.0;
    bool done = true;
    for (int i = 0; i < 4; ++i)
    {
        const float t = i == variant ? 1.0f : 0.0f;
        weights[i] = weights[i] + smoothing * (t - weights[i]);
        // The glide ends once each weight is within 0.0001 of its target, roughly nine time
        // constants or 28 ms after a full switch.
        if (std::abs (t - weights[i]) > 1e-4f)
            done = false;
        if (weights[i] != 0.0f)
            sum += (double) weights[i] * outputs[i];
    }
    if (done)
    {
        for (int i = 0; i < 4; ++i)
            weights[i] = i == variant ? 1.0f : 0.0f;
        settled = true;
    }
    return (float) sum;
}

void InputStage::process (const float* left, const float* right, float* out, int n) noexcept
{
    // Gliding, or a pre-delay longer than the ring (unprepared): sample by sample.
    const int size = mask + 1;
    // With preDelay >= size the piece length below would be zero or negative and the loop would
    // not advance.
    if (! settled || preDelay >= size)
    {
        for (int i = 0; i < n; ++i)
            out[i] = process (left[i], right[i]);
        return;
    }

    // The pre-delay: a piece's mono sums go into the ring before its reads, so a piece may
    // not overwrite a slot that one of its reads still needs.
    for (int start = 0; start < n;)
    {
        // With 8192 slots and a delay of 960, a piece has at most 7232 samples; one more would
        // overwrite the slot of its first read.
        const int m = std::min (n - start, size - preDelay);
        for (int i = 0; i < m; ++i)
        {
            const float sum = (left[start + i] + right[start + i]) * 0.5f;
            ring[(std::size_t) ((counter + (std::uint32_t) i) & (std::uint32_t) mask)] = std::abs (sum) < 1e-15f ? 0.0f : sum;
        }
        for (int i = 0; i < m; ++i)
            out[start + i] = ring[(std::size_t) ((counter + (std::uint32_t) i - (std::uint32_t) preDelay) & (std::uint32_t) mask)];
        counter += (std::uint32_t) m;
        start += m;
    }

    // All three variants keep running, so that a later glide starts from their present states.
    // Local copies keep the states in registers.
    SvfStage s12 = hp12, s24a = hp24a, s24b = hp24b;
    float previous = previousInput, state = onePoleState;
    const float coef = onePoleCoef, gain = (1.0f + onePoleCoef) * 0.5f;
    for (int i = 0; i < n; ++i)
    {
        const float d = out[i];
        const double y12 = s12.processSample (0, d);
        const double y24 = s24b.processSample (0, (float) s24a.processSample (0, d));
        const float y1 = coef * state + (d - previous) * gain;
        previous = d;
        state = std::abs (y1) < 1e-15f ? 0.0f : y1;
        out[i] = variant == 1 ? y1 : (variant == 3 ? (float) y24 : (float) y12);
    }
    // Without this write-back the next call would continue from the states before this block.
    hp12 = s12;
    hp24a = s24a;
    hp24b = s24b;
    previousInput = previous;
    onePoleState = state;
}

void InputStage::sanitise() noexcept
{
    hp12.sanitise();
    hp24a.sanitise();
    hp24b.sanitise();
}
} // namespace quillstrand::space::engines
