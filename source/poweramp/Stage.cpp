#include "poweramp/Stage.h"

#include <algorithm>
#include <cmath>

#include "dsp/Simd.h"
#include "poweramp/StageMath.h"

namespace quillstrand::poweramp
{

namespace
{
using namespace stagemath;

/** Clamps to +-1e6; anything not finite becomes silence. */
inline float boundSample (float x) noexcept
{
    if (x > 1.0e6f)
        return 1.0e6f;
    if (x < -1.0e6f)
        return -1.0e6f;
    return x == x ? x : 0.0f;
}

inline float finiteOrZero (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

template <typename T>
inline void flushTiny (T& v, T limit) noexcept
{
    if (! std::isfinite (v) || ! (std::abs (v) > limit))
        v = T (0);
}

float loopCoefficient (float hz, double osRate) noexcept
{
    if (! (osRate > 0.0) || ! std::isfinite (osRate) || ! (hz > 0.0f))
        return 0.0f;
    const double f = std::min ((double) hz, 0.45 * osRate);
    return (float) (2.0 * std::tan (kPi * f / osRate));
}

void clearSvfChannel (SvfStage& s, int c) noexcept
{
    if (c < SvfStage::maxChannels)
        s.ic1eq[c] = s.ic2eq[c] = 0.0f;
}

void flushBiquad (RampedBiquad& b) noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        if (std::isfinite (b.s1[c]) && std::isfinite (b.s2[c]))
        {
            if (std::abs (b.s1[c]) < 1e-30) b.s1[c] = 0.0;
            if (std::abs (b.s2[c]) < 1e-30) b.s2[c] = 0.0;
        }
        else
        {
            b.s1[c] = b.s2[c] = 0.0;
        }
    }
}

} // namespace

Stage::Stage()
{
    voicing.shaperModel = 0;
}

void Stage::prepare (int newMaxBlock, int newFactor, int newTaps, int mode, double rate)
{
    sampleRate = rate;
    maxBlock = newMaxBlock < 2 ? 1 : newMaxBlock;

    factor = std::clamp (newFactor, 2, 32);
    if (mode == 1)
        while ((factor & (factor - 1)) != 0)
            factor &= factor - 1;
    tapsPerPhase = std::clamp (newTaps, 4, 1024);

    double setupRate = rate;
    if (! std::isfinite (rate) || ! (rate > 0.0))
        setupRate = 44100.0;
    else if (rate < 8000.0)
        setupRate = 8000.0;
    else
        setupRate = std::min (rate, 3000000.0);
    oversampler.setup (mode, factor, 2, tapsPerPhase, setupRate);

    // Each oversampled block carries the decimator's history area in front of it.
    const size_t historyArea = (size_t) std::max (0, (int) oversampler.polyphase.paddedLength);
    for (int c = 0; c < 2; ++c)
    {
        osStorage[c].assign (historyArea + (size_t) maxBlock * (size_t) factor, 0.0f);
        osChannels[c] = osStorage[c].data() + historyArea;
    }

    const double o = (double) factor * sampleRate;
    dcCoeff = o > 0.0 ? std::exp (-2.0 * kPi * 10.0 / o) : 0.0;
    envelopeRate = sampleRate > 0.0 ? sampleRate : 48000.0;
    sagEnvelope = 0.0f;
    osRate = (o > 0.0 && std::isfinite (o)) ? o : 0.0;
    biasShiftAttackMsSeen = biasShiftReleaseMsSeen = -1.0f;
    biasShiftEnvelope = 0.0f;

    for (auto* s : { &airShelf, &lowSagShelf, &bell, &emphasisLow, &emphasisHigh })
    {
        s->sampleRate = sampleRate;
        s->numChannels = 2;
        s->clearStates();
    }

    supplyBuffer.assign ((size_t) maxBlock, 1.0f);
    driveScaleBuffer.assign ((size_t) maxBlock, 1.0f);
    couplingScaleBuffer.assign ((size_t) maxBlock, 1.0f);

    controlCoeff = (sampleRate > 0.0 && std::isfinite (sampleRate))
                     ? (float) (1.0 - std::exp (-16.0 / (0.025 * sampleRate)))
                     : 1.0f;

    blockPhase = 0;
    bellActive = airActive = false;
    rippleClock = 0;
    levelOn = voicingLowShelfOn = voicingHighBellOn = tightCutOn = false;
    // Every band is designed afresh for the new rate: a band left active would keep
    // coefficients of the old rate until one of its controls moved.
    profileShelfOn = resonanceOn = presenceBOn = false;
    tightShelfOn = presenceAOn = depthAOn = tightBumpOn = depthBOn = false;
    levelTarget = levelGain = 1.0f;

    reset();
    primed = false;
}

void Stage::reset()
{
    oversampler.clearHistories();

    sagEnvelope = biasShiftEnvelope = 0.0f;
    biasShiftActive = 0;
    for (auto* s : { &airShelf, &lowSagShelf, &bell, &emphasisLow, &emphasisHigh })
        s->clearStates();
    for (int c = 0; c < 2; ++c)
    {
        dcX1[c] = dcY1[c] = 0.0;
        couplingState[c] = couplingLast[c] = 0.0f;
        coreLow[c] = coreHigh[c] = 0.0f;
    }
    couplingActive = 0;
    activeChannels = 0;
    std::fill (std::begin (sectionWasOn), std::end (sectionWasOn), false);

    for (auto* b : { &profileShelf, &resonance, &presenceB, &tightCut, &voicingLowShelf, &voicingHighBell,
                     &tightShelf, &presenceA, &depthA, &tightBump, &depthB })
        b->finishRamp();
    levelGain = levelTarget;

    primed = false;
}

