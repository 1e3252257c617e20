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
#if QUILLSTRAND_POWERAMP_SSE
inline float finishReversed (__m128 acc) noexcept
{
    alignas (16) float l[4];
    _mm_store_ps (l, acc);
    // Lane l of the reversed walk holds the forward lane 3 - l.
    return (l[1] + l[0]) + (l[3] + l[2]);
}
#endif

float reversedDot (const float* window, const float* reversed, int count) noexcept
{
#if QUILLSTRAND_POWERAMP_SSE
    __m128 acc = _mm_setzero_ps();
    for (int m = count - 4; m >= 0; m -= 4)
        acc = _mm_add_ps (acc, _mm_mul_ps (_mm_loadu_ps (reversed + m), _mm_loadu_ps (window + m)));
    return finishReversed (acc);
#else
    float s[4] { 0.0f, 0.0f, 0.0f, 0.0f };
    for (int m = count - 4; m >= 0; m -= 4)
        for (int l = 3; l >= 0; --l)
            s[3 - l] += reversed[m + l] * window[m + l];
    return (s[2] + s[3]) + (s[0] + s[1]);
#endif
}

/** Four consecutive outputs whose windows start `stride` samples apart: four independent
    accumulations instead of one long dependency chain.
*/
void reversedDotFour (const float* window, int stride, const float* reversed, int count, float* out) noexcept
{
#if QUILLSTRAND_POWERAMP_SSE
    __m128 a0 = _mm_setzero_ps(), a1 = _mm_setzero_ps(), a2 = _mm_setzero_ps(), a3 = _mm_setzero_ps();
    const float* w1 = window + stride;
    const float* w2 = window + 2 * stride;
    const float* w3 = window + 3 * stride;
    for (int m = count - 4; m >= 0; m -= 4)
    {
        const __m128 h = _mm_loadu_ps (reversed + m);
        a0 = _mm_add_ps (a0, _mm_mul_ps (h, _mm_loadu_ps (window + m)));
        a1 = _mm_add_ps (a1, _mm_mul_ps (h, _mm_loadu_ps (w1 + m)));
        a2 = _mm_add_ps (a2, _mm_mul_ps (h, _mm_loadu_ps (w2 + m)));
        a3 = _mm_add_ps (a3, _mm_mul_ps (h, _mm_loadu_ps (w3 + m)));
    }
    out[0] = finishReversed (a0);
    out[1] = finishReversed (a1);
    out[2] = finishReversed (a2);
    out[3] = finishReversed (a3);
#else
    for (int i = 0; i < 4; ++i)
        out[i] = reversedDot (window + i * stride, reversed, count);
#endif
}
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

    pp.upHistory.assign ((size_t) pp.channels * 2 * (size_t) pp.paddedTaps, 0.0f);
    pp.downHistory.assign ((size_t) pp.channels * (size_t) pp.paddedLength, 0.0f);
    pp.upPos.assign ((size_t) pp.channels, 0);

    cascade.clear();
    cascade.shrink_to_fit();
    // The half-band cascade is not built: every mode runs the polyphase filters.
    (void) newMode;
    mode = 0;
    return true;
}

const float* Oversampler::pushInput (int c, float x) noexcept
{
    auto& pp = polyphase;
    const int P = pp.paddedTaps;
    float* ring = pp.upHistory.data() + (size_t) c * 2 * (size_t) P;
    int pos = pp.upPos[(size_t) c];
    if (pos == 0)
        pos = P;
    ring[pos - 1] = x;
    ring[pos - 1 + P] = x;
    --pos;
    pp.upPos[(size_t) c] = pos;
    return ring + pos;
}

