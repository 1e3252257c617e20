/*
 * Checks a packed real FFT against spectra known in closed form, a directly summed circular
 * convolution and scalar versions of the same routines. A spectrum takes as many floats as its
 * signal, in groups of eight: four real parts, then the four matching imaginary parts. In the
 * first group, index 0 holds DC and index 4 holds Nyquist, both real. Some tests go through a
 * RealFft object, which has to be prepared for a size before it transforms anything. Others call
 * the free functions, whose setup is created for one size, shared by the calls and destroyed at
 * the end.
 */
#include "convolution/RealFft.h"

#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace
{
// The spectrum's complex entries (DC and Nyquist as two real entries), as magnitudes.
std::vector<double> magnitudes (const AlignedFloatVector& s, int n)
{
    std::vector<double> m;
    // There are n / 8 groups of eight floats, so n = 32 gives 4 groups and 16 re/im slots.
    // Splitting the first slot into two real values makes the result n / 2 + 1 entries long, 17 in
    // this case.
    for (int pair = 0; pair < n / 8; ++pair)
        for (int lane = 0; lane < 4; ++lane)
        {
            const double re = s[static_cast<size_t> (8 * pair + lane)];
            const double im = s[static_cast<size_t> (8 * pair + 4 + lane)];
            if (pair == 0 && lane == 0)
            {
                // DC comes out at index 0 and Nyquist at index 1, so a caller can skip DC alone by
                // starting at begin() + 1. The order of the other entries is simply storage order.
                m.push_back (std::abs (re));
                m.push_back (std::abs (im));
            }
            else
                m.push_back (std::hypot (re, im));
        }
    return m;
}

const std::vector<int> kSizes { 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768, 65536 };
} // namespace

TEST (RealFft, PrepareAcceptsOnlyPowersOfTwoFrom32)
{
    RealFft fft;
    // The list mixes negative, zero, too small and non-power-of-two sizes. 1 << 27 is a power of
    // two and is still refused, so there is an upper limit as well.
    for (int bad : { -64, 0, 1, 16, 31, 48, 100, 3000, (1 << 26) + 1, 1 << 27 })
    {
        EXPECT_FALSE (fft.prepare (bad)) << bad;
        EXPECT_EQ (fft.getSize(), 0);
    }
    EXPECT_TRUE (fft.prepare (32));
    EXPECT_EQ (fft.getSize(), 32);
    // This follows a successful prepare on purpose: the old size must not survive the failure, or
    // later calls would go on working with 32.
    EXPECT_FALSE (fft.prepare (33));
    EXPECT_EQ (fft.getSize(), 0) << "a failed prepare leaves the object unprepared";

    // Unprepared operations do nothing.
    float data[64] {}, out[64];
    // The input is zero, so a transform that did run would overwrite the 7 with 0.
    std::fill (std::begin (out), std::end (out), 7.0f);
    fft.forward (data, out);
    fft.inverse (data, out);
    fft.convolveAccumulate (data, data, out);
    EXPECT_EQ (out[0], 7.0f);
}

TEST (RealFft, RoundTripAtEverySize)
{
    for (int n : kSizes)
    {
        RealFft fft;
        ASSERT_TRUE (fft.prepare (n));
        const auto x = uniformNoise (n, static_cast<unsigned> (n));
        AlignedFloatVector spectrum, back;
        spectrum.assign (static_cast<size_t> (n), 0.0f);
        back.assign (static_cast<size_t> (n), 0.0f);
        // Together with the constant-signal check below, which finds DC equal to the plain sum of
        // the samples, this fixes the scaling: forward is unscaled and inverse carries the factor
        // 1 / n.
        fft.forward (x.data(), spectrum.data());
        fft.inverse (spectrum.data(), back.data());
        double maxErr = 0.0;
        for (int i = 0; i < n; ++i)
            maxErr = std::max (maxErr, (double) std::abs (back[static_cast<size_t> (i)] - x[static_cast<size_t> (i)]));
        EXPECT_LT (maxErr, 1e-5) << "size " << n;
    }
}