void Stage::update (const Params& p, const Voicing& v)
{
    voicing = v;

    const float driveDb = clampOr (p.driveDb, -200.0f, 200.0f, 0.0f);
    const float inputScale = clampOr (v.inputScale, -1000.0f, 1000.0f, 1.0f);
    inputGainTarget = (float) std::pow (10.0, driveDb / 20.0) * inputScale;
    makeupGainTarget = (float) std::pow (10.0, clampOr (p.makeupDb, -200.0f, 200.0f, 0.0f) / 20.0);
    singleEndedMixTarget = p.singleEnded != 0 ? 1.0f : 0.0f;
    shaperDriveTarget = v.shaper[0];
    pushPullOffsetTarget = v.shaper[2];
    singleEndedBiasTarget = v.shaper[1];
    pushPullBiasTarget = v.shaper[3];
    supplyAmountTarget = clampOr (p.supplyAmount, 0.0f, 1.0f, 0.0f);
    airAmountTarget = clampOr (p.airAmount, 0.0f, 1.0f, 0.0f);
    lowSagAmountTarget = clampOr (p.lowSagAmount, 0.0f, 1.0f, 0.0f);
    emphasisAmountTarget = clampOr (p.emphasisAmount, 0.0f, 1.0f, 0.0f);
    coreAmountTarget = clampOr (p.coreAmount, 0.0f, 1.0f, 0.0f);
    sagShiftAmountTarget = clampOr (p.sagShiftAmount, 0.0f, 1.0f, 0.0f);
    driveCompensation = clampOr (p.driveCompensation, 0.0f, 1.0f, 1.0f);

    auto hz = [] (float value, float fallback) { return std::log2 (clampOr (value, 10.0f, 20000.0f, fallback)); };
    auto q = [] (float value, float fallback) { return std::log2 (clampOr (value, 0.1f, 10.0f, fallback)); };
    auto gain = [] (float value) { return clampOr (value, -24.0f, 24.0f, 0.0f); };
    auto cut = [] (float value) { return clampOr (value, -48.0f, 0.0f, 0.0f); };
    constexpr float rootHalf = 0.70710677f;

    float* t = toneTargets;
    t[profileShelfHzIndex] = hz (p.profileShelfHz, 100.0f);
    t[profileShelfDbIndex] = cut (p.profileShelfDb);
    t[resonanceHzIndex] = hz (p.resonanceHz, 100.0f);
    t[resonanceDbIndex] = gain (p.resonanceDb);
    t[resonanceQIndex] = q (p.resonanceQ, rootHalf);
    t[presenceBHzIndex] = hz (p.presenceBHz, 900.0f);
    t[presenceBDbIndex] = gain (p.presenceBDb);
    t[presenceBQIndex] = q (p.presenceBQ, 0.5f);
    t[levelDbIndex] = gain (p.levelDb);
    t[tightCutHzIndex] = hz (p.tightCutHz, 1000.0f);
    t[tightCutDbIndex] = cut (p.tightCutDb);
    t[tightShelfHzIndex] = hz (p.tightShelfHz, 30.0f);
    t[tightShelfDbIndex] = cut (p.tightShelfDb);
    t[presenceAHzIndex] = hz (p.presenceAHz, 1000.0f);
    t[presenceADbIndex] = gain (p.presenceADb);
    t[presenceAQIndex] = q (p.presenceAQ, rootHalf);
    t[depthAHzIndex] = hz (p.depthAHz, 100.0f);
    t[depthADbIndex] = gain (p.depthADb);
    t[depthAQIndex] = q (p.depthAQ, rootHalf);
    t[tightBumpHzIndex] = hz (p.tightBumpHz, 100.0f);
    t[tightBumpDbIndex] = gain (p.tightBumpDb);
    t[depthBHzIndex] = hz (p.depthBHz, 100.0f);
    t[depthBDbIndex] = gain (p.depthBDb);
    t[depthBQIndex] = q (p.depthBQ, rootHalf);

    voicingFilterValues[0] = clampOr (v.lowShelfHz, 10.0f, 20000.0f, 120.0f);
    voicingFilterValues[1] = gain (v.lowShelfDb);
    voicingFilterValues[2] = clampOr (v.highBellHz, 10.0f, 20000.0f, 3000.0f);
    voicingFilterValues[3] = gain (v.highBellDb);
    voicingFilterValues[4] = clampOr (v.highBellQ, 0.1f, 10.0f, 1.0f);
    voicingFilterValues[5] = clampOr (v.bellHz, 10.0f, 20000.0f, 500.0f);
    voicingFilterValues[6] = gain (v.bellDb);
    voicingFilterValues[7] = clampOr (v.bellQ, 0.1f, 10.0f, 0.7f);
    t[lowShelfHzIndex] = std::log2 (voicingFilterValues[0]);
    t[lowShelfDbIndex] = voicingFilterValues[1];
    t[highBellHzIndex] = std::log2 (voicingFilterValues[2]);
    t[highBellDbIndex] = voicingFilterValues[3];
    t[highBellQIndex] = std::log2 (voicingFilterValues[4]);
    t[bellHzIndex] = std::log2 (voicingFilterValues[5]);
    t[bellDbIndex] = voicingFilterValues[6];
    t[bellQIndex] = std::log2 (voicingFilterValues[7]);

    profileShelfQ = (std::isfinite (p.profileShelfQ) && p.profileShelfQ > 0.0f)
                        ? std::clamp (p.profileShelfQ, 0.1f, 10.0f)
                        : 0.0f;

    biasShiftTarget = clampOr (v.biasShiftAmount, 0.0f, 100.0f, 0.0f);
    asymmetryTarget = clampOr (v.asymmetry, -1.0f, 1.0f, 0.0f);
    deadZoneTarget = p.singleEnded != 0 ? 0.0f : clampOr (v.deadZone, 0.0f, 10.0f, 0.0f);
    if (v.shaperModel == 1 && std::isfinite (v.couplingBaseHz))
    {
        const float scale = clampOr (p.couplingHzScale, 1.0f / 64.0f, 64.0f, 1.0f);
        const float corner = std::min (scale * v.couplingBaseHz, 20000.0f);
        couplingHzTarget = corner < 0.0f ? 0.0f : corner;
    }
    else
    {
        couplingHzTarget = 0.0f;
    }

    sagDepthTarget = clampOr (v.sagDepth, 0.0f, 0.9f, 0.0f) * supplyAmountTarget;
    rippleDepthTarget = clampOr (v.rippleDepth, 0.0f, 0.2f, 0.0f) * supplyAmountTarget;
    sagCouplingTarget = supplyAmountTarget * clampOr (v.sagCoupling, 0.0f, 1.0f, 0.0f);
    rippleHz = clampOr (v.rippleHz, 1.0f, 1000.0f, 100.0f);
}

