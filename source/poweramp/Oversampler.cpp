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

constexpr int kRowOutputs = 256; ///< decimator outputs taken from one filling of the phase rows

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

#if QUILLSTRAND_POWERAMP_SSE
inline float finishReversed (__m128 acc) noexcept
{
    alignas (16) float l[4];
    _mm_store_ps (l, acc);
    // Lane l of the reversed walk holds the forward lane 3 - l.
    return (l[1] + l[0]) + (l[3] + l[2]);
}

/** Four consecutive outputs whose windows start `stride` samples apart, each summed four
    taps wide: four independent accumulations instead of one long dependency chain.
*/
void reversedDotFour (const float* window, int stride, const float* reversed, int count, float* out) noexcept
{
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
}

/** Every phase of one interpolator input, four phases per vector: lane j of the sum runs in
    its own accumulator, as in dotProduct. out receives phaseStride values.
*/
void interpolateSse (const float* newest, const float* byTap, int stride, int taps, float gain, float* out) noexcept
{
    const __m128 g = _mm_set1_ps (gain);
    for (int p = 0; p < stride; p += 4)
    {
        __m128 a[4] { _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps() };
        for (int k = 0; k < taps; k += 4)
            for (int j = 0; j < 4; ++j)
                a[j] = _mm_add_ps (a[j], _mm_mul_ps (_mm_set1_ps (newest[k + j]),
                                                     _mm_loadu_ps (byTap + (size_t) (k + j) * (size_t) stride + p)));
        _mm_storeu_ps (out + p, _mm_mul_ps (g, _mm_add_ps (_mm_add_ps (a[2], a[3]), _mm_add_ps (a[0], a[1]))));
    }
}
#endif

#if QUILLSTRAND_POWERAMP_AVX2
/** interpolateSse eight phases per vector, two vectors per pass (AVX2, no fused multiply-add). */
__attribute__ ((target ("avx2"))) void interpolateAvx2 (const float* newest, const float* byTap, int stride, int taps,
                                                       float gain, float* out) noexcept
{
    const __m256 g = _mm256_set1_ps (gain);
    int p = 0;
    for (; p + 16 <= stride; p += 16)
    {
        __m256 a[4], b[4];
        for (int j = 0; j < 4; ++j)
            a[j] = b[j] = _mm256_setzero_ps();
        for (int k = 0; k < taps; k += 4)
            for (int j = 0; j < 4; ++j)
            {
                const __m256 x = _mm256_broadcast_ss (newest + k + j);
                const float* row = byTap + (size_t) (k + j) * (size_t) stride + p;
                a[j] = _mm256_add_ps (a[j], _mm256_mul_ps (x, _mm256_loadu_ps (row)));
                b[j] = _mm256_add_ps (b[j], _mm256_mul_ps (x, _mm256_loadu_ps (row + 8)));
            }
        _mm256_storeu_ps (out + p, _mm256_mul_ps (g, _mm256_add_ps (_mm256_add_ps (a[2], a[3]), _mm256_add_ps (a[0], a[1]))));
        _mm256_storeu_ps (out + p + 8, _mm256_mul_ps (g, _mm256_add_ps (_mm256_add_ps (b[2], b[3]), _mm256_add_ps (b[0], b[1]))));
    }
    for (; p < stride; p += 8)
    {
        __m256 a[4];
        for (int j = 0; j < 4; ++j)
            a[j] = _mm256_setzero_ps();
        for (int k = 0; k < taps; k += 4)
            for (int j = 0; j < 4; ++j)
                a[j] = _mm256_add_ps (a[j], _mm256_mul_ps (_mm256_broadcast_ss (newest + k + j),
                                                           _mm256_loadu_ps (byTap + (size_t) (k + j) * (size_t) stride + p)));
        _mm256_storeu_ps (out + p, _mm256_mul_ps (g, _mm256_add_ps (_mm256_add_ps (a[2], a[3]), _mm256_add_ps (a[0], a[1]))));
    }
    _mm256_zeroupper();
}

