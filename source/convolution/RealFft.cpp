#include "convolution/RealFft.h"

#include "dsp/Simd.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define HALVORNE_FFT_SSE 1
#else
 #define HALVORNE_FFT_SSE 0
#endif

/*  How the real transform of N samples is computed.

    The samples are read as Q = N/4 vectors of four floats, so lane j carries the sequence
    x_j[t] = x[4t + j]. Each lane's sequence is packed as H = N/8 complex values
    z_j[n] = x_j[2n] + i x_j[2n + 1] (vector 2n holds the real parts, 2n + 1 the imaginary
    parts), transformed by a Stockham radix-4 (and at most one radix-2) complex FFT of
    length H, and split into the real lane spectra X_j[k], k = 0 .. H. A final radix-4
    step across the lanes, X[k + mQ] = sum_j W_N^(jk) (-i)^(jm) X_j[k], then gives four
    bins per k. It works on groups of four consecutive k, transposed so that every
    operation is a plain four-wide vector operation.

    Spectrum layout: group g (k = 4g .. 4g + 3) is 32 floats, four pairs of (4 real parts,
    4 imaginary parts) for m = 0 .. 3, lane = k - 4g. Lane 0 of group 0 holds the real
    bins: DC (real part of pair 0), Nyquist (imaginary part of pair 0), then bins N/4, N/8
    and 3N/8 in pairs 1, 2 and 3. Every other entry is an ordinary complex bin (or its
    conjugate partner), so a bin-by-bin product is a circular convolution.

    Both paths run the same template, one on SSE registers and one on plain float arrays,
    with the same operations in the same order: their results are bit-identical.
*/

// Everything the entry points call is inlined into them, so that each entry point's target
// (plain SSE, or the same SSE operations in VEX form) covers the whole transform.
#if defined(__GNUC__)
 #define FFT_INLINE [[gnu::always_inline]] inline
#else
 #define FFT_INLINE inline
#endif

namespace
{
constexpr float kSqrtHalf = 0.70710677f;

#if HALVORNE_FFT_SSE
struct SseOps
{
    using V = __m128;
    FFT_INLINE static V load (const float* p) noexcept { return _mm_load_ps (p); }
    FFT_INLINE static void store (float* p, V v) noexcept { _mm_store_ps (p, v); }
    FFT_INLINE static V set1 (float f) noexcept { return _mm_set1_ps (f); }
    FFT_INLINE static V add (V a, V b) noexcept { return _mm_add_ps (a, b); }
    FFT_INLINE static V sub (V a, V b) noexcept { return _mm_sub_ps (a, b); }
    FFT_INLINE static V mul (V a, V b) noexcept { return _mm_mul_ps (a, b); }
    FFT_INLINE static void transpose (V& a, V& b, V& c, V& d) noexcept { _MM_TRANSPOSE4_PS (a, b, c, d); }
};
#endif

struct ScalarOps
{
    struct V
    {
        float f[4];
    };
    static V load (const float* p) noexcept { return { { p[0], p[1], p[2], p[3] } }; }
    static void store (float* p, V v) noexcept
    {
        for (int i = 0; i < 4; ++i)
            p[i] = v.f[i];
    }
    static V set1 (float f) noexcept { return { { f, f, f, f } }; }
    static V add (V a, V b) noexcept { return { { a.f[0] + b.f[0], a.f[1] + b.f[1], a.f[2] + b.f[2], a.f[3] + b.f[3] } }; }
    static V sub (V a, V b) noexcept { return { { a.f[0] - b.f[0], a.f[1] - b.f[1], a.f[2] - b.f[2], a.f[3] - b.f[3] } }; }
    static V mul (V a, V b) noexcept { return { { a.f[0] * b.f[0], a.f[1] * b.f[1], a.f[2] * b.f[2], a.f[3] * b.f[3] } }; }
    static void transpose (V& a, V& b, V& c, V& d) noexcept
    {
        const V r[4] = { a, b, c, d };
        V* out[4] = { &a, &b, &c, &d };
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                out[i]->f[j] = r[j].f[i];
    }
};

int log2Of (int n) noexcept
{
    int b = 0;
    while ((1 << b) < n)
        ++b;
    return b;
}

template <class Ops>
struct Engine
{
    using V = typename Ops::V;

    // (re, im) *= (wr + i wi)
    FFT_INLINE static void cmul (V& re, V& im, V wr, V wi) noexcept
    {
        const V r = Ops::sub (Ops::mul (re, wr), Ops::mul (im, wi));
        const V i = Ops::add (Ops::mul (re, wi), Ops::mul (im, wr));
        re = r;
        im = i;
    }

    // (re, im) *= (wr - i wi)
    FFT_INLINE static void cmulConj (V& re, V& im, V wr, V wi) noexcept
    {
        const V r = Ops::add (Ops::mul (re, wr), Ops::mul (im, wi));
        const V i = Ops::sub (Ops::mul (im, wr), Ops::mul (re, wi));
        re = r;
        im = i;
    }