bool Stage::run (float* const* channels, int numChannels, int numSamples)
{
    if (numChannels < 0 || numSamples < 0 || numChannels > 2 || maxBlock < 1)
        return false;
    if (numSamples == 0)
        return true;

    for (int c = numChannels; c < activeChannels; ++c)
    {
        oversampler.clearChannel (c);
        dcX1[c] = dcY1[c] = 0.0;
        coreLow[c] = coreHigh[c] = 0.0f;
        couplingState[c] = couplingLast[c] = 0.0f;
        for (auto* s : { &airShelf, &lowSagShelf, &bell, &emphasisLow, &emphasisHigh })
            clearSvfChannel (*s, c);
        for (auto* b : { &profileShelf, &resonance, &presenceB, &tightCut, &voicingLowShelf, &voicingHighBell,
                         &tightShelf, &presenceA, &depthA, &tightBump, &depthB })
            b->s1[c] = b->s2[c] = 0.0;
    }
    activeChannels = numChannels;

    float* chunk[2] { nullptr, nullptr };
    for (int done = 0; done < numSamples;)
    {
        const int n = std::min (maxBlock, numSamples - done);
        for (int c = 0; c < numChannels; ++c)
            chunk[c] = channels[c] + done;
        process (chunk, numChannels, n);
        done += n;
    }
    return true;
}

void Stage::updateLoopControls()
{
    couplingGPrev = couplingG;
    biasShiftPrev = biasShift;
    approach (biasShift, biasShiftTarget, controlCoeff);
    approach (asymmetryNow, asymmetryTarget, controlCoeff);
    approach (deadZone, deadZoneTarget, controlCoeff);
    approach (couplingHz, couplingHzTarget, controlCoeff);
    couplingG = loopCoefficient (couplingHz, osRate);
}

