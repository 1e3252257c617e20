#pragma once

#include "dsp/AlignedFloatVector.h"

#include <cstddef>

/** Setup record of the transform engine: twiddle tables and radix plan for one size.

    The engine computes a real transform of N samples as four interleaved sequences
    (x[4k + j] in lane j of vector k), transformed side by side in 4-float vectors and
    then combined by one radix-4 step. Only real setups are ever created.
*/
struct FftSetup
{
    int size = 0;            ///< N, the number of real samples
    int complexVectors = 0;  ///< N / 8: pairs of 4-float vectors in a spectrum
    /** [0] length of the complex lane transform (N/8), [1] its pass count, [2..] the radix
        of each pass; [24] where the real-split twiddles start inside passTwiddles. */
    int factors[25] {};
    int kind = 0;            ///< 0 real, 1 complex (only 0 is created)
    float* table = nullptr;          ///< one 64-byte aligned block holding both twiddle tables
    float* finalTwiddles = nullptr;  ///< 3N/4 floats: twiddles of the final radix-4 combination
    float* passTwiddles = nullptr;   ///< lane transform's pass twiddles, then the real split's (each in 4 lanes)
};

/** Creates a setup for n points (kind 0 = real); null when n is not supported. */
FftSetup* createFftSetup (int n, int kind);
void destroyFftSetup (FftSetup* setup);

/** Unscaled transform; direction 0 forward, 1 backward. The spectrum is in the engine's
    own layout (not natural bin order). work must hold N floats; input and output must be
    different buffers. All pointers 16-byte aligned. */
void fftTransform (const FftSetup* setup, const float* input, float* output, float* work, int direction);

/** output (N/2 floats) = the second half of the backward transform, times scale: the values
    fftTransform gives there, each multiplied by scale. scratch and work (N floats each) are
    overwritten. All pointers 16-byte aligned. */
void fftInverseSecondHalf (const FftSetup* setup, const float* input, float* output, float* scratch, float* work, float scale);

/** accumulator += a x b x scale, bin by bin, all three in the engine's layout. */
void fftMultiplyAccumulate (const FftSetup* setup, const float* a, const float* b, float* accumulator, float scale);

/** A run of count spectrum products a_j x b_j, with a_j = a + j * aStep and b_j = b + j * bStep
    (steps in floats, either sign). */
struct ProductRun
{
    const float* a = nullptr;
    const float* b = nullptr;
    std::ptrdiff_t aStep = 0, bStep = 0;
    int count = 0;
};

/** sum = the products of the runs added bin by bin to zero (or, with onto, to sum), run after
    run and each in ascending j, over the spectrum's vector pairs [firstPair, endPair) (8 floats
    each). Every bin gets the sum that fftMultiplyAccumulate with scale 1, product after
    product, would build, but up to four products are added while the sums stay in registers. */
void fftSumProducts (const FftSetup* setup, const ProductRun* runs, int runCount, float* sum, int firstPair, int endPair, bool onto);

/** The same operations without SSE: every lane computed by plain float arithmetic in the
    same order, so the results are bit-identical to the vector path. */
void fftTransformScalar (const FftSetup* setup, const float* input, float* output, float* work, int direction);
void fftMultiplyAccumulateScalar (const FftSetup* setup, const float* a, const float* b, float* accumulator, float scale);
void fftSumProductsScalar (const FftSetup* setup, const ProductRun* runs, int runCount, float* sum, int firstPair, int endPair, bool onto);

/** Real-input FFT of a power-of-two size from 32 to 2^26.

    forward() gives N floats in the engine's spectrum layout, convolveAccumulate() multiplies
    two such spectra into a third, inverse() returns to N real samples scaled by 1/N. Not
    shared between threads: each user owns its own object (and so its own work buffers).
*/
class RealFft
{
public:
    RealFft() = default;
    ~RealFft() { release(); }
    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;

    /** Prepares for n points; false (and unprepared) unless n is a power of two in [32, 2^26]. */
    bool prepare (int n);

    /** spectrum = forward transform of input (size floats). spectrum must be 16-byte aligned. */
    void forward (const float* input, float* spectrum);

    /** output = inverse transform of spectrum, scaled by 1/N. The spectrum is only read. */
    void inverse (const float* spectrum, float* output);

    /** output = the second half of inverse()'s result (N/2 floats), as overlap-save keeps it.
        output must be 16-byte aligned. */
    void inverseSecondHalf (const float* spectrum, float* output);

    /** accumulator += a x b, bin by bin (complex product). */
    void convolveAccumulate (const float* a, const float* b, float* accumulator);

    /** See fftSumProducts; endPair at most pairCount(). */
    void sumProducts (const ProductRun* runs, int runCount, float* sum, int firstPair, int endPair, bool onto);

    /** Vector pairs (8 floats) in a spectrum. */
    int pairCount() const noexcept { return size / 8; }

    void release();

    int getSize() const noexcept { return size; }

private:
    FftSetup* setup = nullptr;
    AlignedFloatVector inBuffer, outBuffer, workBuffer;
    int size = 0;
};
