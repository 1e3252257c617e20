#include "poweramp/Oversampler.h"

#include "dsp/FastSine.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "dsp/Simd.h"

namespace quillstrand::poweramp
{

namespace
{
constexpr double kPi = 3.141592653589793;

/** Modified Bessel function I0 by its power series; y = (x / 2)^2. */
double besselI0 (double y)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k <= 63; ++k)
    {
        term = term * y / ((double) k * (double) k);
        sum += term;
        if (term < sum * 1e-17)
            break;
    }
    return sum;
}

int roundUpToFour (int x) noexcept
{
    return (x + 3) & ~3;
}

/** The decimating dot product over an oldest-first window against the reversed prototype.
    Walking the window from its newest end keeps the lanes and the order of the forward sum
    (tap k in lane k mod 4, k rising), so the result equals dotProduct (newest first, prototype).
*/
float reversedDot (const float* window, const float* reversed, int count) noexcept
{
    float s[4] { 0.0f, 0.0f, 0.0f, 0.0f };
    for (int m = count - 4; m >= 0; m -= 4)
        for (int l = 3; l >= 0; --l)
            s[3 - l] += reversed[m + l] * window[m + l];
    return (s[2] + s[3]) + (s[0] + s[1]);
}

// Generic vectors: the kernels below are written once and compiled at each width by the
// function that inlines them (an AVX2 caller turns Float8 into single 256-bit operations).
using Float4 = float __attribute__ ((vector_size (16)));
using Float8 = float __attribute__ ((vector_size (32)));

// Vectors pass by reference: by value, an eight-wide one would change the calling convention
// between the default and the AVX2 compilations.
template <typename V>
[[gnu::always_inline]] inline void loadVector (V& v, const float* p) noexcept
{
    std::memcpy (&v, p, sizeof (V));
}

template <typename V>
[[gnu::always_inline]] inline void storeVector (float* p, const V& v, int valid) noexcept
{
    constexpr int width = (int) (sizeof (V) / sizeof (float));
    if (valid >= width)
        std::memcpy (p, &v, sizeof (V));
    else if (valid > 0)
        std::memcpy (p, &v, sizeof (float) * (size_t) valid);
}

/** What the interpolator kernels share for one run of inputs. */
struct InterpolatorRun
{
    const float* newest;  ///< the run's first input; older samples lie below it
    int count;            ///< inputs in the run
    const float* byTap;   ///< Polyphase::phasesByTap
    int stride;           ///< Polyphase::phaseStride
    int taps;             ///< Polyphase::paddedTaps
    float gain;
    float* out;           ///< factor outputs per input
    int factor;
    float* spread;        ///< room for taps + count vectors of eight floats
};

/** G consecutive inputs of a run from input i, NV vectors of phases from phase p on. Each
    output keeps dotProduct's four partial sums (taps k = j mod 4 in sum j, k rising) and its
    closing order; taking one partial sum at a time lets one coefficient load serve G inputs.
    spread[q] holds sample newest[q] in every lane.
*/
template <typename V, int G, int NV>
[[gnu::always_inline]] inline void interpolateGroup (const InterpolatorRun& run, const V* spread, int i, int p) noexcept
{
    constexpr int width = (int) (sizeof (V) / sizeof (float));
    float* out = run.out + (size_t) run.factor * (size_t) i + p;
    V single[G][NV] {}, pair[G][NV] {};
    for (int j = 0; j < 4; ++j)
    {
        V acc[G][NV] {};
        for (int k = j; k < run.taps; k += 4)
        {
            const float* row = run.byTap + (size_t) k * (size_t) run.stride + p;
            V c[NV];
            for (int v = 0; v < NV; ++v)
                loadVector (c[v], row + v * width);
            for (int g = 0; g < G; ++g)
                for (int v = 0; v < NV; ++v)
                    acc[g][v] += spread[i + g - k] * c[v];
        }
        for (int g = 0; g < G; ++g)
            for (int v = 0; v < NV; ++v)
            {
                if (j == 0 || j == 2)
                    single[g][v] = acc[g][v];
                else if (j == 1)
                    pair[g][v] = single[g][v] + acc[g][v];
                else
                    storeVector (out + (size_t) g * (size_t) run.factor + v * width,
                                 run.gain * ((single[g][v] + acc[g][v]) + pair[g][v]), run.factor - p - v * width);
            }
    }
}