void Stage::process (float* const* ch, int C, int n)
{
    const bool modelOne = voicing.shaperModel == 1;

    // Block smoothing of the controls.
    const float alpha = (primed && sampleRate > 0.0) ? (float) (1.0 - std::exp (-(double) n / (0.025 * sampleRate)))
                                                     : 1.0f;
    approach (inputGainCurrent, inputGainTarget, alpha);
    approach (makeupGainCurrent, makeupGainTarget, alpha);
    approach (singleEndedMixCurrent, singleEndedMixTarget, alpha);
    approach (shaperDriveCurrent, shaperDriveTarget, alpha);
    approach (pushPullOffsetCurrent, pushPullOffsetTarget, alpha);
    approach (singleEndedBiasCurrent, singleEndedBiasTarget, alpha);
    approach (pushPullBiasCurrent, pushPullBiasTarget, alpha);
    approach (supplyAmountCurrent, supplyAmountTarget, alpha);
    if (! primed || ! modelOne)
        approach (airAmountCurrent, airAmountTarget, alpha);
    approach (lowSagAmountCurrent, lowSagAmountTarget, alpha);
    approach (emphasisAmountCurrent, emphasisAmountTarget, alpha);
    approach (coreAmountCurrent, coreAmountTarget, alpha);
    approach (sagShiftAmountCurrent, sagShiftAmountTarget, alpha);

    if (! primed)
    {
        std::copy (std::begin (toneTargets), std::end (toneTargets), std::begin (toneCurrent));
        biasShift = biasShiftPrev = biasShiftTarget;
        asymmetryNow = asymmetryTarget;
        deadZone = deadZoneTarget;
        couplingHz = couplingHzTarget;
        sagDepthCurrent = sagDepthTarget;
        rippleDepthCurrent = rippleDepthTarget;
        sagCouplingCurrent = sagCouplingTarget;
        couplingGPrev = couplingG = loopCoefficient (couplingHz, osRate);
    }

    const bool supplyOn = ! (sagDepthCurrent == 0.0f && sagDepthTarget == 0.0f && rippleDepthCurrent == 0.0f
                             && rippleDepthTarget == 0.0f);
    const bool airChanging = airActive || airAmountCurrent > 1e-4f || airAmountTarget > 1e-4f
                             || airAmountCurrent != airAmountTarget;

    const bool lowSagOn = lowSagAmountCurrent > 1e-4f;
    double lowSagBase = 1.0;
    if (lowSagOn && sampleRate > 0.0 && std::isfinite (sampleRate))
    {
        const double a = (double) voicing.lowSagShelfDb * lowSagAmountCurrent;
        const double t = a * ((double) voicing.airWidth + 1.0);
        designSagShelf (lowSagShelf, voicing.lowSagShelfHz, t, sampleRate, false);
        lowSagBase = shelfMixBase (a, t);
    }

    pushPull.configure (shaperDriveCurrent, singleEndedBiasCurrent, pushPullOffsetCurrent, pushPullBiasCurrent,
                        singleEndedMixCurrent);
    pushPull.rationalMode = modelOne ? 1 : 0;
    pushPull.asymmetry = asymmetryNow;
    pushPull.asymmetryOn = asymmetryNow != 0.0f ? 1 : 0;

    compensationGain = std::pow (std::max (std::abs (pushPull.smallSignalGain (inputGainCurrent)), 1e-6f),
                                 -driveCompensation);
    const float outputTarget = compensationGain * makeupGainCurrent;

    if (! primed)
    {
        inputGainPrev = inputGainCurrent;
        outputGainPrev = outputTarget;
        primed = true;
    }

    // Base-rate band pair.
    const bool emphasisOn = emphasisAmountCurrent > 1e-4f
                            && (std::abs (voicing.bandLowDb) > 0.001f || std::abs (voicing.bandHighDb) > 0.001f);
    if (emphasisOn && sampleRate > 0.0 && std::isfinite (sampleRate))
    {
        const double amount = emphasisAmountCurrent;
        designBell (emphasisLow, voicing.bandLowHz, voicing.bandLowQ, (double) voicing.bandLowDb * amount, sampleRate);
        designSagShelf (emphasisHigh, voicing.bandHighHz, (double) voicing.bandHighDb * amount, sampleRate, true);
        for (int c = 0; c < C; ++c)
            for (int i = 0; i < n; ++i)
                ch[c][i] = (float) svfStep (emphasisHigh, c, svfStep (emphasisLow, c, ch[c][i]));
    }

    runToneFilters (ch, C, n, blockPhase);

    // Input gain and supply sag.
    const float gainStep = inputGainCurrent - inputGainPrev;
    if (! supplyOn)
    {
        for (int c = 0; c < C; ++c)
            for (int i = 0; i < n; ++i)
            {
                const float g = inputGainPrev + (float) (i + 1) / (float) n * gainStep;
                ch[c][i] = std::clamp (finiteOrZero (ch[c][i]) * g, -1.0e6f, 1.0e6f);
            }
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            const float g = inputGainPrev + (float) (i + 1) / (float) n * gainStep;
            if (((blockPhase + i) & 15) == 0 && modelOne)
            {
                approach (sagDepthCurrent, sagDepthTarget, controlCoeff);
                approach (rippleDepthCurrent, rippleDepthTarget, controlCoeff);
                approach (sagCouplingCurrent, sagCouplingTarget, controlCoeff);
                sagGain = 1.0f;
                sagDepthClamped = std::clamp (sagDepthCurrent, 0.0f, 0.9f);
                const double tA = std::max (0.001 * voicing.sagAttackMs, 0.0001);
                const double tR = std::max (0.001 * voicing.sagReleaseMs, 0.0001);
                sagAttack = (float) (1.0 - std::exp (-1.0 / (tA * envelopeRate)));
                sagRelease = (float) (1.0 - std::exp (-1.0 / (tR * envelopeRate)));
            }

            float y[2] { 0.0f, 0.0f };
            float peak = 0.0f;
            for (int c = 0; c < C; ++c)
            {
                y[c] = finiteOrZero (ch[c][i]) * g;
                peak = std::max (peak, std::min (std::abs (y[c]), 1.0e6f));
            }

            const float e = peak / (peak + 1.0f);
            const float s = std::min (sagEnvelope, 1.0f) * sagDepthClamped * sagGain;
            sagEnvelope += (e - sagEnvelope) * (e <= sagEnvelope ? sagRelease : sagAttack);

            float sr = s;
            if (rippleDepthCurrent != 0.0f)
            {
                double q = 0.0;
                if (sampleRate > 0.0 && std::isnormal (sampleRate))
                    q = (double) (rippleClock + i) * (double) rippleHz / sampleRate;
                const double frac = q - std::floor (q);
                sr = s + (float) (std::sin (2.0 * kPi * frac) + 1.0) * rippleDepthCurrent * 0.5f;
            }

            const float supply = std::max (1.0f - sr, 0.2f);
            const float m = sagCouplingCurrent == 0.0f
                                ? 1.0f
                                : std::exp (std::log (std::max (1.0f - s, 0.2f)) * sagCouplingCurrent);
            supplyBuffer[(size_t) i] = supply;
            driveScaleBuffer[(size_t) i] = m / supply;
            couplingScaleBuffer[(size_t) i] = m;

            for (int c = 0; c < C; ++c)
                ch[c][i] = std::clamp (y[c], -1.0e6f, 1.0e6f);
        }
    }
    inputGainPrev = inputGainCurrent;

    // Between the rates: output core and section edges.
    const bool coreOn = coreAmountCurrent > 1e-4f && voicing.highCornerHz > 0.0f;
    float aLo = 0.0f, aHi = 0.0f, coreShape = 1.0f;
    if (coreOn && osRate > 0.0)
    {
        aLo = (float) (1.0 - std::exp (-2.0 * kPi * voicing.lowCornerHz / osRate));
        aHi = (float) (1.0 - std::exp (-2.0 * kPi * voicing.highCornerHz / osRate));
        coreShape = std::max (voicing.cornerShape, 0.1f);
    }

    const bool sectionOn[6] { modelOne || airChanging, lowSagOn, true, emphasisOn, coreOn, supplyOn };
    if (sectionWasOn[1] && ! lowSagOn)
        clearSvfChannel (lowSagShelf, 0), clearSvfChannel (lowSagShelf, 1);
    if (sectionWasOn[3] && ! emphasisOn)
        for (int c = 0; c < 2; ++c)
            clearSvfChannel (emphasisLow, c), clearSvfChannel (emphasisHigh, c);
    if (sectionWasOn[4] && ! coreOn)
        for (int c = 0; c < 2; ++c)
            coreLow[c] = coreHigh[c] = 0.0f;
    if (sectionWasOn[5] && ! supplyOn)
        sagEnvelope = 0.0f;
    std::copy (std::begin (sectionOn), std::end (sectionOn), std::begin (sectionWasOn));

    const bool loopOn = ! (biasShiftTarget == 0.0f && biasShift == 0.0f && biasShiftPrev == 0.0f
                           && asymmetryTarget == 0.0f && asymmetryNow == 0.0f && deadZoneTarget == 0.0f
                           && deadZone == 0.0f && couplingHzTarget == 0.0f && couplingHz == 0.0f
                           && couplingGPrev == 0.0f && couplingG == 0.0f);
    if (! loopOn)
    {
        if (biasShiftActive)
            biasShiftEnvelope = 0.0f;
        if (couplingActive)
            for (int c = 0; c < 2; ++c)
                couplingState[c] = couplingLast[c] = 0.0f;
        biasShiftActive = couplingActive = 0;
    }

    const bool loopRuns = loopOn && modelOne;
    oversampler.upsample (ch, C, n, osChannels);
    const bool dcDone = loopRuns ? runLoop (C, n, supplyOn, ! coreOn) : false;
    if (! loopRuns)
        runLoopOff (C, n, supplyOn);
    if (! dcDone)
        runDcBlocker (C, n, coreOn, aLo, aHi, coreShape);
    for (int c = 0; c < C; ++c)
    {
        flushTiny (dcX1[c], 1e-30);
        flushTiny (dcY1[c], 1e-30);
        flushTiny (coreLow[c], 1e-30f);
        flushTiny (coreHigh[c], 1e-30f);
    }
    oversampler.decimate (osChannels, C, n, ch);

    runBellAndVoicing (ch, C, n, blockPhase, modelOne);

    // The sag shelves only act while one of them is on; nothing else is touched here.
    if ((supplyOn || airChanging || lowSagOn) && (airChanging || lowSagOn))
    {
        const float depth = voicing.sagDepth;
        for (int i = 0; i < n; ++i)
        {
            if (((blockPhase + i) & 15) == 0 && airChanging && modelOne)
                updateAirShelf();
            float v = 0.0f;
            if (supplyOn && depth > 0.0f)
                v = std::clamp ((1.0f - supplyBuffer[(size_t) i]) / depth, 0.0f, 1.0f);
            for (int c = 0; c < C; ++c)
            {
                double x = ch[c][i];
                if (airActive && airChanging)
                    x += (svfStep (airShelf, c, x) - x) * ((1.0 - airBaseMix) * v + airBaseMix);
                if (lowSagOn)
                    x += (svfStep (lowSagShelf, c, x) - x) * (v * (1.0 - lowSagBase) + lowSagBase);
                ch[c][i] = (float) x;
            }
        }
    }

    runOutputFilters (ch, C, n, blockPhase);

    blockPhase = (blockPhase + n) & 15;
    rippleClock += n;

    const float outStep = outputTarget - outputGainPrev;
    for (int c = 0; c < C; ++c)
        for (int i = 0; i < n; ++i)
        {
            const float g = outputGainPrev + (float) (i + 1) / (float) n * outStep;
            ch[c][i] = boundSample (ch[c][i] * g);
        }
    outputGainPrev = outputTarget;

    flushTiny (sagEnvelope, 1e-30f);
    for (auto* s : { &airShelf, &lowSagShelf, &bell, &emphasisLow, &emphasisHigh })
        s->sanitise();
    for (auto* b : { &profileShelf, &resonance, &presenceB, &tightCut, &voicingLowShelf, &voicingHighBell,
                     &tightShelf, &presenceA, &depthA, &tightBump, &depthB })
        flushBiquad (*b);
}