void Oversampler::upsample (const float* const* inputs, int numChannels, int n, float* const* outputs) noexcept
{
    auto& pp = polyphase;
    const int L = pp.factor, P = pp.paddedTaps;
    const float gain = (float) L;
    const int channels = std::min (numChannels, pp.channels);
    const float* phases = pp.phases.data();

    for (int c = 0; c < channels; ++c)
    {
        const float* in = inputs[c];
        float* out = outputs[c];
        for (int i = 0; i < n; ++i)
        {
            const float* newest = pushInput (c, in[i]);
            float* o = out + (size_t) L * (size_t) i;
            int p = 0;
#if QUILLSTRAND_POWERAMP_SSE
            // Four phases share each load of the history.
            for (; p + 4 <= L; p += 4)
            {
                const float* h0 = phases + (size_t) p * (size_t) P;
                const float* h1 = h0 + P;
                const float* h2 = h1 + P;
                const float* h3 = h2 + P;
                __m128 a0 = _mm_setzero_ps(), a1 = _mm_setzero_ps(), a2 = _mm_setzero_ps(), a3 = _mm_setzero_ps();
                for (int k = 0; k < P; k += 4)
                {
                    const __m128 x = _mm_loadu_ps (newest + k);
                    a0 = _mm_add_ps (a0, _mm_mul_ps (x, _mm_loadu_ps (h0 + k)));
                    a1 = _mm_add_ps (a1, _mm_mul_ps (x, _mm_loadu_ps (h1 + k)));
                    a2 = _mm_add_ps (a2, _mm_mul_ps (x, _mm_loadu_ps (h2 + k)));
                    a3 = _mm_add_ps (a3, _mm_mul_ps (x, _mm_loadu_ps (h3 + k)));
                }
                alignas (16) float s[4][4];
                _mm_store_ps (s[0], a0);
                _mm_store_ps (s[1], a1);
                _mm_store_ps (s[2], a2);
                _mm_store_ps (s[3], a3);
                for (int q = 0; q < 4; ++q)
                    o[p + q] = gain * ((s[q][2] + s[q][3]) + (s[q][0] + s[q][1]));
            }
#endif
            for (; p < L; ++p)
                o[p] = gain * dotProduct (newest, phases + (size_t) p * (size_t) P, P);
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

float Oversampler::decimateOne (const float* block, int k) const noexcept
{
    // Output k weighs the paddedLength samples that end with oversampled sample F k + F - 1.
    const int Lp = polyphase.paddedLength;
    return reversedDot (block - Lp + (size_t) polyphase.factor * (size_t) (k + 1), polyphase.reversedPrototype.data(), Lp);
}

void Oversampler::decimate (float* const* blocks, int numChannels, int n, float* const* outputs) noexcept
{
    auto& pp = polyphase;
    const int F = pp.factor, Lp = pp.paddedLength;
    const int channels = std::min (numChannels, pp.channels);
    const float* reversed = pp.reversedPrototype.data();

    loadHistory (blocks, channels);
    for (int c = 0; c < channels; ++c)
    {
        // The block's front area holds the history, so every window is one contiguous run.
        const float* work = blocks[c] - Lp;
        float* out = outputs[c];
        int k = 0;
        for (; k + 4 <= n; k += 4)
            reversedDotFour (work + F * (k + 1), F, reversed, Lp, out + k);
        for (; k < n; ++k)
            out[k] = reversedDot (work + F * (k + 1), reversed, Lp);
    }
    storeHistory (blocks, channels, n);
}

void Oversampler::clearHistories() noexcept
{
    std::fill (polyphase.upHistory.begin(), polyphase.upHistory.end(), 0.0f);
    std::fill (polyphase.downHistory.begin(), polyphase.downHistory.end(), 0.0f);
    std::fill (polyphase.upPos.begin(), polyphase.upPos.end(), 0);
    if (! cascade.empty())
        std::fill (cascade.front().history.begin(), cascade.front().history.end(), 0.0f);
}

void Oversampler::clearChannel (int c) noexcept
{
    auto& pp = polyphase;
    if (c < 0 || c >= pp.channels || pp.upPos.empty())
        return;
    std::fill_n (pp.upHistory.begin() + (std::ptrdiff_t) c * 2 * pp.paddedTaps, 2 * pp.paddedTaps, 0.0f);
    std::fill_n (pp.downHistory.begin() + (std::ptrdiff_t) c * pp.paddedLength, pp.paddedLength, 0.0f);
    pp.upPos[(size_t) c] = 0;
}

} // namespace quillstrand::poweramp
