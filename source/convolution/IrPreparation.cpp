// Between the IR as cut and faded by the chain and the IR the convolver partitions:
// resampling to the slot's rate and loudness normalisation (IrSlot::setImpulseResponse).
// Message thread only.

#include "dsp/ComplexFft.h"
#include "convolution/IrSlot.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr int kSincTaps = 64;
constexpr int kSincHalf = kSincTaps / 2;
constexpr double kKaiserBeta = 8.0;
constexpr long long kMaxResampledLength = 16777216; // 2^24
constexpr int kMaxLoudnessFft = 2097152;            // 2^21

// Zeroth-order modified Bessel function of the first kind by its power series.
double besselI0 (double x)
{
    const double quarterSquare = x * x / 4.0;
    double sum = 1.0, term = 1.0;
    for (int k = 1; k <= 63; ++k)
    {
        term *= quarterSquare / ((double) k * (double) k);
        sum += term;
        if (term < 1e-17 * sum)
            break;
    }
    return sum;
}

// The 64 windowed-sinc weights for an output whose input position has fraction f,
// followed by their sum. Tap k sits at distance f + 31 - k from that position.
struct SincKernel
{
    double weights[kSincTaps + 1];
};

void computeKernel (double f, double cutoff, double i0Beta, SincKernel& kernel)
{
    double sum = 0.0;
    for (int k = 0; k < kSincTaps; ++k)
    {
        const double x = f + (double) (kSincHalf - 1 - k);
        const double s = std::abs (x) < 1e-12 ? 2.0 * cutoff : std::sin (2.0 * kPi * cutoff * x) / (kPi * x);
        const double u = x / (double) kSincHalf;
        const double w = std::abs (u) < 1.0 ? besselI0 (kKaiserBeta * std::sqrt (1.0 - u * u)) / i0Beta : 0.0;
        kernel.weights[k] = s * w;
        sum += kernel.weights[k];
    }
    kernel.weights[kSincTaps] = sum;
}

// Kernels keyed by the fraction's bit pattern. With a rate ratio of small integers the
// fractions repeat, so most outputs reuse a kernel; a ratio whose fractions never repeat
// switches the cache off after 4096 misses without a hit. It never changes a result.
class SincKernelCache
{
public:
    explicit SincKernelCache (long long outputs)
        : capacity ((int) std::min<long long> (outputs, 16131))
    {
        size_t tableSize = 1;
        while (tableSize < (size_t) capacity * 2)
            tableSize <<= 1;
        keys.assign (tableSize, kEmpty);
        slots.assign (tableSize, -1);
        entries.reserve ((size_t) capacity * (kSincTaps + 1));
    }

    // The kernel for fraction f: from the cache, or computed into scratch.
    const double* lookup (double f, double cutoff, double i0Beta, SincKernel& scratch)
    {
        if (! enabled)
        {
            computeKernel (f, cutoff, i0Beta, scratch);
            return scratch.weights;
        }

        std::uint64_t key;
        std::memcpy (&key, &f, sizeof key);
        const auto mask = keys.size() - 1;
        auto slot = (size_t) (std::uint32_t) mix (key) & mask;
        while (keys[slot] != kEmpty)
        {
            if (keys[slot] == key)
            {
                ++hits;
                return entries.data() + (size_t) slots[slot] * (kSincTaps + 1);
            }
            slot = (slot + 1) & mask;
        }

        computeKernel (f, cutoff, i0Beta, scratch);
        ++misses;
        if (hits == 0 && misses >= 4096)
        {
            enabled = false;
            return scratch.weights;
        }

        const int stored = (int) (entries.size() / (kSincTaps + 1));
        if (stored < capacity)
        {
            keys[slot] = key;
            slots[slot] = stored;
            entries.insert (entries.end(), scratch.weights, scratch.weights + kSincTaps + 1);
        }
        return scratch.weights;
    }

private:
    static constexpr std::uint64_t kEmpty = ~std::uint64_t { 0 };

    static std::uint64_t mix (std::uint64_t z)
    {
        z += 0x9e3779b97f4a7c15ULL;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }

    std::vector<std::uint64_t> keys;
    std::vector<int> slots;
    std::vector<double> entries;
    int capacity;
    int hits = 0;
    int misses = 0;
    bool enabled = true;
};