TEST (RealFft, KnownTransforms)
{
    for (int n : kSizes)
    {
        RealFft fft;
        ASSERT_TRUE (fft.prepare (n));
        AlignedFloatVector spectrum;
        spectrum.assign (static_cast<size_t> (n), 0.0f);
        std::vector<float> x (static_cast<size_t> (n), 0.0f);

        // A unit impulse at 0 has every bin equal to 1.
        x[0] = 1.0f;
        fft.forward (x.data(), spectrum.data());
        for (int pair = 0; pair < n / 8; ++pair)
            for (int lane = 0; lane < 4; ++lane)
            {
                const float re = spectrum[static_cast<size_t> (8 * pair + lane)];
                const float im = spectrum[static_cast<size_t> (8 * pair + 4 + lane)];
                ASSERT_NEAR (re, 1.0f, 1e-6f) << n;
                // Index 4 is the exception to the zero imaginary parts, because that slot holds
                // the real Nyquist value, which is 1 for an impulse.
                ASSERT_NEAR (im, (pair == 0 && lane == 0) ? 1.0f : 0.0f, 1e-6f) << n;
            }

        // A constant puts everything into DC.
        std::fill (x.begin(), x.end(), 0.5f);
        fft.forward (x.data(), spectrum.data());
        // DC is the sum of the samples: for n = 32, 32 * 0.5 = 16. The tolerances grow with n
        // because the sums do.
        EXPECT_NEAR (spectrum[0], 0.5 * n, 1e-3 * n);
        auto mags = magnitudes (spectrum, n);
        EXPECT_NEAR (*std::max_element (mags.begin() + 1, mags.end()), 0.0, 1e-4 * n);

        // A cosine on bin b: exactly one complex bin of magnitude N/2, the rest zero.
        for (int b : { 1, 3, n / 8, n / 4, 3 * n / 8, n / 2 - 1 })
        {
            for (int i = 0; i < n; ++i)
                x[static_cast<size_t> (i)] = (float) std::cos (2.0 * M_PI * b * i / n);
            fft.forward (x.data(), spectrum.data());
            mags = magnitudes (spectrum, n);
            // Sorting downwards puts the peak first and the largest leakage second, so the check
            // does not depend on where the transform stores bin b.
            std::sort (mags.begin(), mags.end(), std::greater<>());
            EXPECT_NEAR (mags[0], 0.5 * n, 1e-4 * n) << n << " bin " << b;
            EXPECT_LT (mags[1], 1e-4 * n) << n << " bin " << b;
        }

        // Alternating signs are the Nyquist bin alone.
        for (int i = 0; i < n; ++i)
            x[static_cast<size_t> (i)] = (i % 2 == 0) ? 1.0f : -1.0f;
        fft.forward (x.data(), spectrum.data());
        // The samples times the alternating Nyquist sequence are all +1, so they add up to n at
        // index 4, while their plain sum at index 0 cancels.
        EXPECT_NEAR (spectrum[4], (double) n, 1e-4 * n);
        EXPECT_NEAR (spectrum[0], 0.0, 1e-4 * n);
    }
}

TEST (RealFft, ProductOfSpectraIsCircularConvolution)
{
    // The sizes stop at 4096 because the reference below takes n * n steps, already about 16.8
    // million there.
    for (int n : { 32, 64, 128, 256, 512, 1024, 2048, 4096 })
    {
        RealFft fft;
        ASSERT_TRUE (fft.prepare (n));
        const auto a = uniformNoise (n, 1u + (unsigned) n);
        const auto b = uniformNoise (n, 2u + (unsigned) n);
        const auto c = uniformNoise (n, 3u + (unsigned) n);
        AlignedFloatVector sa, sb, sc, acc, out;
        // acc has to start at zero, since convolveAccumulate adds to what it finds.
        for (auto* v : { &sa, &sb, &sc, &acc, &out })
            v->assign (static_cast<size_t> (n), 0.0f);
        fft.forward (a.data(), sa.data());
        fft.forward (b.data(), sb.data());
        fft.forward (c.data(), sc.data());
        fft.convolveAccumulate (sa.data(), sb.data(), acc.data());
        // Adding the second product to the same accumulator gives the spectrum of a * (b + c), so
        // one inverse serves both convolutions. The reference sums b and c for the same reason.
        fft.convolveAccumulate (sa.data(), sc.data(), acc.data());
        fft.inverse (acc.data(), out.data());

        double maxErr = 0.0, maxRef = 0.0;
        for (int i = 0; i < n; ++i)
        {
            double ref = 0.0;
            for (int k = 0; k < n; ++k)
            {
                // Adding n keeps the left side of % from going negative, as C++ would then give a
                // negative remainder. With n = 32, i = 0 and k = 1, the index is 31: the
                // convolution wraps round.
                const auto idx = static_cast<size_t> ((i - k + n) % n);
                ref += (double) a[static_cast<size_t> (k)] * ((double) b[idx] + (double) c[idx]);
            }
            maxRef = std::max (maxRef, std::abs (ref));
            maxErr = std::max (maxErr, std::abs (ref - out[static_cast<size_t> (i)]));
        }
        // The error is taken relative to the largest reference value, because convolution outputs
        // grow with n and an absolute limit would not suit every size.
        EXPECT_LT (maxErr / maxRef, 1e-6) << "size " << n;
    }
}

