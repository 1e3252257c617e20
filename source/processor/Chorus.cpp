#include "processor/Chorus.h"

#include "dsp/FastMath.h"
#include "dsp/FastSine.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kLog2e = 1.4426950408889634;

double smootherCoefficient (double seconds, double fs) noexcept
{
    // exp(-1 / (T fs)) without the library call.
    return fastExp2 (-kLog2e / (seconds * fs));
}

int ringLengthFor (double fs) noexcept
{
    const auto wanted = (long long) std::ceil (0.035 * fs) + 8;
    long long length = 64;
    while (length < wanted)
        length <<= 1;
    return (int) length;
}
} // namespace

void Chorus::prepare (double fs, int block, int numChannels)
{
    prepared = false;
    if (block <= 0 || ! (fs >= 8000.0 && fs <= 768000.0))
        return;

    sampleRate = fs;
    maxBlock = block;
    channels = std::clamp (numChannels, 1, 2);

    const int length = ringLengthFor (fs);
    line[0].assign ((std::size_t) length, 0.0f);
    if (channels == 2)
        line[1].assign ((std::size_t) length, 0.0f);
    else
        line[1].clear();
    mask = length - 1;
    maxReadDelay = (double) length - 4.0;

    toneFilter.sampleRate = fs;
    toneFilter.numChannels = std::clamp (2 * channels, 1, 16);
    toneFilter.clearStates();

    depth = { 0.0, 0.0, 0.0, smootherCoefficient (0.075, fs), 1e-9 };
    centre = { 0.0, 0.0, 0.0, smootherCoefficient (0.080, fs), 1e-9 };
    rate = { 0.0, 0.0, smootherCoefficient (0.050, fs), 1e-12 };
    tone = { 0.0, 0.0, smootherCoefficient (0.030, fs), 0.001 };

    mixRampLength = std::max (1, (int) (0.02 * fs + 0.5));
    fadeLength = std::max (1, (int) (0.01 * fs + 0.5));
    fadeStep = 1.0f / (float) fadeLength;

    depthMargin = fs / 1000.0;
    softWidth = fs / 1000.0;

    applySettings();
    linesDirty = true;
    reset();
    prepared = true;
}

void Chorus::setParameters (const ChorusParams& p) noexcept
{
    if (std::isfinite (p.depthMs))
        depthMs = std::clamp (p.depthMs, 0.0f, 10.0f);
    if (std::isfinite (p.mix))
        mix = std::clamp (p.mix, 0.0f, 1.0f);
    if (std::isfinite (p.rateHz))
        rateHz = std::clamp (p.rateHz, 0.05f, 10.0f);
    if (std::isfinite (p.toneHz))
        toneHz = std::clamp (p.toneHz, 100.0f, 1000.0f);
    if (std::isfinite (p.delayMs))
        delayMs = std::clamp (p.delayMs, 5.0f, 25.0f);
    applySettings();
}

void Chorus::applySettings() noexcept
{
    if ((double) mix != mixTarget)
    {
        mixTarget = mix;
        mixRemaining = mixRampLength;
        mixStep = (mixTarget - mixCurrent) / mixRampLength;
    }
    depth.target = depthMs * sampleRate / 1000.0;
    centre.target = delayMs * sampleRate / 1000.0;
    rate.target = rateHz;
    tone.target = toneHz;
}

void Chorus::reset() noexcept
{
    if (linesDirty)
    {
        for (auto& l : line)
            std::fill (l.begin(), l.end(), 0.0f);
        linesDirty = false;
    }
    toneFilter.clearStates();
    channelActive[0] = channelActive[1] = false;
    fadeCounter[0] = fadeCounter[1] = 0;
    writeIndex = 0;
    phase = 0.0;

    mixCurrent = mixTarget;
    mixRemaining = 0;
    depth.output = depth.first = depth.target;
    centre.output = centre.first = centre.target;
    rate.current = rate.target;
    tone.current = tone.target;
    designTone();
    housekeepingPhase = 0;
    idle = mixTarget <= 0.0;
}

double Chorus::onePoleStep (double s, double v, double c, double snap) noexcept
{
    const double delta = c * (s - v);
    const double next = v + delta;
    if (next == s || std::abs (delta) < snap)
        return v;
    return next;
}

void Chorus::stepTwoStage (Smoother2& sm) noexcept
{
    if (sm.output != sm.target || sm.first != sm.target)
    {
        sm.first = onePoleStep (sm.first, sm.target, sm.coef, sm.snap);
        if (sm.output != sm.first)
            sm.output = onePoleStep (sm.output, sm.first, sm.coef, sm.snap);
    }
}

bool Chorus::stepOneStage (Smoother1& sm) noexcept
{
    if (sm.current == sm.target)
        return false;
    sm.current = onePoleStep (sm.current, sm.target, sm.coef, sm.snap);
    return true;
}

bool Chorus::stepMixRamp() noexcept
{
    if (mixRemaining > 0)
    {
        --mixRemaining;
        if (mixRemaining == 0)
            mixCurrent = mixTarget;
        else
            mixCurrent += mixStep;
    }
    return mixRemaining > 0;
}

void Chorus::designTone() noexcept
{
    const double fc = std::min (std::max (1.0, tone.current), 0.49 * toneFilter.sampleRate);
    toneFilter.setPass (fastTan (kPi * fc / toneFilter.sampleRate), 1.414213562373095, true);
}