/** Every phase of G consecutive inputs, two vectors of phases per pass where they fit. */
template <typename V, int G>
[[gnu::always_inline]] inline void interpolateInputs (const InterpolatorRun& run, const V* spread, int i) noexcept
{
    constexpr int width = (int) (sizeof (V) / sizeof (float));
    int p = 0;
    for (; p + 2 * width <= run.stride; p += 2 * width)
        interpolateGroup<V, G, 2> (run, spread, i, p);
    for (; p < run.stride; p += width)
        interpolateGroup<V, G, 1> (run, spread, i, p);
}

template <typename V>
[[gnu::always_inline]] inline void interpolateRun (const InterpolatorRun& run) noexcept
{
    // Each sample the run reads, spread over a vector once instead of once per use (x - 0 is
    // x exactly, signed zeros included).
    V* spread = reinterpret_cast<V*> (run.spread);
    const float* oldest = run.newest - (run.taps - 1);
    for (int q = 0; q < run.taps - 1 + run.count; ++q)
        spread[q] = oldest[q] - V {};
    spread += run.taps - 1;

    int i = 0;
    for (; i + 4 <= run.count; i += 4)
        interpolateInputs<V, 4> (run, spread, i);
    for (; i < run.count; ++i)
        interpolateInputs<V, 1> (run, spread, i);
}

void interpolateSse (const InterpolatorRun& run) noexcept
{
    interpolateRun<Float4> (run);
}

#if QUILLSTRAND_POWERAMP_AVX2
__attribute__ ((target ("avx2"))) void interpolateAvx2 (const InterpolatorRun& run) noexcept
{
    interpolateRun<Float8> (run);
}
#endif

/** O consecutive decimator outputs (O a multiple of 4) whose windows start `stride` samples
    apart, each summed four taps wide in its own accumulator, so one coefficient load serves O
    outputs. Lane l of an accumulator is reversedDot's partial sum 3 - l; four accumulators are
    closed together by transposing them.
*/
template <int O>
[[gnu::always_inline]] inline void reversedDots (const float* window, int stride, const float* reversed, int count,
                                                 float* out) noexcept
{
    Float4 acc[O] {};
    for (int m = count - 4; m >= 0; m -= 4)
    {
        Float4 h, x;
        loadVector (h, reversed + m);
        for (int o = 0; o < O; ++o)
        {
            loadVector (x, window + (size_t) o * (size_t) stride + m);
            acc[o] += h * x;
        }
    }
    for (int o = 0; o < O; o += 4)
    {
        const Float4* a = acc + o;
        const Float4 l0 { a[0][0], a[1][0], a[2][0], a[3][0] }, l1 { a[0][1], a[1][1], a[2][1], a[3][1] },
                     l2 { a[0][2], a[1][2], a[2][2], a[3][2] }, l3 { a[0][3], a[1][3], a[2][3], a[3][3] };
        storeVector (out + o, (l1 + l0) + (l3 + l2), 4);
    }
}

/** Decimator outputs eight, then four at a time; returns how many were written (a multiple of 4). */
[[gnu::always_inline]] inline int decimateRun (const float* work, int factor, const float* reversed, int length,
                                               int count, float* out) noexcept
{
    int k = 0;
    for (; k + 8 <= count; k += 8)
        reversedDots<8> (work + factor * (k + 1), factor, reversed, length, out + k);
    for (; k + 4 <= count; k += 4)
        reversedDots<4> (work + factor * (k + 1), factor, reversed, length, out + k);
    return k;
}

int decimateSse (const float* work, int factor, const float* reversed, int length, int count, float* out) noexcept
{
    return decimateRun (work, factor, reversed, length, count, out);
}