TEST (RealFft, VectorAndScalarPathsAreBitIdentical)
{
    for (int n : { 32, 64, 256, 1024, 4096, 8192 })
    {
        // The checks after this ASSERT are EXPECTs, so a mismatch does not leave the loop before
        // destroyFftSetup.
        FftSetup* st = createFftSetup (n, 0);
        ASSERT_NE (st, nullptr);
        const auto x = uniformNoise (n, 11u * (unsigned) n);
        const auto y = uniformNoise (n, 13u * (unsigned) n);
        AlignedFloatVector in, in2, v1, s1, v2, s2, work, accV, accS;
        for (auto* v : { &in, &in2, &v1, &s1, &v2, &s2, &work })
            v->assign (static_cast<size_t> (n), 0.0f);
        std::copy (x.begin(), x.end(), in.data());
        std::copy (y.begin(), y.end(), in2.data());

        // The last argument picks the direction: 0 for forward here, 1 for the inverse below. The
        // calls can share one work buffer because nothing reads it between them.
        fftTransform (st, in.data(), v1.data(), work.data(), 0);
        fftTransformScalar (st, in.data(), s1.data(), work.data(), 0);
        fftTransform (st, in2.data(), v2.data(), work.data(), 0);
        fftTransformScalar (st, in2.data(), s2.data(), work.data(), 0);
        // A non-zero start shows that the products are added to the accumulator rather than
        // written over it.
        accV.assign (static_cast<size_t> (n), 0.25f);
        accS.assign (static_cast<size_t> (n), 0.25f);
        fftMultiplyAccumulate (st, v1.data(), v2.data(), accV.data(), 0.5f);
        fftMultiplyAccumulateScalar (st, s1.data(), s2.data(), accS.data(), 0.5f);
        // This overwrites the second forward spectra. They are not compared directly, but any
        // difference in them would have to pass through accV and accS, which are.
        fftTransform (st, accV.data(), v2.data(), work.data(), 1);
        fftTransformScalar (st, accS.data(), s2.data(), work.data(), 1);

        // memcmp is stricter than comparing floats, as it also tells -0.0 from +0.0.
        EXPECT_EQ (0, std::memcmp (v1.data(), s1.data(), sizeof (float) * (size_t) n)) << n;
        EXPECT_EQ (0, std::memcmp (accV.data(), accS.data(), sizeof (float) * (size_t) n)) << n;
        EXPECT_EQ (0, std::memcmp (v2.data(), s2.data(), sizeof (float) * (size_t) n)) << n;
        destroyFftSetup (st);
    }
}