    // One radix-4 butterfly of a pass: reads a, b, c, d (elements `step` floats apart), writes
    // y0 .. y3 (`step` floats apart). With twiddled false, p = 0: the twiddles are all 1 and
    // their products are left out; that can only change the sign of an exact zero, never a
    // nonzero value.
    template <bool forward, bool twiddled>
    FFT_INLINE static void butterfly4 (const float* pa, std::ptrdiff_t in, float* o, std::ptrdiff_t outStep, const float* t) noexcept
    {
        const float* pb = pa + in;
        const float* pc = pb + in;
        const float* pd = pc + in;
        const V ar = Ops::load (pa), ai = Ops::load (pa + 4);
        const V br = Ops::load (pb), bi = Ops::load (pb + 4);
        const V cr = Ops::load (pc), ci = Ops::load (pc + 4);
        const V dr = Ops::load (pd), di = Ops::load (pd + 4);

        const V apcR = Ops::add (ar, cr), apcI = Ops::add (ai, ci);
        const V amcR = Ops::sub (ar, cr), amcI = Ops::sub (ai, ci);
        const V bpdR = Ops::add (br, dr), bpdI = Ops::add (bi, di);
        const V bmdR = Ops::sub (br, dr), bmdI = Ops::sub (bi, di);

        V y2r = Ops::sub (apcR, bpdR), y2i = Ops::sub (apcI, bpdI);
        V y1r, y1i, y3r, y3i;
        if constexpr (forward)
        {
            // (a - c) -+ i (b - d)
            y3r = Ops::sub (amcR, bmdI); y3i = Ops::add (amcI, bmdR);
            y1r = Ops::add (amcR, bmdI); y1i = Ops::sub (amcI, bmdR);
            if constexpr (twiddled)
            {
                cmul (y1r, y1i, Ops::load (t), Ops::load (t + 4));
                cmul (y2r, y2i, Ops::load (t + 8), Ops::load (t + 12));
                cmul (y3r, y3i, Ops::load (t + 16), Ops::load (t + 20));
            }
        }
        else
        {
            y3r = Ops::add (amcR, bmdI); y3i = Ops::sub (amcI, bmdR);
            y1r = Ops::sub (amcR, bmdI); y1i = Ops::add (amcI, bmdR);
            if constexpr (twiddled)
            {
                cmulConj (y1r, y1i, Ops::load (t), Ops::load (t + 4));
                cmulConj (y2r, y2i, Ops::load (t + 8), Ops::load (t + 12));
                cmulConj (y3r, y3i, Ops::load (t + 16), Ops::load (t + 20));
            }
        }

        Ops::store (o, Ops::add (apcR, bpdR));
        Ops::store (o + 4, Ops::add (apcI, bpdI));
        Ops::store (o + outStep, y1r);
        Ops::store (o + outStep + 4, y1i);
        o += 2 * outStep;
        Ops::store (o, y2r); Ops::store (o + 4, y2i);
        o += outStep;
        Ops::store (o, y3r); Ops::store (o + 4, y3i);
    }

    // One Stockham radix-4 pass over complex elements of 8 floats (4 re, then 4 im).
    template <bool forward>
    FFT_INLINE static void radix4 (const float* x, float* y, int n, int s, const float* tw) noexcept
    {
        const int m = n / 4;
        const std::ptrdiff_t in = 8 * (std::ptrdiff_t) s * m, outStep = 8 * (std::ptrdiff_t) s;
        for (int q = 0; q < s; ++q)
            butterfly4<forward, false> (x + 8 * q, in, y + 8 * q, outStep, tw);
        for (int p = 1; p < m; ++p)
        {
            const float* t = tw + 24 * p;
            for (int q = 0; q < s; ++q)
                butterfly4<forward, true> (x + 8 * (q + s * p), in, y + 8 * (q + 4 * s * p), outStep, t);
        }
    }

    template <bool forward, bool twiddled>
    FFT_INLINE static void butterfly2 (const float* pa, const float* pb, float* o, std::ptrdiff_t outStep, const float* t) noexcept
    {
        const V ar = Ops::load (pa), ai = Ops::load (pa + 4);
        const V br = Ops::load (pb), bi = Ops::load (pb + 4);
        const V y0r = Ops::add (ar, br), y0i = Ops::add (ai, bi);
        V y1r = Ops::sub (ar, br), y1i = Ops::sub (ai, bi);
        if constexpr (twiddled)
        {
            if constexpr (forward)
                cmul (y1r, y1i, Ops::load (t), Ops::load (t + 4));
            else
                cmulConj (y1r, y1i, Ops::load (t), Ops::load (t + 4));
        }
        Ops::store (o, y0r); Ops::store (o + 4, y0i);
        Ops::store (o + outStep, y1r); Ops::store (o + outStep + 4, y1i);
    }

