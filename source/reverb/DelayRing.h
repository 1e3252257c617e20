#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define HALVORNE_RING_SSE 1
#else
 #define HALVORNE_RING_SSE 0
#endif

// The reads sit in the engines' per-sample loops; keep them inline there.
#if defined(__GNUC__)
 #define HALVORNE_ALWAYS_INLINE inline __attribute__ ((always_inline))
#else
 #define HALVORNE_ALWAYS_INLINE inline
#endif

namespace quillstrand::space::engines
{
/** Smallest power of two that is at least n (and at least 1). */
inline int nextPowerOfTwo (long long n) noexcept
{
    long long p = 1;
    while (p < n)
        p <<= 1;
    return (int) p;
}

/** A ring's write counter. It only counts up and is masked on every access, so it must
    wrap by definition: a signed counter would overflow after 2^31 samples (12 hours at 48 kHz). */
using RingCounter = std::uint32_t;

/** A delay line as a power-of-two ring. The write counter only counts up and is masked on
    every access. Reading at delay p means the sample written p samples before the current
    write position (before this sample's write).
*/
struct DelayRing
{
    std::vector<float> buffer;
    int mask = 0;
    RingCounter counter = 0;

    /** Sizes the ring to the smallest power of two not below minLength, zero-filled. Allocates. */
    void allocate (long long minLength)
    {
        const int length = nextPowerOfTwo (minLength < 1 ? 1 : minLength);
        buffer.assign ((std::size_t) length, 0.0f);
        mask = length - 1;
        counter = 0;
    }

    int size() const noexcept { return (int) buffer.size(); }

    void clear() noexcept
    {
        for (auto& s : buffer)
            s = 0.0f;
        counter = 0;
    }

    /** Stores v and advances the counter. */
    void write (float v) noexcept
    {
        buffer[(std::size_t) (counter & (RingCounter) mask)] = v;
        ++counter;
    }

    /** Stores v, or 0 when |v| < 1e-15, and advances the counter. */
    void writeFlushed (float v) noexcept
    {
        write (std::abs (v) < 1e-15f ? 0.0f : v);
    }

    /** write for each of m samples. */
    void write (const float* v, int m) noexcept
    {
        writeRow (v, m, [] (float x) { return x; });
    }

    /** writeFlushed for each of m samples. */
    void writeFlushed (const float* v, int m) noexcept
    {
        writeRow (v, m, [] (float x) { return std::abs (x) < 1e-15f ? 0.0f : x; });
    }

    float readInteger (int delay) const noexcept
    {
        return buffer[(std::size_t) ((counter - (RingCounter) delay) & (RingCounter) mask)];
    }

    /** readInteger (delay) for m consecutive samples, the counter standing at c for the first. */
    void readIntegerRow (RingCounter c, int delay, int m, float* out) const noexcept
    {
        const float* b = buffer.data();
        // In runs of slots that do not wrap.
        for (int i = 0; i < m;)
        {
            const int s = (int) ((c + (RingCounter) i - (RingCounter) delay) & (RingCounter) mask);
            const int k = std::min (m - i, mask + 1 - s);
            for (int j = 0; j < k; ++j)
                out[i + j] = b[s + j];
            i += k;
        }
    }

    /** Catmull-Rom read at a fractional delay p >= 1, computed in double, rounded to float. */
    HALVORNE_ALWAYS_INLINE float readCubic (double p) const noexcept
    {
        const int i = (int) p;
        const double f = p - (double) i;
        // The four samples at delays i + 2 .. i - 1 lie side by side unless they wrap.
        const int first = (int) ((counter - (RingCounter) i - 2) & (RingCounter) mask);
        const float* b = buffer.data();
        double y2, y1, y0, ym1;
        if (first <= mask - 3)
        {
            y2 = b[first];
            y1 = b[first + 1];
            y0 = b[first + 2];
            ym1 = b[first + 3];
        }
        else
        {
            y2 = b[first];
            y1 = b[(first + 1) & mask];
            y0 = b[(first + 2) & mask];
            ym1 = b[(first + 3) & mask];
        }
        const double c1 = 0.5 * (y1 - ym1);
        const double c2 = ym1 - 2.5 * y0 + 2.0 * y1 - 0.5 * y2;
        const double c3 = 0.5 * (y2 - ym1) + 1.5 * (y0 - y1);
        return (float) (y0 + f * (c1 + f * (c2 + f * c3)));
    }

private:
    template <typename Store>
    void writeRow (const float* v, int m, Store store) noexcept
    {
        float* b = buffer.data();
        // In runs of slots that do not wrap.
        for (int i = 0; i < m;)
        {
            const int s = (int) ((counter + (RingCounter) i) & (RingCounter) mask);
            const int k = std::min (m - i, mask + 1 - s);
            for (int j = 0; j < k; ++j)
                b[s + j] = store (v[i + j]);
            i += k;
        }
        counter += (RingCounter) m;
    }
};
/** The Catmull-Rom coefficients of every four-sample window of a ring, indexed by the
    window's oldest slot, with readCubic's arithmetic. Brought up to date after each run of
    writes, so that a window several taps read is worked out once.
*/
struct CubicWindows
{
    std::vector<double> c1, c2, c3;

