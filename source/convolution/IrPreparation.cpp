// Between the IR as cut and faded by the chain and the IR the convolver partitions:
// resampling to the slot's rate and loudness normalisation (IrSlot::setImpulseResponse).
// Message thread only.

#include "dsp/ComplexFft.h"
#include "convolution/IrSlot.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr int kSincTaps = 64;
constexpr int kSincHalf = kSincTaps / 2;
constexpr double kKaiserBeta = 8.0;
constexpr int kKernelPhases = 4096;  // kernel rows per input sample of fraction
constexpr long long kMaxResampledLength = 16777216; // 2^24
constexpr int kMaxLoudnessFft = 2097152;            // 2^21

// The Kaiser window (beta 8) over |x| <= 32 taps, sampled every 1 / kKernelPhases of a tap.
// Its Bessel I0 is summed as a fixed-length power series in (beta / 2)^2 (1 - u^2), which
// converges to double precision within 28 terms for arguments up to beta.
std::vector<double> kaiserWindowTable()
{
    constexpr int terms = 28;
    double coefficients[terms];
    coefficients[0] = 1.0;
    for (int k = 1; k < terms; ++k)
        coefficients[k] = coefficients[k - 1] / ((double) k * (double) k);
    auto besselI0Series = [&] (double y) {
        double sum = coefficients[terms - 1];
        for (int k = terms - 2; k >= 0; --k)
            sum = sum * y + coefficients[k];
        return sum;
    };

    const double quarterBetaSquared = kKaiserBeta * kKaiserBeta / 4.0;
    const double i0Beta = besselI0Series (quarterBetaSquared);
    const int points = kSincHalf * kKernelPhases;
    std::vector<double> window ((size_t) points + 1);
    for (int g = 0; g <= points; ++g)
    {
        const double u = (double) g / (double) points;
        window[(size_t) g] = besselI0Series (quarterBetaSquared * (1.0 - u * u)) / i0Beta;
    }
    window[(size_t) points] = 0.0;  // the window closes at the last tap's distance
    return window;
}

// The 64 windowed-sinc weights for every fraction f = i / kKernelPhases, i = 0 .. kKernelPhases,
// row after row. Tap k of a row sits at distance f + 31 - k from the output's input position.
// Outputs between two rows interpolate them linearly, which stays within about -125 dB of
// the kernel computed for the exact fraction.
std::vector<double> sincKernelTable (double cutoff)
{
    const auto window = kaiserWindowTable();
    std::vector<double> table ((size_t) (kKernelPhases + 1) * kSincTaps);
    const double step = 2.0 * kPi * cutoff;
    const double cosStep = std::cos (step), sinStep = std::sin (step);
    for (int i = 0; i <= kKernelPhases; ++i)
    {
        double* row = table.data() + (size_t) i * kSincTaps;
        const double f = (double) i / (double) kKernelPhases;
        // sin (2 pi cutoff x) for x = f + 31 - k, rotated one tap at a time.
        double s = std::sin (step * (f + (double) (kSincHalf - 1)));
        double c = std::cos (step * (f + (double) (kSincHalf - 1)));
        for (int k = 0; k < kSincTaps; ++k)
        {
            const double x = f + (double) (kSincHalf - 1 - k);
            const int g = std::abs (i + (kSincHalf - 1 - k) * kKernelPhases);
            const double w = g < (int) window.size() ? window[(size_t) g] : 0.0;
            row[k] = (std::abs (x) < 1e-12 ? 2.0 * cutoff : s / (kPi * x)) * w;
            const double nextS = s * cosStep - c * sinStep;
            c = c * cosStep + s * sinStep;
            s = nextS;
        }
    }
    return table;
}

// Windowed-sinc (Kaiser, beta 8, 64 taps) rate change of one channel. Each output's kernel
// is divided by its own sum, so a constant stays constant across the change.
std::vector<float> resampleChannel (const float* input, int length, double ratio, long long outputs,
                                    const std::vector<double>& kernels)
{
    std::vector<float> output ((size_t) outputs);

    for (long long i = 0; i < outputs; ++i)
    {
        const double t = ((double) i + 0.5) / ratio - 0.5;
        const double b = std::floor (t);
        const double position = (t - b) * (double) kKernelPhases;
        const int row = std::min ((int) position, kKernelPhases - 1);
        const double blend = position - (double) row;
        const double* lower = kernels.data() + (size_t) row * kSincTaps;
        const double* upper = lower + kSincTaps;

        // Four partial sums each, so the additions do not wait on one another.
        const auto first = (long long) b - (kSincHalf - 1);
        double sums[4] {}, accs[4] {};
        if (first >= 0 && first + kSincTaps <= length)
        {
            const float* x = input + first;
            for (int k = 0; k < kSincTaps; k += 4)
                for (int j = 0; j < 4; ++j)
                {
                    const double w = lower[k + j] + (upper[k + j] - lower[k + j]) * blend;
                    sums[j] += w;
                    accs[j] += (double) x[k + j] * w;
                }
        }
        else
        {
            for (int k = 0; k < kSincTaps; ++k)
            {
                const double w = lower[k] + (upper[k] - lower[k]) * blend;
                sums[k & 3] += w;
                const auto n = first + k;
                if (n >= 0 && n < length)
                    accs[k & 3] += (double) input[n] * w;
            }
        }
        const double sum = (sums[0] + sums[1]) + (sums[2] + sums[3]);
        const double acc = (accs[0] + accs[1]) + (accs[2] + accs[3]);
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

        const auto kernels = sincKernelTable (0.5 * 0.95 * std::min (1.0, ratio));
        for (int c = 0; c < count; ++c)
            prepared[(size_t) c] = resampleChannel (channels[c], length, ratio, std::max (1LL, outputs), kernels);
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
    pendingIr.number = newestIr.load (std::memory_order_relaxed) + 1;
    newestIr.store (pendingIr.number, std::memory_order_release);
    loudnessGain = gain;
    loudnessDb = std::isfinite (gain) ? 20.0f * std::log10 (std::max (gain, 1e-20f)) : gain;
    pendingIr.ready = true;

    commitPendingIr();
}