    template <bool forward>
    FFT_INLINE static void radix2 (const float* x, float* y, int n, int s, const float* tw) noexcept
    {
        const int m = n / 2;
        const std::ptrdiff_t in = 8 * (std::ptrdiff_t) s * m, outStep = 8 * (std::ptrdiff_t) s;
        for (int q = 0; q < s; ++q)
            butterfly2<forward, false> (x + 8 * q, x + 8 * q + in, y + 8 * q, outStep, tw);
        for (int p = 1; p < m; ++p)
            for (int q = 0; q < s; ++q)
            {
                const float* pa = x + 8 * (q + s * p);
                butterfly2<forward, true> (pa, pa + in, y + 8 * (q + 2 * s * p), outStep, tw + 8 * p);
            }
    }

    // Runs the lane transform's passes from src, ping-ponging so the last lands in out.
    // The backward transform's last pass (radix 4, n = 4, every twiddle 1) for the second
    // half of its output alone, scaled on the way: y2 x scale to dest[8q ..], y3 x scale to
    // dest[8 (q + s) ..]. The values are butterfly4's, times scale.
    FFT_INLINE static void lastPassUpperHalf (const float* x, float* dest, int s, float scale) noexcept
    {
        const V sc = Ops::set1 (scale);
        const std::ptrdiff_t in = 8 * (std::ptrdiff_t) s;
        for (int q = 0; q < s; ++q)
        {
            const float* pa = x + 8 * q;
            const V ar = Ops::load (pa), ai = Ops::load (pa + 4);
            const V br = Ops::load (pa + in), bi = Ops::load (pa + in + 4);
            const V cr = Ops::load (pa + 2 * in), ci = Ops::load (pa + 2 * in + 4);
            const V dr = Ops::load (pa + 3 * in), di = Ops::load (pa + 3 * in + 4);
            const V apcR = Ops::add (ar, cr), apcI = Ops::add (ai, ci);
            const V amcR = Ops::sub (ar, cr), amcI = Ops::sub (ai, ci);
            const V bpdR = Ops::add (br, dr), bpdI = Ops::add (bi, di);
            const V bmdR = Ops::sub (br, dr), bmdI = Ops::sub (bi, di);
            float* o = dest + 8 * q;
            Ops::store (o, Ops::mul (Ops::sub (apcR, bpdR), sc));
            Ops::store (o + 4, Ops::mul (Ops::sub (apcI, bpdI), sc));
            Ops::store (o + in, Ops::mul (Ops::add (amcR, bmdI), sc));
            Ops::store (o + in + 4, Ops::mul (Ops::sub (amcI, bmdR), sc));
        }
    }

    // Runs the lane transform's passes from src, ping-ponging so the last lands in out. With
    // upperDest, the last pass (always radix 4) instead writes the scaled second half there.
    template <bool forward>
    FFT_INLINE static void complexPasses (const FftSetup& st, const float* src, float* out, float* work,
                                          float* upperDest = nullptr, float scale = 1.0f) noexcept
    {
        const int passes = st.factors[1];
        int n = st.factors[0];
        int s = 1;
        const float* tw = st.passTwiddles;
        const float* from = src;
        float* to = (passes % 2 == 1) ? out : work;
        for (int k = 0; k < passes; ++k)
        {
            const int radix = st.factors[2 + k];
            if (upperDest != nullptr && k + 1 == passes)
            {
                lastPassUpperHalf (from, upperDest, s, scale);
                return;
            }
            if (radix == 4)
                radix4<forward> (from, to, n, s, tw);
            else
                radix2<forward> (from, to, n, s, tw);
            tw += (radix == 4 ? 24 : 8) * (n / radix);
            n /= radix;
            s *= radix;
            from = to;
            to = (to == out) ? work : out;
        }
    }

    // Lane spectra from the packed complex transform: X[k] = E + W^k O, X[H-k] = conj(E - W^k O).
    FFT_INLINE static void realSplit (const FftSetup& st, float* d) noexcept
    {
        const int h = st.complexVectors;
        const float* tw = st.passTwiddles + st.factors[24];
        const V half = Ops::set1 (0.5f);
        {
            const V zr = Ops::load (d), zi = Ops::load (d + 4);
            Ops::store (d, Ops::add (zr, zi));
            Ops::store (d + 4, Ops::sub (zr, zi));
        }
        for (int k = 1; k <= h / 2; ++k)
        {
            float* pa = d + 8 * k;
            float* pb = d + 8 * (h - k);
            const V ar = Ops::load (pa), ai = Ops::load (pa + 4);
            const V br = Ops::load (pb), bi = Ops::load (pb + 4);
            const V er = Ops::mul (half, Ops::add (ar, br));
            const V ei = Ops::mul (half, Ops::sub (ai, bi));
            // O = (Z[k] - conj Z[H-k]) / 2i
            V orr = Ops::mul (half, Ops::add (ai, bi));
            V oi = Ops::mul (half, Ops::sub (br, ar));
            cmul (orr, oi, Ops::load (tw + 8 * (k - 1)), Ops::load (tw + 8 * (k - 1) + 4));
            Ops::store (pa, Ops::add (er, orr));
            Ops::store (pa + 4, Ops::add (ei, oi));
            if (k != h - k)
            {
                Ops::store (pb, Ops::sub (er, orr));
                Ops::store (pb + 4, Ops::sub (oi, ei));
            }
        }
    }