void Chorus::clearNonFiniteStates() noexcept
{
    auto& f = toneFilter;
    for (int c = 0; c < f.numChannels; ++c)
        if (! std::isfinite (f.ic1eq[c]) || ! std::isfinite (f.ic2eq[c]))
            f.ic1eq[c] = f.ic2eq[c] = 0.0f;
}

void Chorus::process (float* const* io, int numChannels, int numSamples) noexcept
{
    if (numChannels < 0 || numSamples < 0 || ! prepared || numSamples == 0 || numChannels > channels
        || (io == nullptr && numChannels > 0))
        return;

    if (idle)
    {
        if (mixTarget <= 0.0)
        {
            housekeepingPhase = (housekeepingPhase + numSamples % 64) % 64;
            return;
        }
        reset();
    }

    for (int c = numChannels; c < channels && c < 2; ++c)
    {
        if (! channelActive[c])
            continue;
        std::fill (line[c].begin(), line[c].end(), 0.0f);
        toneFilter.ic1eq[c] = toneFilter.ic2eq[c] = 0.0f;
        toneFilter.ic1eq[c + channels] = toneFilter.ic2eq[c + channels] = 0.0f;
        fadeCounter[c] = 0;
        channelActive[c] = false;
    }
    if (numChannels > 0)
    {
        for (int c = 0; c < numChannels; ++c)
            channelActive[c] = true;
        linesDirty = true;
    }

    // The chorus groups the sums its own way (not as SvfStage::processSample does); its output
    // depends on that order to the last bit.
    auto section = [&f = toneFilter] (int s, double x) noexcept {
        const double t = x - f.ic2eq[s];
        const double band = f.a1 * f.ic1eq[s] + f.a2 * t;
        const double low = f.ic2eq[s] + f.a2 * f.ic1eq[s] + f.a3 * t;
        f.ic1eq[s] = (float) (2.0 * band - f.ic1eq[s]);
        f.ic2eq[s] = (float) (2.0 * low - f.ic2eq[s]);
        return (float) (f.m0 * x + f.m1 * band + f.m2 * low);
    };

    int position = 0;
    while (position < numSamples)
    {
        const int left = numSamples - position;
        const int piece = std::min (left, 64 - housekeepingPhase);
        const bool toneMovingAtStart = tone.current != tone.target;

        for (int k = 0; k < piece; ++k)
        {
            const bool rampRunning = stepMixRamp();
            stepTwoStage (depth);
            stepOneStage (rate);
            stepTwoStage (centre);
            if (stepOneStage (tone) && numChannels > 0)
                designTone();

            phase += rate.current / sampleRate;
            if (phase >= 1.0)
                phase -= 1.0;

            if (! rampRunning && mixTarget <= 0.0)
            {
                // The wet path has ramped out: the rest of the block stays dry.
                housekeepingPhase = (housekeepingPhase + left % 64) % 64;
                clearNonFiniteStates();
                idle = true;
                return;
            }

            if (numChannels == 0)
                continue;

            const double limit = centre.output - depthMargin;
            const double d = depth.output;
            const double h = std::max (0.0, softWidth - std::abs (d - limit)) / softWidth;
            const double effectiveDepth = std::min (d, limit) - 0.25 * softWidth * h * h;

            const double angle = 2.0 * kPi * phase;
            const double lfo[2] { fastSin (angle), numChannels == 2 ? fastCos (angle) : 0.0 };
            const float mixNow = (float) mixCurrent;
            const int n = position + k;

            for (int c = 0; c < numChannels; ++c)
            {
                const float dry = io[c][n];
                float x = std::isfinite (dry) ? dry : 0.0f;
                if (fadeCounter[c] < fadeLength)
                {
                    ++fadeCounter[c];
                    if (fadeCounter[c] < fadeLength)
                        x *= (float) fadeCounter[c] * fadeStep;
                }
                float y = section (c + channels, section (c, x));
                if (! std::isfinite (y) || std::abs (y) < 1e-15f)
                    y = 0.0f;
                float* ln = line[c].data();
                ln[writeIndex] = y;

                if (mixNow > 0.0f)
                {
                    double D = lfo[c] * effectiveDepth + centre.output;
                    D = std::min (D, maxReadDelay);
                    if (D < 2.0)
                        D = 2.0;
                    const int i = (int) D;
                    const double f = D - i;
                    const int r = writeIndex - i;
                    const double p0 = ln[(r + 1) & mask];
                    const double p1 = ln[r & mask];
                    const double p2 = ln[(r - 1) & mask];
                    const double p3 = ln[(r - 2) & mask];
                    double wet = p1 + f * (0.5 * (p2 - p0)
                                           + f * ((p0 - 2.5 * p1 + 2.0 * p2 - 0.5 * p3) + f * (0.5 * (p3 - p0) + 1.5 * (p1 - p2))));
                    wet = std::clamp (wet, -3.4028234663852886e38, 3.4028234663852886e38);
                    io[c][n] = (float) wet * mixNow + dry;
                }
            }
            writeIndex = (writeIndex + 1) & mask;
        }

        if (numChannels == 0)
        {
            writeIndex = (writeIndex + piece) & mask;
            if (toneMovingAtStart)
                designTone();
        }
        housekeepingPhase += piece;
        if (housekeepingPhase >= 64)
        {
            housekeepingPhase = 0;
            toneFilter.sanitise();
        }
        position += piece;
    }

    clearNonFiniteStates();
    if (mixRemaining == 0 && mixTarget <= 0.0)
        idle = true;
}