void Stage::runDcBlocker (int C, int n, bool coreOn, float aLo, float aHi, float coreShape)
{
    const int total = n * factor;
    for (int c = 0; c < C; ++c)
    {
        float* x = osChannels[c];
        double x1 = dcX1[c], y1 = dcY1[c];
        float low = coreLow[c], high = coreHigh[c];
        const float amount = coreAmountCurrent;
        for (int j = 0; j < total; ++j)
        {
            const double in = x[j];
            const double y = (in - x1) + dcCoeff * y1;
            x1 = in;
            y1 = y;
            if (! coreOn)
            {
                x[j] = (float) y;
                continue;
            }
            const float yf = (float) y;
            low += (yf - low) * aLo;
            const float shaped = (std::tanh (coreShape * low) / coreShape - low) * amount + yf;
            high += (shaped - high) * aHi;
            x[j] = (high - shaped) * amount + shaped;
        }
        dcX1[c] = x1;
        dcY1[c] = y1;
        if (coreOn)
        {
            coreLow[c] = low;
            coreHigh[c] = high;
        }
    }
}

namespace
{
/** The clipper's output y0 = w / (1 + w), where w solves w + G w / (1 + w) = u for u > 0,
    from A = d (1 + G - u) = lift - u d and R = d sqrt (a^2 + 4 u): both of w's root forms
    fold into one division (the stable one for the sign of A), whose divisor is R plus a part
    known before the root. Without the follower d is 1.
*/
template <bool follower>
inline float clipperOutput (float u, float d, float lift, float fourDD) noexcept
{
    const float ud = follower ? u * d : u;
    const float A = lift - ud;
    const float twoUd = 2.0f * ud;
    const float early = A >= 0.0f ? twoUd + A : 2.0f * d - A;
    const float R = std::sqrt (A * A + (follower ? u * fourDD : 4.0f * u));
    const float num = A >= 0.0f ? twoUd : R - A;
    return num / (R + early);
}

/** What one walk of the oversampled loop reads and carries. */
struct LoopWalk
{
    float* out[2];
    int channels;
    int factor;
    int base;                 ///< grid offset: t = (base + j) / (16 F)
    float periodInverse;      ///< 1 / (16 F); the product equals the quotient for the program's power-of-two factors
    const float* supply;
    const float* driveScale;
    const float* couplingScale;
    bool supplyOn;
    float gPrev, gNow;
    float biasPrev, biasNow;
    float deadZone;
    bool deadZoneOn;
    bool asymmetryOn;
    float asymmetry;
    float attack, release;
    double dcCoeff;
    bool fuseDcBlocker;

    float biasShiftNow;
    float envelope;