    // Inverse of realSplit, giving twice the packed complex spectrum.
    FFT_INLINE static void realUnsplit (const FftSetup& st, float* d) noexcept
    {
        const int h = st.complexVectors;
        const float* tw = st.passTwiddles + st.factors[24];
        {
            const V x0 = Ops::load (d), xh = Ops::load (d + 4);
            Ops::store (d, Ops::add (x0, xh));
            Ops::store (d + 4, Ops::sub (x0, xh));
        }
        for (int k = 1; k <= h / 2; ++k)
        {
            float* pa = d + 8 * k;
            float* pb = d + 8 * (h - k);
            const V ar = Ops::load (pa), ai = Ops::load (pa + 4);
            const V br = Ops::load (pb), bi = Ops::load (pb + 4);
            // A = X[k], B = conj X[H-k]
            const V sr = Ops::add (ar, br), si = Ops::sub (ai, bi);
            V ur = Ops::sub (ar, br), ui = Ops::add (ai, bi);
            cmulConj (ur, ui, Ops::load (tw + 8 * (k - 1)), Ops::load (tw + 8 * (k - 1) + 4));
            Ops::store (pa, Ops::sub (sr, ui));
            Ops::store (pa + 4, Ops::add (si, ur));
            if (k != h - k)
            {
                Ops::store (pb, Ops::add (sr, ui));
                Ops::store (pb + 4, Ops::sub (ur, si));
            }
        }
    }

    // The radix-4 step across lanes, in place, four k at a time.
    FFT_INLINE static void realFinalize (const FftSetup& st, float* d) noexcept
    {
        const int groups = st.complexVectors / 4;
        float x[4], hN[4];
        for (int j = 0; j < 4; ++j)
        {
            x[j] = d[j];
            hN[j] = d[4 + j];
        }

        for (int g = 0; g < groups; ++g)
        {
            float* p = d + 32 * g;
            const float* tw = st.finalTwiddles + 24 * g;
            V r0 = Ops::load (p), r1 = Ops::load (p + 8), r2 = Ops::load (p + 16), r3 = Ops::load (p + 24);
            V i0 = Ops::load (p + 4), i1 = Ops::load (p + 12), i2 = Ops::load (p + 20), i3 = Ops::load (p + 28);
            Ops::transpose (r0, r1, r2, r3);
            Ops::transpose (i0, i1, i2, i3);
            cmul (r1, i1, Ops::load (tw), Ops::load (tw + 4));
            cmul (r2, i2, Ops::load (tw + 8), Ops::load (tw + 12));
            cmul (r3, i3, Ops::load (tw + 16), Ops::load (tw + 20));

            const V aR = Ops::add (r0, r2), aI = Ops::add (i0, i2);
            const V bR = Ops::sub (r0, r2), bI = Ops::sub (i0, i2);
            const V cR = Ops::add (r1, r3), cI = Ops::add (i1, i3);
            const V dR = Ops::sub (r1, r3), dI = Ops::sub (i1, i3);

            Ops::store (p, Ops::add (aR, cR));       Ops::store (p + 4, Ops::add (aI, cI));
            Ops::store (p + 8, Ops::add (bR, dI));   Ops::store (p + 12, Ops::sub (bI, dR));
            Ops::store (p + 16, Ops::sub (aR, cR));  Ops::store (p + 20, Ops::sub (aI, cI));
            Ops::store (p + 24, Ops::sub (bR, dI));  Ops::store (p + 28, Ops::add (bI, dR));
        }

        // Lane 0 of group 0: the purely real lane bins.
        const float s02 = x[0] + x[2], s13 = x[1] + x[3];
        d[0] = s02 + s13;
        d[4] = s02 - s13;
        d[8] = x[0] - x[2];
        d[12] = x[3] - x[1];
        const float hd = kSqrtHalf * (hN[1] - hN[3]);
        const float hs = kSqrtHalf * (hN[1] + hN[3]);
        d[16] = hN[0] + hd;
        d[20] = (0.0f - hN[2]) - hs;
        d[24] = hN[0] - hd;
        d[28] = hN[2] - hs;
    }