#if QUILLSTRAND_POWERAMP_AVX2
// The same four-wide sums in VEX form: where 256-bit operations are split in halves, as on
// this program's reference machine, eight-wide arrangements of the decimator measured slower.
__attribute__ ((target ("avx2"))) int decimateAvx2 (const float* work, int factor, const float* reversed, int length,
                                                   int count, float* out) noexcept
{
    return decimateRun (work, factor, reversed, length, count, out);
}
#endif
} // namespace

bool Oversampler::setup (int newMode, int factor, int channels, int tapsPerPhase, double rate)
{
    (void) rate; // only the cascade would depend on it
    if (factor < 2 || factor > 64 || tapsPerPhase < 4 || tapsPerPhase > 1024)
        return false;

    auto& pp = polyphase;
    const int L = factor, T = tapsPerPhase, N = L * T;
    pp.factor = L;
    pp.tapsPerPhase = T;
    pp.length = N;
    pp.channels = std::clamp (channels, 1, 16);
    pp.paddedTaps = roundUpToFour (T);
    pp.paddedLength = roundUpToFour (N);

    pp.prototype.assign ((size_t) pp.paddedLength, 0.0f);
    const double fc = 0.45 / L;
    const double centre = (N - 1) / 2.0;
    const double i0Beta = besselI0 (20.25);
    double sum = 0.0;
    for (int j = 0; j < N; ++j)
    {
        const double d = j - centre;
        const double sinc = std::abs (d) < 1e-9 ? 2.0 * fc : fastSin (2.0 * kPi * fc * d) / (kPi * d);
        const double x = (2.0 * j - N + 1.0) / (N - 1.0);
        const double arg = 9.0 * std::sqrt (std::max (0.0, 1.0 - x * x));
        const double window = besselI0 (arg * arg / 4.0) / i0Beta;
        const double value = sinc * window;
        pp.prototype[(size_t) j] = (float) value;
        sum += value;
    }
    const float scale = (float) (1.0 / sum);
    for (auto& v : pp.prototype)
        v *= scale;
    pp.reversedPrototype.assign (pp.prototype.rbegin(), pp.prototype.rend());

    pp.phases.assign ((size_t) L * (size_t) pp.paddedTaps, 0.0f);
    for (int p = 0; p < L; ++p)
        for (int k = 0; k < T; ++k)
            pp.phases[(size_t) (p * pp.paddedTaps + k)] = pp.prototype[(size_t) (k * L + p)];

    // Tap-major copy for the paths that compute several phases per instruction; the padding
    // phases are zero and never read back.
    pp.phaseStride = (L + 7) & ~7;
    pp.phasesByTap.assign ((size_t) pp.paddedTaps * (size_t) pp.phaseStride, 0.0f);
    for (int p = 0; p < L; ++p)
        for (int k = 0; k < pp.paddedTaps; ++k)
            pp.phasesByTap[(size_t) (k * pp.phaseStride + p)] = pp.phases[(size_t) (p * pp.paddedTaps + k)];

    pp.upHistory.assign ((size_t) pp.channels * 2 * (size_t) pp.paddedTaps, 0.0f);
    pp.upSpread.assign ((size_t) 2 * (size_t) pp.paddedTaps * 8, 0.0f);
    pp.downHistory.assign ((size_t) pp.channels * (size_t) pp.paddedLength, 0.0f);

    cascade.clear();
    cascade.shrink_to_fit();
    // The half-band cascade is not built: every mode runs the polyphase filters.
    (void) newMode;
    mode = 0;
    return true;
}

