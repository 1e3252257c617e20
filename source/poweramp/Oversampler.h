#pragma once

#include "dsp/AlignedFloatVector.h"
#include "dsp/Simd.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillstrand::poweramp
{

/** Polyphase FIR interpolator and decimator with a Kaiser-windowed sinc prototype (beta 9,
    cutoff 0.45 / L cycles per oversampled sample). The interpolator keeps a doubled ring, the
    decimator a linear history that the caller's buffer carries in front of each block. The
    vector paths run across time (several phases, or several outputs, per instruction), so
    each output keeps the scalar sum's order.
*/
struct Oversampler
{
    struct Polyphase
    {
        std::int32_t factor = 0;        ///< L, 2..64
        std::int32_t tapsPerPhase = 0;  ///< T, 4..1024
        std::int32_t length = 0;        ///< N = L x T
        std::int32_t channels = 0;      ///< 1..16
        std::int32_t paddedTaps = 0;    ///< T rounded up to a multiple of 4
        std::int32_t paddedLength = 0;  ///< N rounded up to a multiple of 4
        std::int32_t phaseStride = 0;   ///< L rounded up to a multiple of 8
        std::vector<float> prototype;   ///< paddedLength entries, zero from N on
        std::vector<float> reversedPrototype; ///< prototype back to front, for oldest-first windows
        std::vector<float> phases;      ///< L rows of paddedTaps
        std::vector<float> phasesByTap; ///< the same coefficients tap-major: paddedTaps rows of phaseStride
        std::vector<float> upHistory;   ///< channels x 2 x paddedTaps: the newest inputs oldest first, then room for a run
        AlignedFloatVector upSpread;    ///< scratch: a run's input samples, repeated over eight floats each or newest first
        std::vector<float> downHistory; ///< channels x paddedLength: the newest samples, oldest first
    };

    /** Placeholder record of the half-band cascade; the amp always prepares the polyphase mode. */
    struct CascadeStage
    {
        std::vector<float> history;
        std::int32_t channels = 0;
    };

    std::int32_t mode = 0; ///< 0 polyphase, 1 half-band cascade
    Polyphase polyphase;
    std::vector<CascadeStage> cascade;
    SimdLevel simd = widestSimdLevel(); ///< the filters' vector path (all give the same bits)

    /** Designs the prototype and sizes the histories. Returns false, changing nothing, for a
        factor outside 2..64 or taps per phase outside 4..1024. Allocates.
    */
    bool setup (int mode, int factor, int channels, int tapsPerPhase, double rate);

    /** Writes factor x numSamples samples per channel into outputs. */
    void upsample (const float* const* inputs, int numChannels, int numSamples, float* const* outputs) noexcept;

    /** Decimates factor x numSamples samples per channel to numSamples outputs (no gain).
        Each blocks[c] must have paddedLength writable floats in front of it for the history.
    */
    void decimate (float* const* blocks, int numChannels, int numSamples, float* const* outputs) noexcept;

    void clearHistories() noexcept;
    void clearChannel (int channel) noexcept;

    /** Sum of samples[k] x coefficients[k] in four interleaved partial sums (lane j takes the
        k = j mod 4), added as (s2 + s3) + (s0 + s1). count is a multiple of 4. Every filter
        path keeps exactly these sums per output.
    */
    static float dotProduct (const float* samples, const float* coefficients, int count) noexcept
    {
        float s[4] { 0.0f, 0.0f, 0.0f, 0.0f };
        for (int k = 0; k < count; k += 4)
            for (int lane = 0; lane < 4; ++lane)
                s[lane] += samples[k + lane] * coefficients[k + lane];
        return (s[2] + s[3]) + (s[0] + s[1]);
    }

private:
    void loadHistory (float* const* blocks, int numChannels) noexcept;
    void storeHistory (float* const* blocks, int numChannels, int numSamples) noexcept;
};

} // namespace quillstrand::poweramp