    // Inverse of realFinalize (times 4), in place.
    FFT_INLINE static void realPreprocess (const FftSetup& st, const float* src, float* d) noexcept
    {
        const int groups = st.complexVectors / 4;
        const float dc = src[0], ny = src[4], qr = src[8], qi = src[12];
        const float ar = src[16], ai = src[20], br = src[24], bi = src[28];

        for (int g = 0; g < groups; ++g)
        {
            const float* p = src + 32 * g;
            float* o = d + 32 * g;
            const float* tw = st.finalTwiddles + 24 * g;
            const V m0r = Ops::load (p), m0i = Ops::load (p + 4);
            const V m1r = Ops::load (p + 8), m1i = Ops::load (p + 12);
            const V m2r = Ops::load (p + 16), m2i = Ops::load (p + 20);
            const V m3r = Ops::load (p + 24), m3i = Ops::load (p + 28);

            const V aR = Ops::add (m0r, m2r), aI = Ops::add (m0i, m2i);
            const V bR = Ops::sub (m0r, m2r), bI = Ops::sub (m0i, m2i);
            const V cR = Ops::add (m1r, m3r), cI = Ops::add (m1i, m3i);
            const V dR = Ops::sub (m1r, m3r), dI = Ops::sub (m1i, m3i);

            V r0 = Ops::add (aR, cR), i0 = Ops::add (aI, cI);
            V r2 = Ops::sub (aR, cR), i2 = Ops::sub (aI, cI);
            V r1 = Ops::sub (bR, dI), i1 = Ops::add (bI, dR);
            V r3 = Ops::add (bR, dI), i3 = Ops::sub (bI, dR);
            cmulConj (r1, i1, Ops::load (tw), Ops::load (tw + 4));
            cmulConj (r2, i2, Ops::load (tw + 8), Ops::load (tw + 12));
            cmulConj (r3, i3, Ops::load (tw + 16), Ops::load (tw + 20));
            Ops::transpose (r0, r1, r2, r3);
            Ops::transpose (i0, i1, i2, i3);
            Ops::store (o, r0); Ops::store (o + 8, r1); Ops::store (o + 16, r2); Ops::store (o + 24, r3);
            Ops::store (o + 4, i0); Ops::store (o + 12, i1); Ops::store (o + 20, i2); Ops::store (o + 28, i3);
        }

        // Pair 0 of the lanes: (4 X_j[0], 4 X_j[H]).
        const float sum = dc + ny, diff = dc - ny;
        d[0] = sum + 2.0f * qr;
        d[1] = diff - 2.0f * qi;
        d[2] = sum - 2.0f * qr;
        d[3] = diff + 2.0f * qi;
        d[4] = 2.0f * (ar + br);
        d[5] = 2.0f * (kSqrtHalf * ((ar - bi) - (ai + br)));
        d[6] = 2.0f * (bi - ai);
        d[7] = 2.0f * ((0.0f - kSqrtHalf) * ((ar + bi) + (ai - br)));
    }

    FFT_INLINE static void transform (const FftSetup& st, const float* input, float* output, float* work, int direction,
                                      float* upperDest = nullptr, float scale = 1.0f) noexcept
    {
        if (direction == 0)
        {
            complexPasses<true> (st, input, output, work);
            realSplit (st, output);
            realFinalize (st, output);
        }
        else
        {
            const bool oddPasses = (st.factors[1] % 2) == 1;
            float* first = oddPasses ? work : output;
            float* other = oddPasses ? output : work;
            realPreprocess (st, input, first);
            realUnsplit (st, first);
            complexPasses<false> (st, first, output, other == output ? work : other, upperDest, scale);
        }
    }

    // A scale of 1 is left out: multiplying by 1 changes no value.
    template <bool scaled>
    FFT_INLINE static void multiplyAccumulate (const FftSetup& st, const float* a, const float* b, float* acc, float scale) noexcept
    {
        const float dcA = a[0], nyA = a[4], dcB = b[0], nyB = b[4];
        const float dcAcc = acc[0], nyAcc = acc[4];
        const V sc = Ops::set1 (scale);
        const int pairs = st.complexVectors;
        for (int k = 0; k < pairs; k += 2)
        {
            for (int u = 0; u < 2; ++u)
            {
                const int o = 8 * (k + u);
                const V ar = Ops::load (a + o), ai = Ops::load (a + o + 4);
                const V br = Ops::load (b + o), bi = Ops::load (b + o + 4);
                V re = Ops::sub (Ops::mul (ar, br), Ops::mul (ai, bi));
                V im = Ops::add (Ops::mul (ar, bi), Ops::mul (ai, br));
                if constexpr (scaled)
                {
                    re = Ops::mul (re, sc);
                    im = Ops::mul (im, sc);
                }
                Ops::store (acc + o, Ops::add (Ops::load (acc + o), re));
                Ops::store (acc + o + 4, Ops::add (Ops::load (acc + o + 4), im));
            }
        }
        acc[0] = dcAcc + dcA * dcB * scale;
        acc[4] = nyAcc + nyA * nyB * scale;
    }

    FFT_INLINE static void multiplyAccumulate (const FftSetup& st, const float* a, const float* b, float* acc, float scale) noexcept
    {
        if (scale == 1.0f)
            multiplyAccumulate<false> (st, a, b, acc, scale);
        else
            multiplyAccumulate<true> (st, a, b, acc, scale);
    }

    // Lane 0 of pair 0 holds two real bins (DC and Nyquist): their sums, to overwrite the
    // complex sums the vector loop leaves there.
    FFT_INLINE static void sumRealBins (const ProductRun* runs, int runCount, float& dc, float& nyquist) noexcept
    {
        for (int r = 0; r < runCount; ++r)
        {
            const float* a = runs[r].a;
            const float* b = runs[r].b;
            for (int j = 0; j < runs[r].count; ++j, a += runs[r].aStep, b += runs[r].bStep)
            {
                dc = dc + a[0] * b[0];
                nyquist = nyquist + a[4] * b[4];
            }
        }
    }