    float cs[2], cl[2];       ///< coupling state and last output per channel
    double dcx[2], dcy[2];    ///< DC blocker state per channel
};

/** The walk channel by channel in plain floats: the reference the vector walk must equal.
    `settled`: the common case with the supply on, no dead zone or asymmetry and the DC
    blocker riding along, fixed at compile time so the walk carries no tests for them.

    The follower's step and the integrator's step for a sample are taken at the top of the
    next one, where the next sample's d and v are formed straight from the step's inputs:
    d = (b e + 1) + b c (P - e) and v = (x - s - g l) - ys (SL (g + g')) equal b e' + 1 and
    x - s' - g' q with q = ys SL, but the new peak and output reach them through fewer
    operations.
*/
template <bool follower, bool ramp, bool settled>
void walkLoopScalar (LoopWalk& k, int i0, int i1) noexcept
{
    const bool supplyOn = settled || k.supplyOn;
    const bool shaped = ! settled && (k.deadZoneOn || k.asymmetryOn);
    const bool fused = settled || k.fuseDcBlocker;
    const int F = k.factor;
    float bias = k.biasShiftNow;

    // The follower's pending step: envelope e before it and the peak P it moves toward. A
    // peak equal to the envelope makes the step exact and empty.
    float env = k.envelope, peak = k.envelope;
    // The integrator's pending step per channel: state s and last output l before it, the
    // new output q = ys SL and the coefficient it runs with (0: an empty step).
    float state[2] { k.cs[0], k.cs[1] }, last[2] {}, ysBefore[2] { k.cl[0], k.cl[1] };
    float slBefore = 1.0f, gBefore = 0.0f;

    for (int i = i0; i < i1; ++i)
    {
        const float S = supplyOn ? k.supply[i] : 1.0f;
        const float D = supplyOn ? k.driveScale[i] : 1.0f;
        const float M = supplyOn ? k.couplingScale[i] : 1.0f;
        for (int j = F * i; j < F * i + F; ++j)
        {
            float g = k.gNow;
            if constexpr (ramp)
            {
                const float t = (float) (k.base + j) * k.periodInverse;
                if (k.biasPrev != k.biasNow)
                    bias = std::clamp (k.biasPrev + (k.biasNow - k.biasPrev) * t, 0.0f, 100.0f);
                if (k.gPrev != k.gNow)
                    g = k.gPrev + (k.gNow - k.gPrev) * t;
            }
            g = g / 2.0f;

            // The clipper's equation is solved scaled by d = 1 / L, so that L's division runs
            // beside the root instead of in front of it.
            float d = 1.0f;
            if constexpr (follower)
            {
                const float rise = peak - env;
                const bool falling = peak <= env;
                d = (bias * env + 1.0f) + (falling ? bias * k.release : bias * k.attack) * rise;
                env = env + rise * (falling ? k.release : k.attack);
            }
            const float L = follower ? 1.0f / d : 1.0f;
            const float z = (shaped && follower && k.deadZoneOn) ? k.deadZone * (1.0f - L) * (1.0f - L) : 0.0f;
            const float lift = d + (supplyOn ? g * M : g);
            const float fourDD = 4.0f * d * d;
            const float SL = S * L;
            const float inputStep = slBefore * (gBefore + g);
            float P = 0.0f;
            for (int c = 0; c < k.channels; ++c)
            {
                float& x = k.out[c][j];
                const float pending = ysBefore[c] * slBefore;
                const float v = ((x - state[c]) - gBefore * last[c]) - ysBefore[c] * inputStep;
                state[c] = state[c] + (last[c] + pending) * gBefore;
                last[c] = pending;

                const float u = (std::abs (v) - z) * D;
                const float y0 = u > 0.0f ? clipperOutput<follower> (u, d, lift, fourDD) : 0.0f;
                const float ys = std::copysign (y0, v);
                const float yo = (shaped && k.asymmetryOn) ? ys + y0 * k.asymmetry : ys;
                ysBefore[c] = ys;
                float y = L * yo * S;
                P = std::max (P, std::abs (yo * S));
                if (fused)
                {
                    const double in = y;
                    const double dc = (in - k.dcx[c]) + k.dcCoeff * k.dcy[c];
                    k.dcx[c] = in;
                    k.dcy[c] = dc;
                    y = (float) dc;
                }
                x = y;
            }
            peak = P;
            slBefore = SL;
            gBefore = g;
        }
    }
    if (follower)
        env = env + (peak - env) * (peak <= env ? k.release : k.attack);
    k.envelope = env;
    k.biasShiftNow = bias;
    for (int c = 0; c < k.channels; ++c)
    {
        const float pending = ysBefore[c] * slBefore;
        k.cs[c] = state[c] + (last[c] + pending) * gBefore;
        k.cl[c] = pending;
    }
}

#if QUILLSTRAND_POWERAMP_SSE
inline __m128 select (__m128 mask, __m128 ifSet, __m128 ifClear) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, ifSet), _mm_andnot_ps (mask, ifClear));
}