// Windowed-sinc (Kaiser, beta 8, 64 taps) rate change of one channel. Each output's kernel
// is divided by its own sum, so a constant stays constant across the change.
std::vector<float> resampleChannel (const float* input, int length, double ratio, long long outputs)
{
    const double i0Beta = besselI0 (kKaiserBeta);
    const double cutoff = 0.5 * 0.95 * std::min (1.0, ratio);

    std::vector<float> output ((size_t) outputs);
    SincKernelCache cache (outputs);
    SincKernel scratch;

    for (long long i = 0; i < outputs; ++i)
    {
        const double t = ((double) i + 0.5) / ratio - 0.5;
        const double b = std::floor (t);
        const double f = t - b;

        const double* weights;
        if (b < 0.0)
        {
            computeKernel (f, cutoff, i0Beta, scratch);
            weights = scratch.weights;
        }
        else
        {
            weights = cache.lookup (f, cutoff, i0Beta, scratch);
        }

        const auto first = (long long) b - (kSincHalf - 1);
        double acc = 0.0;
        for (int k = 0; k < kSincTaps; ++k)
        {
            const auto n = first + k;
            if (n >= 0 && n < length)
                acc += (double) input[n] * weights[k];
        }
        const double sum = weights[kSincTaps];
        output[(size_t) i] = sum == 0.0 ? 0.0f : (float) (acc / sum);
    }
    return output;
}

// Gain that brings the IR's 2 kHz-weighted mean power over its first second to 1, within
// +-30 dB; a silent IR keeps gain 1.
float loudnessGainFor (const std::vector<std::vector<float>>& channels, double rate)
{
    const auto length = (long long) channels[0].size();
    auto analysed = std::min (length, (long long) std::llround (rate));
    long long size = 256;
    while (size < std::min (2 * analysed, (long long) kMaxLoudnessFft))
        size *= 2;
    analysed = std::min (analysed, size);

    const auto half = (size_t) size / 2;
    std::vector<double> power (half + 1, 0.0);
    std::vector<std::complex<double>> bins ((size_t) size);
    for (const auto& channel : channels)
    {
        std::fill (bins.begin(), bins.end(), std::complex<double> {});
        for (long long i = 0; i < std::min (analysed, (long long) channel.size()); ++i)
            bins[(size_t) i] = (double) channel[(size_t) i];
        forwardComplexFft (bins, [] (double angle) { return std::complex<double> (std::cos (angle), std::sin (angle)); });
        for (size_t k = 1; k <= half; ++k)
            power[k] += std::norm (bins[k]);
    }

    double weighted = 0.0, weightSum = 0.0;
    for (size_t k = 1; k <= half; ++k)
    {
        const double f = (double) k * rate / (double) size;
        const double a = 1.0 / (1.0 + (f / 2000.0) * (f / 2000.0));
        weighted += a * power[k] / (double) channels.size();
        weightSum += a;
    }
    const double mean = weightSum > 0.0 ? weighted / weightSum : 0.0;

    if (mean < 1e-6)
        return 1.0f;
    const auto db = (float) (-10.0 * std::log10 (mean));
    if (db < -30.0f)
        return 0.031622775f;
    return std::pow (10.0f, std::min (db, 30.0f) / 20.0f);
}
} // namespace

void IrSlot::setImpulseResponse (const float* const* channels, int channelCount, int length, double irRate)
{
    if (length <= 0 || channels == nullptr)
        return;

    // At most two channels are kept; a call that names none still reads channel 0.
    const int count = std::min (2, std::max (1, channelCount));
    for (int c = 0; c < count; ++c)
        if (channels[c] == nullptr)
            return;

    const bool resample = std::isfinite (irRate) && irRate >= 8000.0
                          && std::abs (irRate - sampleRate) > std::max (sampleRate, irRate) * 1e-6;

    std::vector<std::vector<float>> prepared ((size_t) count);
    if (resample)
    {
        const double ratio = sampleRate / irRate;
        if (! (std::isfinite (ratio) && ratio > 0.0 && std::isfinite (sampleRate) && sampleRate > 0.0)
            || ! (ratio * (double) length < 2147483647.0))
            return;

        const auto outputs = std::llround (ratio * (double) length);
        if (outputs > kMaxResampledLength)
            return;

        for (int c = 0; c < count; ++c)
            prepared[(size_t) c] = resampleChannel (channels[c], length, ratio, std::max (1LL, outputs));
    }
    else
    {
        for (int c = 0; c < count; ++c)
            prepared[(size_t) c].assign (channels[c], channels[c] + length);
    }

    float gain = 1.0f;
    if (normalise)
    {
        gain = loudnessGainFor (prepared, sampleRate);
        for (auto& channel : prepared)
            for (auto& sample : channel)
                sample *= gain;
    }

    pendingIr.length = (int) prepared[0].size();
    pendingIr.channels = std::move (prepared);
    pendingIr.numChannels = count;
    loudnessGain = gain;
    loudnessDb = std::isfinite (gain) ? 20.0f * std::log10 (std::max (gain, 1e-20f)) : gain;
    pendingIr.ready = true;

    commitPendingIr();
}