    // The complex product of pair o of a and b added to (re, im).
    FFT_INLINE static void addProduct (const float* a, const float* b, V& re, V& im) noexcept
    {
        const V ar = Ops::load (a), ai = Ops::load (a + 4);
        const V br = Ops::load (b), bi = Ops::load (b + 4);
        re = Ops::add (re, Ops::sub (Ops::mul (ar, br), Ops::mul (ai, bi)));
        im = Ops::add (im, Ops::add (Ops::mul (ar, bi), Ops::mul (ai, br)));
    }

    template <bool onto>
    FFT_INLINE static V startOf (const float* sum) noexcept { return onto ? Ops::load (sum) : Ops::set1 (0.0f); }

    // Pairs [pair, endPair) of sum = (onto ? sum : 0) + a[0] x b[0] + a[1] x b[1] + ...
    template <int count, bool onto>
    FFT_INLINE static void sumFixed (const float* const* a, const float* const* b, float* sum, int pair, int endPair) noexcept
    {
        // Two pairs (one cache line of each spectrum) at a time: four independent sums.
        for (; pair + 2 <= endPair; pair += 2)
        {
            const std::ptrdiff_t o = 8 * (std::ptrdiff_t) pair;
            V r0 = startOf<onto> (sum + o), i0 = startOf<onto> (sum + o + 4);
            V r1 = startOf<onto> (sum + o + 8), i1 = startOf<onto> (sum + o + 12);
            for (int j = 0; j < count; ++j)
            {
                addProduct (a[j] + o, b[j] + o, r0, i0);
                addProduct (a[j] + o + 8, b[j] + o + 8, r1, i1);
            }
            Ops::store (sum + o, r0);
            Ops::store (sum + o + 4, i0);
            Ops::store (sum + o + 8, r1);
            Ops::store (sum + o + 12, i1);
        }
        if (pair < endPair)
        {
            const std::ptrdiff_t o = 8 * (std::ptrdiff_t) pair;
            V r0 = startOf<onto> (sum + o), i0 = startOf<onto> (sum + o + 4);
            for (int j = 0; j < count; ++j)
                addProduct (a[j] + o, b[j] + o, r0, i0);
            Ops::store (sum + o, r0);
            Ops::store (sum + o + 4, i0);
        }
    }

    FFT_INLINE static void sumProducts (const ProductRun* runs, int runCount, float* sum, int firstPair, int endPair, bool onto) noexcept
    {
        const bool realBins = firstPair == 0 && firstPair < endPair;
        float dc = 0.0f, nyquist = 0.0f;
        if (realBins)
        {
            if (onto)
            {
                dc = sum[0];
                nyquist = sum[4];
            }
            sumRealBins (runs, runCount, dc, nyquist);
        }
        if (onto)
            sumComplex<true> (runs, runCount, sum, firstPair, endPair);
        else
            sumComplex<false> (runs, runCount, sum, firstPair, endPair);
        if (realBins)
        {
            sum[0] = dc;
            sum[4] = nyquist;
        }
    }

    template <bool onto>
    FFT_INLINE static void sumComplex (const ProductRun* runs, int runCount, float* sum, int pair, int endPair) noexcept
    {
        // Up to four products: the sums stay in registers while every product is added.
        constexpr int kFixed = 4;
        int total = 0;
        for (int r = 0; r < runCount; ++r)
            total += runs[r].count;
        if (total <= kFixed)
        {
            const float* a[kFixed] {};
            const float* b[kFixed] {};
            int k = 0;
            for (int r = 0; r < runCount; ++r)
                for (int j = 0; j < runs[r].count; ++j, ++k)
                {
                    a[k] = runs[r].a + j * runs[r].aStep;
                    b[k] = runs[r].b + j * runs[r].bStep;
                }
            switch (total)
            {
                case 0: sumFixed<0, onto> (a, b, sum, pair, endPair); break;
                case 1: sumFixed<1, onto> (a, b, sum, pair, endPair); break;
                case 2: sumFixed<2, onto> (a, b, sum, pair, endPair); break;
                case 3: sumFixed<3, onto> (a, b, sum, pair, endPair); break;
                default: sumFixed<4, onto> (a, b, sum, pair, endPair); break;
            }
            return;
        }

        // More: one product after another, each streaming through whole spectra, which the
        // hardware prefetches (many spectra read side by side defeat it).
        int k = 0;
        for (int r = 0; r < runCount; ++r)
            for (int j = 0; j < runs[r].count; ++j, ++k)
            {
                const float* a = runs[r].a + j * runs[r].aStep;
                const float* b = runs[r].b + j * runs[r].bStep;
                if (k == 0 && ! onto)
                    sumFixed<1, false> (&a, &b, sum, pair, endPair);
                else
                    sumFixed<1, true> (&a, &b, sum, pair, endPair);
            }
    }
};

float* allocateTable (std::size_t floats)
{
    const std::size_t bytes = ((floats * sizeof (float) + 63) / 64) * 64;
    return static_cast<float*> (std::aligned_alloc (64, bytes > 0 ? bytes : 64));
}
} // namespace