void Oversampler::upsample (const float* const* inputs, int numChannels, int n, float* const* outputs) noexcept
{
    auto& pp = polyphase;
    const int L = pp.factor, P = pp.paddedTaps;
    const float gain = (float) L;
    const int channels = std::min (numChannels, pp.channels);
    const auto level = usableSimdLevel (simd);

    for (int c = 0; c < channels; ++c)
    {
        // The channel's history area: the P newest inputs, oldest first, then room for up to
        // P more, so every input's window runs down from it without wrapping.
        float* work = pp.upHistory.data() + (size_t) c * 2 * (size_t) P;
        float* newest = work + P;
        for (int done = 0; done < n;)
        {
            const int count = std::min (P, n - done);
            std::copy (inputs[c] + done, inputs[c] + done + count, newest);
            float* out = outputs[c] + (size_t) L * (size_t) done;
            const InterpolatorRun run { newest, count, pp.phasesByTap.data(), pp.phaseStride, P, gain, out, L,
                                        pp.upSpread.data() };
#if QUILLSTRAND_POWERAMP_AVX2
            if (level == SimdLevel::avx2)
                interpolateAvx2 (run);
            else
#endif
            if (level == SimdLevel::sse2)
                interpolateSse (run);
            else
            {
                // The run's samples newest first, so each window is one rising run.
                float* reversed = pp.upSpread.data();
                for (int t = 0; t < count + P - 1; ++t)
                    reversed[t] = newest[count - 1 - t];
                for (int i = 0; i < count; ++i)
                    for (int p = 0; p < L; ++p)
                        out[(size_t) L * (size_t) i + (size_t) p]
                            = gain * dotProduct (reversed + count - 1 - i, pp.phases.data() + (size_t) p * (size_t) P, P);
            }
            std::memmove (work, work + count, sizeof (float) * (size_t) P);
            done += count;
        }
    }
}

void Oversampler::loadHistory (float* const* blocks, int numChannels) noexcept
{
    const int Lp = polyphase.paddedLength;
    const int channels = std::min (numChannels, (int) polyphase.channels);
    for (int c = 0; c < channels; ++c)
        std::memcpy (blocks[c] - Lp, polyphase.downHistory.data() + (size_t) c * (size_t) Lp, sizeof (float) * (size_t) Lp);
}

void Oversampler::storeHistory (float* const* blocks, int numChannels, int n) noexcept
{
    const int Lp = polyphase.paddedLength;
    const int channels = std::min (numChannels, (int) polyphase.channels);
    for (int c = 0; c < channels; ++c)
        std::memcpy (polyphase.downHistory.data() + (size_t) c * (size_t) Lp,
                     blocks[c] - Lp + (size_t) polyphase.factor * (size_t) n, sizeof (float) * (size_t) Lp);
}

void Oversampler::decimate (float* const* blocks, int numChannels, int n, float* const* outputs) noexcept
{
    auto& pp = polyphase;
    const int F = pp.factor, Lp = pp.paddedLength;
    const int channels = std::min (numChannels, pp.channels);
    const float* reversed = pp.reversedPrototype.data();
    const auto level = usableSimdLevel (simd);

    loadHistory (blocks, channels);
    for (int c = 0; c < channels; ++c)
    {
        // The block's front area holds the history, so every window is one contiguous run.
        const float* work = blocks[c] - Lp;
        float* out = outputs[c];
        int k = 0;
#if QUILLSTRAND_POWERAMP_AVX2
        if (level == SimdLevel::avx2)
            k = decimateAvx2 (work, F, reversed, Lp, n, out);
        else
#endif
        if (level == SimdLevel::sse2)
            k = decimateSse (work, F, reversed, Lp, n, out);
        for (; k < n; ++k)
            out[k] = reversedDot (work + F * (k + 1), reversed, Lp);
    }
    storeHistory (blocks, channels, n);
}

void Oversampler::clearHistories() noexcept
{
    std::fill (polyphase.upHistory.begin(), polyphase.upHistory.end(), 0.0f);
    std::fill (polyphase.downHistory.begin(), polyphase.downHistory.end(), 0.0f);
    if (! cascade.empty())
        std::fill (cascade.front().history.begin(), cascade.front().history.end(), 0.0f);
}

void Oversampler::clearChannel (int c) noexcept
{
    auto& pp = polyphase;
    if (c < 0 || c >= pp.channels || pp.upHistory.empty())
        return;
    std::fill_n (pp.upHistory.begin() + (std::ptrdiff_t) c * 2 * pp.paddedTaps, 2 * pp.paddedTaps, 0.0f);
    std::fill_n (pp.downHistory.begin() + (std::ptrdiff_t) c * pp.paddedLength, pp.paddedLength, 0.0f);
}

} // namespace quillstrand::poweramp