/** walkLoopScalar with both channels in one SSE register (lanes 0 and 1): every lane
    operation is the scalar one, so the results equal the channel-by-channel walk. The loop
    is one long dependency chain per sample; two lanes are all it can use.
*/
template <bool follower, bool ramp, bool settled>
void walkLoopLanes (LoopWalk& k, int i0, int i1) noexcept
{
    const bool supplyOn = settled || k.supplyOn;
    const bool shaped = ! settled && (k.deadZoneOn || k.asymmetryOn);
    const bool fused = settled || k.fuseDcBlocker;
    const int F = k.factor;
    const __m128 signMask = _mm_set1_ps (-0.0f);
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps (1.0f), two = _mm_set1_ps (2.0f),
                 four = _mm_set1_ps (4.0f);
    const __m128 attack = _mm_set1_ps (k.attack), release = _mm_set1_ps (k.release);
    const __m128d dcc = _mm_set1_pd (k.dcCoeff);
    float* const out0 = k.channels > 0 ? k.out[0] : nullptr;
    float* const out1 = k.channels > 1 ? k.out[1] : nullptr;
    __m128 state = _mm_setr_ps (k.cs[0], k.cs[1], 0.0f, 0.0f);
    __m128 last = zero;
    __m128 ysBefore = _mm_setr_ps (k.cl[0], k.cl[1], 0.0f, 0.0f);
    __m128 slBefore = one, gBefore = zero;
    __m128d dcx = _mm_setr_pd (k.dcx[0], k.dcx[1]);
    __m128d dcy = _mm_setr_pd (k.dcy[0], k.dcy[1]);
    __m128 env = _mm_set1_ps (k.envelope), peak = env;
    __m128 bias = _mm_set1_ps (k.biasShiftNow);
    __m128 biasRelease = _mm_mul_ps (bias, release), biasAttack = _mm_mul_ps (bias, attack);
    __m128 gv = _mm_set1_ps (k.gNow / 2.0f);

    for (int i = i0; i < i1; ++i)
    {
        const __m128 Sv = _mm_set1_ps (supplyOn ? k.supply[i] : 1.0f);
        const __m128 Dv = _mm_set1_ps (supplyOn ? k.driveScale[i] : 1.0f);
        const __m128 Mv = _mm_set1_ps (supplyOn ? k.couplingScale[i] : 1.0f);
        for (int j = F * i; j < F * i + F; ++j)
        {
            if constexpr (ramp)
            {
                const float t = (float) (k.base + j) * k.periodInverse;
                if (k.biasPrev != k.biasNow)
                {
                    bias = _mm_set1_ps (std::clamp (k.biasPrev + (k.biasNow - k.biasPrev) * t, 0.0f, 100.0f));
                    biasRelease = _mm_mul_ps (bias, release);
                    biasAttack = _mm_mul_ps (bias, attack);
                }
                const float g = k.gPrev != k.gNow ? k.gPrev + (k.gNow - k.gPrev) * t : k.gNow;
                gv = _mm_set1_ps (g / 2.0f);
            }

            // d = 1 / L from the bias-shift follower, in every lane; see clipperOutput.
            __m128 d = one;
            if constexpr (follower)
            {
                const __m128 rise = _mm_sub_ps (peak, env);
                const __m128 falling = _mm_cmple_ps (peak, env);
                d = _mm_add_ps (_mm_add_ps (_mm_mul_ps (bias, env), one), _mm_mul_ps (select (falling, biasRelease, biasAttack), rise));
                env = _mm_add_ps (env, _mm_mul_ps (rise, select (falling, release, attack)));
            }
            const __m128 L = follower ? _mm_div_ps (one, d) : one;
            const __m128 lift = _mm_add_ps (d, supplyOn ? _mm_mul_ps (gv, Mv) : gv);
            const __m128 SL = _mm_mul_ps (Sv, L);

            const __m128 x = _mm_unpacklo_ps (out0 != nullptr ? _mm_load_ss (out0 + j) : zero,
                                              out1 != nullptr ? _mm_load_ss (out1 + j) : zero);
            const __m128 pending = _mm_mul_ps (ysBefore, slBefore);
            const __m128 inputStep = _mm_mul_ps (slBefore, _mm_add_ps (gBefore, gv));
            const __m128 v = _mm_sub_ps (_mm_sub_ps (_mm_sub_ps (x, state), _mm_mul_ps (gBefore, last)),
                                         _mm_mul_ps (ysBefore, inputStep));
            state = _mm_add_ps (state, _mm_mul_ps (_mm_add_ps (last, pending), gBefore));
            last = pending;

            __m128 magnitude = _mm_andnot_ps (signMask, v);
            if (shaped && follower && k.deadZoneOn)
            {
                const __m128 open = _mm_sub_ps (one, L);
                magnitude = _mm_sub_ps (magnitude, _mm_mul_ps (_mm_mul_ps (_mm_set1_ps (k.deadZone), open), open));
            }
            const __m128 u = supplyOn ? _mm_mul_ps (magnitude, Dv) : magnitude;

            const __m128 ud = follower ? _mm_mul_ps (u, d) : u;
            const __m128 A = _mm_sub_ps (lift, ud);
            const __m128 uTerm = follower ? _mm_mul_ps (u, _mm_mul_ps (_mm_mul_ps (four, d), d)) : _mm_mul_ps (four, u);
            const __m128 R = _mm_sqrt_ps (_mm_add_ps (_mm_mul_ps (A, A), uTerm));
            // Lanes with u <= 0 (and unused lanes) give 0; both masks are ready before R is.
            const __m128 uPositive = _mm_cmpgt_ps (u, zero);
            const __m128 aNonNegative = _mm_cmpge_ps (A, zero);
            const __m128 twoUd = _mm_mul_ps (two, ud);
            const __m128 early = select (aNonNegative, _mm_add_ps (twoUd, A), _mm_sub_ps (_mm_mul_ps (two, d), A));
            const __m128 num = select (aNonNegative, twoUd, _mm_sub_ps (R, A));
            const __m128 y0 = _mm_and_ps (uPositive, _mm_div_ps (num, _mm_add_ps (R, early)));
            const __m128 ys = _mm_or_ps (y0, _mm_and_ps (v, signMask));
            const __m128 yo = (shaped && k.asymmetryOn) ? _mm_add_ps (ys, _mm_mul_ps (y0, _mm_set1_ps (k.asymmetry))) : ys;

            ysBefore = ys;
            slBefore = SL;
            gBefore = gv;
            __m128 y = _mm_mul_ps (_mm_mul_ps (L, yo), Sv);

            if constexpr (follower)
            {
                // Without asymmetry |yo S| is y0 S exactly (S > 0). An unused lane 1 carries
                // silence; the maximum over lanes 0 and 1 lands in both, while lanes 2 and 3
                // keep an envelope of their own that nothing reads.
                const __m128 level = shaped ? _mm_andnot_ps (signMask, _mm_mul_ps (yo, Sv)) : _mm_mul_ps (y0, Sv);
                peak = _mm_max_ps (level, _mm_shuffle_ps (level, level, _MM_SHUFFLE (2, 3, 0, 1)));
            }

            if (fused)
            {
                const __m128d in = _mm_cvtps_pd (y);
                const __m128d dc = _mm_add_pd (_mm_sub_pd (in, dcx), _mm_mul_pd (dcc, dcy));
                dcx = in;
                dcy = dc;
                y = _mm_cvtpd_ps (dc);
            }
            if (out0 != nullptr)
                _mm_store_ss (out0 + j, y);
            if (out1 != nullptr)
                _mm_store_ss (out1 + j, _mm_shuffle_ps (y, y, 1));
        }
    }

    if constexpr (follower)
        env = _mm_add_ps (env, _mm_mul_ps (_mm_sub_ps (peak, env), select (_mm_cmple_ps (peak, env), release, attack)));
    const __m128 pending = _mm_mul_ps (ysBefore, slBefore);
    state = _mm_add_ps (state, _mm_mul_ps (_mm_add_ps (last, pending), gBefore));
    alignas (16) float stateOut[4], lastOut[4];
    _mm_store_ps (stateOut, state);
    _mm_store_ps (lastOut, pending);
    _mm_storeu_pd (k.dcx, dcx);
    _mm_storeu_pd (k.dcy, dcy);
    for (int c = 0; c < 2; ++c)
    {
        k.cs[c] = stateOut[c];
        k.cl[c] = lastOut[c];
    }
    k.envelope = _mm_cvtss_f32 (env);
    k.biasShiftNow = _mm_cvtss_f32 (bias);
}
#endif

template <bool follower, bool ramp, bool settled>
void walkLoop (LoopWalk& k, int i0, int i1, bool lanes) noexcept
{
#if QUILLSTRAND_POWERAMP_SSE
    if (lanes)
        return walkLoopLanes<follower, ramp, settled> (k, i0, i1);
#endif
    walkLoopScalar<follower, ramp, settled> (k, i0, i1);
}
} // namespace