FftSetup* createFftSetup (int n, int kind)
{
    if (kind != 0 || n < 32 || n > (1 << 26) || (n & (n - 1)) != 0)
        return nullptr;

    auto* st = new (std::nothrow) FftSetup();
    if (st == nullptr)
        return nullptr;
    st->size = n;
    st->kind = 0;
    st->complexVectors = n / 8;

    // Radix plan of the lane transform: radix 4 throughout, one radix-2 pass first when needed.
    const int h = n / 8;
    const int bits = log2Of (h);
    int passes = 0;
    if (bits % 2 == 1)
        st->factors[2 + passes++] = 2;
    for (int b = 0; b < bits / 2; ++b)
        st->factors[2 + passes++] = 4;
    st->factors[0] = h;
    st->factors[1] = passes;

    int product = 1;
    std::size_t passFloats = 0;
    for (int k = 0, len = h; k < passes; ++k)
    {
        const int r = st->factors[2 + k];
        product *= r;
        passFloats += static_cast<std::size_t> ((r == 4 ? 24 : 8) * (len / r));
        len /= r;
    }
    if (product != h)
    {
        delete st;
        return nullptr;
    }
    // factors[24] keeps where the real-split twiddles start inside passTwiddles.
    st->factors[24] = static_cast<int> (passFloats);

    const std::size_t finalFloats = static_cast<std::size_t> (3 * n / 4);
    const std::size_t splitFloats = static_cast<std::size_t> (4 * h);  // h/2 complex twiddles, 4 lanes each
    st->table = allocateTable (finalFloats + passFloats + splitFloats);
    if (st->table == nullptr)
    {
        delete st;
        return nullptr;
    }
    st->finalTwiddles = st->table;
    st->passTwiddles = st->table + finalFloats;

    const double twoPi = 6.283185307179586476925286766559;

    // Final twiddles: per group of four k, three (cos vector, sin vector) pairs for j = 1, 2, 3.
    for (int k = 0; k < h; ++k)
    {
        const int group = k / 4, lane = k % 4;
        for (int j = 1; j <= 3; ++j)
        {
            const double angle = -twoPi * j * k / n;
            float* v = st->finalTwiddles + 24 * group + 8 * (j - 1);
            v[lane] = static_cast<float> (std::cos (angle));
            v[4 + lane] = static_cast<float> (std::sin (angle));
        }
    }

    // Pass twiddles, pass after pass: per p, (w^p, w^2p, w^3p) for radix 4, w^p for radix 2,
    // each part repeated in four lanes so the passes load them as whole vectors.
    float* tw = st->passTwiddles;
    auto put = [&tw] (double angle) {
        const float c = static_cast<float> (std::cos (angle)), s = static_cast<float> (std::sin (angle));
        for (int lane = 0; lane < 4; ++lane)
            tw[lane] = c;
        for (int lane = 0; lane < 4; ++lane)
            tw[4 + lane] = s;
        tw += 8;
    };
    for (int k = 0, len = h; k < passes; ++k)
    {
        const int r = st->factors[2 + k];
        const int m = len / r;
        for (int p = 0; p < m; ++p)
            for (int j = 1; j < r; ++j)
                put (-twoPi * j * p / len);
        len /= r;
    }

    // Real-split twiddles W_Q^k, k = 1 .. h/2, Q = n/4.
    for (int k = 1; k <= h / 2; ++k)
        put (-twoPi * k / (n / 4));
    return st;
}

void destroyFftSetup (FftSetup* setup)
{
    if (setup == nullptr)
        return;
    std::free (setup->table);
    delete setup;
}

namespace
{
#if HALVORNE_FFT_SSE
using VectorEngine = Engine<SseOps>;
#else
using VectorEngine = Engine<ScalarOps>;
#endif

void transformPlain (const FftSetup& st, const float* input, float* output, float* work, int direction, float* upperDest, float scale) noexcept
{
    VectorEngine::transform (st, input, output, work, direction, upperDest, scale);
}

void multiplyAccumulatePlain (const FftSetup& st, const float* a, const float* b, float* acc, float scale) noexcept
{
    VectorEngine::multiplyAccumulate (st, a, b, acc, scale);
}

void sumProductsPlain (const ProductRun* runs, int runCount, float* sum, int firstPair, int endPair, bool onto) noexcept
{
    VectorEngine::sumProducts (runs, runCount, sum, firstPair, endPair, onto);
}

#if HALVORNE_FFT_SSE && defined(__x86_64__) && defined(__GNUC__)
 #define HALVORNE_FFT_VEX 1
// The same SSE operations in VEX form where the processor has AVX: three-operand instructions
// need no register copies, so the transform runs with fewer instructions and the same bits.
__attribute__ ((target ("avx"))) void transformVex (const FftSetup& st, const float* input, float* output, float* work, int direction,
                                                   float* upperDest, float scale) noexcept
{
    Engine<SseOps>::transform (st, input, output, work, direction, upperDest, scale);
}

__attribute__ ((target ("avx"))) void multiplyAccumulateVex (const FftSetup& st, const float* a, const float* b, float* acc, float scale) noexcept
{
    Engine<SseOps>::multiplyAccumulate (st, a, b, acc, scale);
}

__attribute__ ((target ("avx"))) void sumProductsVex (const ProductRun* runs, int runCount, float* sum, int firstPair, int endPair, bool onto) noexcept
{
    Engine<SseOps>::sumProducts (runs, runCount, sum, firstPair, endPair, onto);
}

bool useVex() noexcept
{
    static const bool vex = widestSimdLevel() == SimdLevel::avx2;
    return vex;
}
#else
 #define HALVORNE_FFT_VEX 0
#endif
} // namespace

