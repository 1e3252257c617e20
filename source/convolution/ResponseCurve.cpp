/*
 * Turns impulse responses into display data and compares the polarity of two of them. One function
 * mixes the channels to mono and applies the slot's filters and signed gain in the time domain;
 * another takes one response through a zero-padded FFT to a smoothed dB curve on a logarithmic
 * frequency axis; the third correlates two mono mixes over small time shifts. Unusable input gives
 * an empty vector or nullopt, so callers must handle both. No state is kept here between calls:
 * each filter run builds its own instance.
 */
#include "convolution/ResponseCurve.h"

#include "dsp/ComplexFft.h"
#include "convolution/SlotFilter.h"
#include "dsp/FastSine.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace
{
// A fresh single-channel filter instance at fs, designed for one kind and slope.
void runDisplayFilter (std::vector<float>& y, bool highPass, int slope, float cutoffHz, double fs)
{
    SlotFilter::Instance instance;
    instance.isHighPass = highPass;
    // The slope is an index from 0 to 3; values outside are pulled to the nearest end.
    instance.slope = std::clamp (slope, 0, 3);
    for (auto& stage : instance.stages)
    {
        stage.sampleRate = fs;
        stage.numChannels = 1;
        stage.clearStates();
    }
    instance.onePole.sampleRate = fs;
    instance.onePole.numChannels = 1;
    instance.onePole.clearStates();

    // The slot filters play a non-finite cutoff as their default; the drawing follows suit.
    const double cutoff = std::isfinite (cutoffHz) ? (double) cutoffHz
                                                   : (highPass ? SlotFilter::defaultHighPassHz : SlotFilter::defaultLowPassHz);
    // The design depends on the rate and slope set above and must precede the cascade, which
    // filters y in place as channel 0.
    SlotFilter::design (instance, cutoff);
    SlotFilter::runCascade (instance, 0, y.data(), (int) y.size());
}

// Mono average in double precision over the longest channel.
std::vector<double> monoAverage (const std::vector<std::vector<float>>& channels)
{
    size_t length = 0;
    for (const auto& c : channels)
        length = std::max (length, c.size());

    std::vector<double> mono (length, 0.0);
    if (channels.empty())
        return mono;

    for (const auto& c : channels)
        for (size_t i = 0; i < c.size(); ++i)
            mono[i] += (double) c[i];

    // Divides by the number of all channels, even where the shorter ones have ended: with lengths
    // 4 and 2, the last two samples are halved.
    const double scale = 1.0 / (double) channels.size();
    for (auto& v : mono)
        v *= scale;
    return mono;
}

// The onset: 8 samples before the start of the run of samples within 40 dB of the peak
// that leads up to the peak.
long onsetOf (const std::vector<double>& x)
{
    size_t p = 0;
    double peak = 0.0;
    // The strict comparison keeps the first of equal peaks and passes over NaN samples.
    for (size_t i = 0; i < x.size(); ++i)
        if (std::abs (x[i]) > peak)
        {
            peak = std::abs (x[i]);
            p = i;
        }

    if (peak == 0.0)
        return 0;

    auto s = p;
    // With a peak of 1.0 at index 100 and samples of at least 0.01 back to index 90, the walk
    // stops at 90 and the result is 82. An earlier, separate burst is not reached.
    while (s > 0 && std::abs (x[s - 1]) >= 0.01 * peak)
        --s;
    return s < 8 ? 0 : (long) s - 8;
}
} // namespace

std::vector<float> renderIrForDisplay (const std::vector<std::vector<float>>& channels,
                                       const SlotSettings& settings, float gain, double sampleRate)
{
    size_t length = 0;
    for (const auto& c : channels)
        length = std::max (length, c.size());
    if (channels.empty() || length == 0)
        return {};

    std::vector<float> y (length, 0.0f);
    for (const auto& c : channels)
        for (size_t i = 0; i < c.size(); ++i)
            y[i] += c[i];

    const float scale = 1.0f / (float) channels.size();
    for (auto& v : y)
        v *= scale;

    // Without a usable rate the filters cannot be designed; the curve then shows them off.
    if (std::isfinite (sampleRate) && sampleRate > 0.0)
    {
        // Both filters work in place on the mono mix, so the low-pass receives the high-pass
        // output.
        if (settings.hpfOn)
            runDisplayFilter (y, true, settings.hpfSlope, settings.hpfFreq, sampleRate);
        if (settings.lpfOn)
            runDisplayFilter (y, false, settings.lpfSlope, settings.lpfFreq, sampleRate);
    }

    const float g = settings.phase ? -gain : gain;
    for (auto& v : y)
        v *= g;
    return y;
}