TEST (RealFft, SumOfProductsEqualsAccumulatingFromZero)
{
    // Three spectra against three, in two runs (the second one stepping backwards), summed over
    // a range of pairs that starts at the real bins and one that starts inside the spectrum.
    for (int n : { 32, 256, 4096 })
    {
        FftSetup* st = createFftSetup (n, 0);
        ASSERT_NE (st, nullptr);
        AlignedFloatVector a, b, in, work, expected, vectorSum, scalarSum;
        // The three spectra lie end to end, n floats apart, so that a run can step from one to the
        // next by a fixed stride.
        a.assign (3 * (size_t) n, 0.0f);
        b.assign (3 * (size_t) n, 0.0f);
        in.assign ((size_t) n, 0.0f);
        work.assign ((size_t) n, 0.0f);
        for (int k = 0; k < 3; ++k)
        {
            const auto x = uniformNoise (n, 17u * (unsigned) (n + k));
            std::copy (x.begin(), x.end(), in.data());
            fftTransform (st, in.data(), a.data() + k * n, work.data(), 0);
            const auto y = uniformNoise (n, 19u * (unsigned) (n + k));
            std::copy (y.begin(), y.end(), in.data());
            fftTransform (st, in.data(), b.data() + k * n, work.data(), 0);
        }
        expected.assign ((size_t) n, 0.0f);
        // The order copies that of the runs below: spectrum 0 first, then 2, then 1. Float
        // addition depends on order, so 0, 1, 2 could differ in the last bits and fail the memcmp.
        for (int k : { 0, 2, 1 })
            fftMultiplyAccumulate (st, a.data() + k * n, b.data() + k * n, expected.data(), 1.0f);

        // A run is two start pointers, the two strides in floats and the number of products. The
        // second starts at spectrum 2 and steps by -n, so it visits 2 and then 1.
        const ProductRun runs[2] = { { a.data(), b.data(), 0, 0, 1 }, { a.data() + 2 * n, b.data() + 2 * n, -n, -n, 2 } };
        for (int firstPair : { 0, 3 })
        {
            // Filling with -1 shows two things at once: inside the range the sum replaces the old
            // contents instead of adding to them, and outside it nothing is touched.
            vectorSum.assign ((size_t) n, -1.0f);
            scalarSum.assign ((size_t) n, -1.0f);
            fftSumProducts (st, runs, 2, vectorSum.data(), firstPair, n / 8, false);
            fftSumProductsScalar (st, runs, 2, scalarSum.data(), firstPair, n / 8, false);
            // The range runs from firstPair up to n / 8. With n = 32 and firstPair = 3 that is one
            // group, floats 24 to 31, so 32 bytes are compared.
            const size_t from = 8 * (size_t) firstPair, bytes = sizeof (float) * ((size_t) n - from);
            EXPECT_EQ (0, std::memcmp (vectorSum.data() + from, expected.data() + from, bytes)) << n;
            EXPECT_EQ (0, std::memcmp (scalarSum.data() + from, expected.data() + from, bytes)) << n;
            // For firstPair = 3 this looks at float 23, the last one before the range, which must
            // still be -1. For firstPair = 0 there is nothing before it, so index 0 is compared
            // with the expected sum instead.
            EXPECT_EQ (vectorSum[from - (from > 0 ? 1 : 0)], from > 0 ? -1.0f : expected[0]) << "nothing before the range is written";
        }
        destroyFftSetup (st);
    }
}

TEST (RealFft, SecondHalfOfTheInverseIsTheSameAsInTheWholeOne)
{
    for (int n : { 32, 64, 256, 2048, 8192 })
    {
        RealFft fft;
        ASSERT_TRUE (fft.prepare (n));
        const auto x = uniformNoise (n, 23u * (unsigned) n);
        AlignedFloatVector spectrum, whole, half;
        spectrum.assign ((size_t) n, 0.0f);
        whole.assign ((size_t) n, 0.0f);
        half.assign ((size_t) n / 2, 0.0f);
        fft.forward (x.data(), spectrum.data());
        fft.inverse (spectrum.data(), whole.data());
        // Both inverses read the same spectrum, so the comparison relies on the first leaving its
        // input unchanged.
        fft.inverseSecondHalf (spectrum.data(), half.data());
        // half has room for n / 2 floats, and its index 0 corresponds to sample n / 2 of the
        // whole. For n = 32 that is samples 16 to 31, 64 bytes.
        EXPECT_EQ (0, std::memcmp (half.data(), whole.data() + n / 2, sizeof (float) * (size_t) n / 2)) << n;
    }
}