void fftTransform (const FftSetup* setup, const float* input, float* output, float* work, int direction)
{
#if HALVORNE_FFT_VEX
    if (useVex())
        return transformVex (*setup, input, output, work, direction, nullptr, 1.0f);
#endif
    transformPlain (*setup, input, output, work, direction, nullptr, 1.0f);
}

void fftInverseSecondHalf (const FftSetup* setup, const float* input, float* output, float* scratch, float* work, float scale)
{
#if HALVORNE_FFT_VEX
    if (useVex())
        return transformVex (*setup, input, scratch, work, 1, output, scale);
#endif
    transformPlain (*setup, input, scratch, work, 1, output, scale);
}

void fftMultiplyAccumulate (const FftSetup* setup, const float* a, const float* b, float* accumulator, float scale)
{
#if HALVORNE_FFT_VEX
    if (useVex())
        return multiplyAccumulateVex (*setup, a, b, accumulator, scale);
#endif
    multiplyAccumulatePlain (*setup, a, b, accumulator, scale);
}

void fftSumProducts (const FftSetup* setup, const ProductRun* runs, int runCount, float* sum, int firstPair, int endPair, bool onto)
{
    (void) setup;
#if HALVORNE_FFT_VEX
    if (useVex())
        return sumProductsVex (runs, runCount, sum, firstPair, endPair, onto);
#endif
    sumProductsPlain (runs, runCount, sum, firstPair, endPair, onto);
}

void fftSumProductsScalar (const FftSetup* setup, const ProductRun* runs, int runCount, float* sum, int firstPair, int endPair, bool onto)
{
    (void) setup;
    Engine<ScalarOps>::sumProducts (runs, runCount, sum, firstPair, endPair, onto);
}

void fftTransformScalar (const FftSetup* setup, const float* input, float* output, float* work, int direction)
{
    Engine<ScalarOps>::transform (*setup, input, output, work, direction);
}

void fftMultiplyAccumulateScalar (const FftSetup* setup, const float* a, const float* b, float* accumulator, float scale)
{
    Engine<ScalarOps>::multiplyAccumulate (*setup, a, b, accumulator, scale);
}

//==============================================================================
bool RealFft::prepare (int n)
{
    release();
    if (n < 32 || n > (1 << 26) || (n & (n - 1)) != 0)
        return false;
    setup = createFftSetup (n, 0);
    if (setup == nullptr)
        return false;
    inBuffer.assign (static_cast<std::size_t> (n), 0.0f);
    outBuffer.assign (static_cast<std::size_t> (n), 0.0f);
    workBuffer.assign (static_cast<std::size_t> (n), 0.0f);
    size = n;
    return true;
}

void RealFft::forward (const float* input, float* spectrum)
{
    if (size == 0)
        return;
    // The transform only reads its input; an aligned one is read where it is.
    if (reinterpret_cast<std::uintptr_t> (input) % 16 != 0)
    {
        std::memcpy (inBuffer.data(), input, static_cast<std::size_t> (size) * sizeof (float));
        input = inBuffer.data();
    }
    fftTransform (setup, input, spectrum, workBuffer.data(), 0);
}

void RealFft::inverse (const float* spectrum, float* output)
{
    if (size < 1)
        return;
    fftTransform (setup, spectrum, outBuffer.data(), workBuffer.data(), 1);
    const float scale = 1.0f / static_cast<float> (size);
    const float* o = outBuffer.data();
    for (int i = 0; i < size; ++i)
        output[i] = o[i] * scale;
}

void RealFft::inverseSecondHalf (const float* spectrum, float* output)
{
    if (size < 1)
        return;
    fftInverseSecondHalf (setup, spectrum, output, outBuffer.data(), workBuffer.data(), 1.0f / static_cast<float> (size));
}

void RealFft::sumProducts (const ProductRun* runs, int runCount, float* sum, int firstPair, int endPair, bool onto)
{
    if (size == 0)
        return;
    fftSumProducts (setup, runs, runCount, sum, firstPair, endPair, onto);
}

void RealFft::convolveAccumulate (const float* a, const float* b, float* accumulator)
{
    if (size == 0)
        return;
    fftMultiplyAccumulate (setup, a, b, accumulator, 1.0f);
}

void RealFft::release()
{
    destroyFftSetup (setup);
    setup = nullptr;
    size = 0;
    inBuffer.release();
    outBuffer.release();
    workBuffer.release();
}