    /** Sizes the tables for a ring of size slots, all windows zero. Allocates. */
    void allocate (int size)
    {
        for (auto* c : { &c1, &c2, &c3 })
            c->assign ((std::size_t) size, 0.0);
    }

    void clear() noexcept
    {
        for (auto* c : { &c1, &c2, &c3 })
            std::fill (c->begin(), c->end(), 0.0);
    }

    /** Works out the windows that the ring's last m writes completed. */
    void update (const DelayRing& ring, int m) noexcept
    {
        const float* b = ring.buffer.data();
        const int mask = ring.mask;
        const int first = (int) ((ring.counter - (RingCounter) m - 3u) & (RingCounter) mask);
        double* o1 = c1.data();
        double* o2 = c2.data();
        double* o3 = c3.data();
        auto window = [&] (int s, double y2, double y1, double y0, double ym1) {
            o1[s] = 0.5 * (y1 - ym1);
            o2[s] = ym1 - 2.5 * y0 + 2.0 * y1 - 0.5 * y2;
            o3[s] = 0.5 * (y2 - ym1) + 1.5 * (y0 - y1);
        };
        if (first + m + 3 <= mask + 1)
        {
            for (int j = 0; j < m; ++j)
                window (first + j, b[first + j], b[first + j + 1], b[first + j + 2], b[first + j + 3]);
        }
        else
        {
            for (int j = 0; j < m; ++j)
            {
                const int s = (first + j) & mask;
                window (s, b[s], b[(s + 1) & mask], b[(s + 2) & mask], b[(s + 3) & mask]);
            }
        }
    }
};

/** Two Catmull-Rom reads (of two rings, or one ring twice) with the arithmetic of
    DelayRing::readCubic in each lane, so the results are the same bits.
*/
HALVORNE_ALWAYS_INLINE void readCubicPair (const DelayRing& ra, double pa, const DelayRing& rb, double pb, float& outA, float& outB) noexcept
{
#if HALVORNE_RING_SSE
    const int ia = (int) pa, ib = (int) pb;
    const __m128d f = _mm_set_pd (pb - (double) ib, pa - (double) ia);
    const int firstA = (int) ((ra.counter - (RingCounter) ia - 2) & (RingCounter) ra.mask);
    const int firstB = (int) ((rb.counter - (RingCounter) ib - 2) & (RingCounter) rb.mask);
    const float* a = ra.buffer.data();
    const float* b = rb.buffer.data();
    __m128d ym1, y0, y1, y2;
    if (firstA <= ra.mask - 3 && firstB <= rb.mask - 3)
    {
        // Four neighbours in one load per ring: [y2, y1, y0, ym1], then one lane per ring.
        const __m128 va = _mm_loadu_ps (a + firstA);
        const __m128 vb = _mm_loadu_ps (b + firstB);
        const __m128d lowA = _mm_cvtps_pd (va), highA = _mm_cvtps_pd (_mm_movehl_ps (va, va));
        const __m128d lowB = _mm_cvtps_pd (vb), highB = _mm_cvtps_pd (_mm_movehl_ps (vb, vb));
        y2 = _mm_unpacklo_pd (lowA, lowB);
        y1 = _mm_unpackhi_pd (lowA, lowB);
        y0 = _mm_unpacklo_pd (highA, highB);
        ym1 = _mm_unpackhi_pd (highA, highB);
    }
    else
    {
        const int ma = ra.mask, mb = rb.mask;
        y2 = _mm_set_pd (b[firstB], a[firstA]);
        y1 = _mm_set_pd (b[(firstB + 1) & mb], a[(firstA + 1) & ma]);
        y0 = _mm_set_pd (b[(firstB + 2) & mb], a[(firstA + 2) & ma]);
        ym1 = _mm_set_pd (b[(firstB + 3) & mb], a[(firstA + 3) & ma]);
    }
    const __m128d c1 = _mm_mul_pd (_mm_set1_pd (0.5), _mm_sub_pd (y1, ym1));
    const __m128d c2 = _mm_sub_pd (_mm_add_pd (_mm_sub_pd (ym1, _mm_mul_pd (_mm_set1_pd (2.5), y0)), _mm_mul_pd (_mm_set1_pd (2.0), y1)),
                                   _mm_mul_pd (_mm_set1_pd (0.5), y2));
    const __m128d c3 = _mm_add_pd (_mm_mul_pd (_mm_set1_pd (0.5), _mm_sub_pd (y2, ym1)), _mm_mul_pd (_mm_set1_pd (1.5), _mm_sub_pd (y0, y1)));
    const __m128d r = _mm_add_pd (y0, _mm_mul_pd (f, _mm_add_pd (c1, _mm_mul_pd (f, _mm_add_pd (c2, _mm_mul_pd (f, c3))))));
    const __m128 rf = _mm_cvtpd_ps (r);
    outA = _mm_cvtss_f32 (rf);
    outB = _mm_cvtss_f32 (_mm_shuffle_ps (rf, rf, _MM_SHUFFLE (1, 1, 1, 1)));
#else
    outA = ra.readCubic (pa);
    outB = rb.readCubic (pb);
#endif
}
} // namespace quillstrand::space::engines