/** Decimator outputs sixteen at a time from phase rows (row r holds every F-th input sample
    from phase r on, so consecutive outputs sit side by side): each output keeps reversedDot's
    four lanes and their order. The factor must be a multiple of 4. count outputs go to out;
    rows are read for whole groups.
*/
__attribute__ ((target ("avx2"))) void decimateRowsAvx2 (const float* rows, int rowStride, int factor,
                                                        const float* reversed, int length, int count, float* out) noexcept
{
    for (int o = 0; o < count; o += 16)
    {
        __m256 a[4], b[4];
        for (int j = 0; j < 4; ++j)
            a[j] = b[j] = _mm256_setzero_ps();
        // Taps m .. m + 3 share one row step (the factor is a multiple of 4): tap t = m + l
        // sits in row t mod factor at column o + t / factor.
        int column = (length - 4) / factor, row = (length - 4) % factor;
        for (int m = length - 4; m >= 0; m -= 4)
        {
            const float* x = rows + (size_t) row * (size_t) rowStride + o + column;
            for (int l = 3; l >= 0; --l)
            {
                const __m256 h = _mm256_broadcast_ss (reversed + m + l);
                const float* xl = x + (size_t) l * (size_t) rowStride;
                a[3 - l] = _mm256_add_ps (a[3 - l], _mm256_mul_ps (h, _mm256_loadu_ps (xl)));
                b[3 - l] = _mm256_add_ps (b[3 - l], _mm256_mul_ps (h, _mm256_loadu_ps (xl + 8)));
            }
            row -= 4;
            if (row < 0)
            {
                row += factor;
                --column;
            }
        }
        alignas (32) float sums[16];
        _mm256_store_ps (sums, _mm256_add_ps (_mm256_add_ps (a[2], a[3]), _mm256_add_ps (a[0], a[1])));
        _mm256_store_ps (sums + 8, _mm256_add_ps (_mm256_add_ps (b[2], b[3]), _mm256_add_ps (b[0], b[1])));
        for (int i = 0; i < 16 && o + i < count; ++i)
            out[o + i] = sums[i];
    }
    _mm256_zeroupper();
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
    pp.phaseRows.assign ((size_t) L * (size_t) (kRowOutputs + pp.paddedLength / L + 17), 0.0f);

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
    const auto level = usableSimdLevel (simd);
    alignas (32) float phaseOut[72];

    for (int c = 0; c < channels; ++c)
    {
        const float* in = inputs[c];
        float* out = outputs[c];
        for (int i = 0; i < n; ++i)
        {
            const float* newest = pushInput (c, in[i]);
            float* o = out + (size_t) L * (size_t) i;
#if QUILLSTRAND_POWERAMP_AVX2
            if (level == SimdLevel::avx2)
            {
                interpolateAvx2 (newest, pp.phasesByTap.data(), pp.phaseStride, P, gain, phaseOut);
                std::copy (phaseOut, phaseOut + L, o);
                continue;
            }
#endif
#if QUILLSTRAND_POWERAMP_SSE
            if (level == SimdLevel::sse2)
            {
                interpolateSse (newest, pp.phasesByTap.data(), pp.phaseStride, P, gain, phaseOut);
                std::copy (phaseOut, phaseOut + L, o);
                continue;
            }
#endif
            for (int p = 0; p < L; ++p)
                o[p] = gain * dotProduct (newest, pp.phases.data() + (size_t) p * (size_t) P, P);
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
        if (level == SimdLevel::avx2 && F % 4 == 0)
        {
            // Deal up to kRowOutputs outputs' windows into phase rows, then sum across outputs.
            const int rowStride = (int) (pp.phaseRows.size() / (size_t) F);
            for (; k < n; k += kRowOutputs)
            {
                const int count = std::min (kRowOutputs, n - k);
                const int first = F * (k + 1), available = Lp + F * (k + count) - first;
                for (int r = 0; r < F; ++r)
                {
                    float* row = pp.phaseRows.data() + (size_t) r * (size_t) rowStride;
                    const float* from = work + first + r;
                    const int columns = (available - r + F - 1) / F;
                    for (int q = 0; q < columns; ++q)
                        row[q] = from[(size_t) F * (size_t) q];
                }
                decimateRowsAvx2 (pp.phaseRows.data(), rowStride, F, reversed, Lp, count, out + k);
            }
        }
#endif
#if QUILLSTRAND_POWERAMP_SSE
        if (level == SimdLevel::sse2)
            for (; k + 4 <= n; k += 4)
                reversedDotFour (work + F * (k + 1), F, reversed, Lp, out + k);
#endif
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