// Each point is the mean power of the FFT bins in a band around its frequency, in dB. Frequencies
// are spaced evenly in octaves from minHz to maxHz or half the sample rate, whichever is lower.
std::vector<double> computeIrResponse (const float* ir, size_t length, double sampleRate, ResponseSpec spec)
{
    if (ir == nullptr || length < 8 || ! (std::isfinite (sampleRate) && sampleRate > 0.0))
        return {};

    const double top = std::min (spec.maxHz, sampleRate / 2.0);
    // The negated comparisons also turn away NaN limits.
    if (! (spec.minHz > 0.0) || ! (spec.minHz < spec.maxHz) || ! (spec.minHz < top))
        return {};

    // Beyond 2^30 points a transform is no longer a display aid.
    constexpr size_t kLargestFft = (size_t) 1 << 30;
    // This bound also keeps the doubling below from overflowing.
    if (length > kLargestFft || spec.minFftSize > kLargestFft)
        return {};
    size_t n = 1;
    while (n < length || n < spec.minFftSize)
        n <<= 1;

    std::vector<std::complex<double>> spectrum (n);
    // A single NaN or infinity would spread through the transform into every bin, so it counts as
    // silence.
    for (size_t i = 0; i < length; ++i)
        spectrum[i] = std::isfinite (ir[i]) ? (double) ir[i] : 0.0;
    forwardComplexFft (spectrum, [] (double angle) { return std::complex<double> (fastCos (angle), fastSin (angle)); });

    const size_t bins = n / 2;
    if (bins < 2)
        return {};

    std::vector<double> power (bins);
    for (size_t k = 0; k < bins; ++k)
    {
        const double magnitude = std::hypot (spectrum[k].real(), spectrum[k].imag());
        power[k] = magnitude * magnitude;
    }

    double bands = spec.bandsPerOctave;
    if (! std::isfinite (bands) || bands <= 0.0)
        bands = 12.0;
    bands = std::min (96.0, bands);
    // Half the band's width as a ratio: 12 bands per octave give 2^(1/24), about 1.029, so f / h
    // to f * h spans a twelfth of an octave. Below one band per octave the width stays at one
    // octave.
    const double h = bands < 1.0 ? std::sqrt (2.0) : std::pow (2.0, 1.0 / (2.0 * bands));

    // Two points at least, or the division by points - 1 would fail.
    const int points = std::max (2, spec.numPoints);
    const double binWidth = sampleRate / (double) n;
    const auto lastBin = (long) bins - 1;

    std::vector<double> result ((size_t) points);
    for (int i = 0; i < points; ++i)
    {
        const double f = spec.minHz * std::pow (top / spec.minHz, (double) i / (double) (points - 1));

        // Bin 0 is left out, so DC never enters the curve. At 48 kHz with n = 8192 and 12 bands,
        // 20 Hz covers bins 3 to 4.
        auto lo = std::max (1L, (long) std::floor (f / h / binWidth));
        const auto a = std::min (lo, lastBin);
        auto hi = (long) std::ceil (f * h / binWidth);
        if (hi < a)
            hi = lo;
        // Keeps one bin or more in the band, so the mean below never divides by zero.
        hi = std::max (std::min (hi, lastBin), a);

        double sum = 0.0;
        for (auto k = a; k <= hi; ++k)
            sum += power[(size_t) k];

        // The added 1e-20 puts silence at -200 dB instead of minus infinity.
        result[(size_t) i] = std::isfinite (sum) ? 10.0 * std::log10 (sum / (double) (hi - a + 1) + 1e-20) : -200.0;
    }

    if (spec.normalise)
    {
        const double largest = *std::max_element (result.begin(), result.end());
        // A curve lying wholly at the silence floor stays there rather than being lifted to 0 dB.
        if (std::isfinite (largest) && largest > -199.0)
            for (auto& v : result)
                v -= largest;
    }
    return result;
}

// Finds the shift of up to 5 ms either way at which the two mixes match best, and reads the
// polarity from the sign of their correlation there. Gives nullopt when they are too short,
// silent, too far apart in onset or too unlike.
std::optional<bool> measurePolarityInversion (const std::vector<std::vector<float>>& slotA,
                                              const std::vector<std::vector<float>>& slotB,
                                              double sampleRate)
{
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return std::nullopt;

    const auto a = monoAverage (slotA);
    const auto b = monoAverage (slotB);
    if (a.size() < 64 || b.size() < 64)
        return std::nullopt;

    const long onsetA = onsetOf (a);
    const long onsetB = onsetOf (b);
    const long range = std::max (1L, std::lround (0.005 * sampleRate));
    if (std::abs (onsetB - onsetA) > range)
        return std::nullopt;

    const long o = std::min (onsetA, onsetB);
    const long v = o < range ? 0 : o - range;
    // Reserves room for the largest positive shift. Onsets 1000 and 1010 at 48 kHz give range 240
    // and v 760; with 10000 samples each, 9000 remain, cut to 8192.
    long window = (long) std::min (a.size(), b.size()) - (v + range);
    if (window < 64)
        return std::nullopt;
    window = std::min (window, 8192L);

    double energyA = 0.0;
    for (long j = 0; j < window; ++j)
        energyA += a[(size_t) (v + j)] * a[(size_t) (v + j)];
    if (! (energyA > 0.0) || ! std::isfinite (energyA))
        return std::nullopt;

    const auto lengthB = (long) b.size();
    double bestR = 0.0, bestC = 0.0;
    for (long k = -range; k <= range; ++k)
    {
        // The stretch of b moves with k, so its energy is summed anew for each shift, while
        // energyA holds for all of them.
        double energyB = 0.0, c = 0.0;
        for (long j = 0; j < window; ++j)
        {
            const long m = v + k + j;
            // Positions before the start of b count as zeros.
            if (m < 0 || m >= lengthB)
                continue;
            energyB += b[(size_t) m] * b[(size_t) m];
            c += b[(size_t) m] * a[(size_t) (v + j)];
        }
        if (! (energyB > 0.0))
            continue;

        // Dividing by both energies makes the match independent of level. The absolute value lets
        // an inverted match compete equally; bestC keeps the sign.
        const double r = std::abs (c) / (std::sqrt (energyB) * std::sqrt (energyA));
        if (std::isfinite (r) && r > bestR)
        {
            bestR = r;
            bestC = c;
        }
    }

    if (bestR == 0.0 || std::min (bestR, 1.0) < 0.35)
        return std::nullopt;
    return bestC < 0.0;
}