bool Stage::runLoop (int C, int n, bool supplyOn, bool fuseDcBlocker)
{
    const int F = factor;
    bool followerUsed = false, couplingUsed = false;

    LoopWalk k {};
    k.out[0] = osChannels[0];
    k.out[1] = osChannels[1];
    k.channels = std::clamp (C, 0, 2);
    k.factor = F;
    k.periodInverse = 1.0f / (float) (16 * F);
    k.supply = supplyBuffer.data();
    k.driveScale = driveScaleBuffer.data();
    k.couplingScale = couplingScaleBuffer.data();
    k.supplyOn = supplyOn;
    k.dcCoeff = dcCoeff;
    k.fuseDcBlocker = fuseDcBlocker;
    auto lane = [&] (const float* v, int c) { return c < C ? v[c] : 0.0f; };
    auto laneD = [&] (const double* v, int c) { return c < C ? v[c] : 0.0; };
    for (int c = 0; c < 2; ++c)
    {
        k.cs[c] = lane (couplingState, c);
        k.cl[c] = lane (couplingLast, c);
        k.dcx[c] = laneD (dcX1, c);
        k.dcy[c] = laneD (dcY1, c);
    }
    const bool lanes = usableSimdLevel (oversampler.simd) != SimdLevel::scalar;

    for (int i0 = 0; i0 < n;)
    {
        const int gp = (blockPhase + i0) & 15;
        const int i1 = std::min (n, i0 + (16 - gp));

        if (gp == 0)
        {
            updateLoopControls();
            pushPull.rationalMode = 1;
            pushPull.asymmetry = asymmetryNow;
            pushPull.asymmetryOn = asymmetryNow != 0.0f ? 1 : 0;
        }

        const bool followerOn = biasShiftPrev > 0.0f || biasShift > 0.0f;
        if (! followerOn && biasShiftActive)
            biasShiftEnvelope = 0.0f;
        biasShiftActive = followerOn ? 1 : 0;
        if (followerOn)
        {
            biasShiftNow = clampOr (biasShift, 0.0f, 100.0f, 0.0f);
            const float attackMs = clampOr (voicing.biasShiftAttackMs, 0.01f, 10000.0f, 4.0f);
            const float releaseMs = clampOr (voicing.biasShiftReleaseMs, 0.01f, 10000.0f, 19.0f);
            if (attackMs != biasShiftAttackMsSeen)
            {
                biasShiftAttack = osRate > 0.0 ? (float) (1.0 - std::exp (-1.0 / (attackMs * 0.001 * osRate))) : 1.0f;
                biasShiftAttackMsSeen = attackMs;
            }
            if (releaseMs != biasShiftReleaseMsSeen)
            {
                biasShiftRelease = osRate > 0.0 ? (float) (1.0 - std::exp (-1.0 / (releaseMs * 0.001 * osRate))) : 1.0f;
                biasShiftReleaseMsSeen = releaseMs;
            }
            followerUsed = true;
        }

        const bool couplingOn = couplingGPrev > 0.0f || couplingG > 0.0f;
        if (couplingActive && ! couplingOn)
        {
            for (int c = 0; c < 2; ++c)
                couplingState[c] = couplingLast[c] = 0.0f;
            k.cs[0] = k.cs[1] = k.cl[0] = k.cl[1] = 0.0f;
        }
        couplingActive = couplingOn ? 1 : 0;
        couplingUsed = couplingUsed || couplingOn;

        k.base = F * gp - F * i0 + 1;
        k.gPrev = couplingGPrev;
        k.gNow = couplingG;
        k.biasPrev = biasShiftPrev;
        k.biasNow = biasShift;
        k.deadZone = deadZone;
        k.deadZoneOn = followerOn && deadZone > 0.0f;
        k.asymmetryOn = pushPull.asymmetryOn != 0;
        k.asymmetry = pushPull.asymmetry;
        k.attack = biasShiftAttack;
        k.release = biasShiftRelease;
        k.biasShiftNow = biasShiftNow;
        k.envelope = biasShiftEnvelope;

        const bool ramp = biasShiftPrev != biasShift || couplingGPrev != couplingG;
        const bool shaped = k.deadZoneOn || k.asymmetryOn;
        const bool settled = ! ramp && supplyOn && ! shaped && fuseDcBlocker;
        if (settled)
            followerOn ? walkLoop<true, false, true> (k, i0, i1, lanes) : walkLoop<false, false, true> (k, i0, i1, lanes);
        else if (followerOn)
            ramp ? walkLoop<true, true, false> (k, i0, i1, lanes) : walkLoop<true, false, false> (k, i0, i1, lanes);
        else
            ramp ? walkLoop<false, true, false> (k, i0, i1, lanes) : walkLoop<false, false, false> (k, i0, i1, lanes);

        biasShiftEnvelope = k.envelope;
        if (followerOn)
            biasShiftNow = k.biasShiftNow;
        i0 = i1;
    }

    for (int c = 0; c < C && c < 2; ++c)
    {
        couplingState[c] = k.cs[c];
        couplingLast[c] = k.cl[c];
        if (fuseDcBlocker)
        {
            dcX1[c] = k.dcx[c];
            dcY1[c] = k.dcy[c];
        }
    }

    if (followerUsed)
        flushTiny (biasShiftEnvelope, 1e-30f);
    if (couplingUsed)
        for (int c = 0; c < 2; ++c)
        {
            flushTiny (couplingState[c], 1e-30f);
            flushTiny (couplingLast[c], 1e-30f);
        }
    return fuseDcBlocker;
}

void Stage::runLoopOff (int C, int n, bool supplyOn)
{
    // Without a coupling corner, follower, asymmetry or dead zone the rational clipper runs
    // open-loop; the other shaper model uses the three-tanh push-pull curve. The program never
    // gets here: every tube has a coupling corner and runs the rational model.
    const int F = factor;
    const bool modelOne = voicing.shaperModel == 1;
    for (int c = 0; c < C; ++c)
    {
        float* x = osChannels[c];
        for (int j = 0; j < n * F; ++j)
        {
            const int k = j / F;
            if (modelOne)
            {
                const float u = supplyOn ? x[j] * driveScaleBuffer[(size_t) k] : x[j];
                float y = u / (1.0f + std::abs (u));
                if (pushPull.asymmetryOn)
                    y += std::abs (y) * pushPull.asymmetry;
                x[j] = supplyOn ? y * supplyBuffer[(size_t) k] : y;
            }
            else
            {
                x[j] = pushPull.transfer (x[j]);
            }
        }
    }
}

} // namespace quillstrand::poweramp
