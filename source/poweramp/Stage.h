#pragma once

#include "dsp/SvfStage.h"
#include "poweramp/FilterDesigns.h"
#include "poweramp/Oversampler.h"
#include "poweramp/Shapers.h"
#include "poweramp/StageRecords.h"

#include <cstdint>
#include <vector>

namespace quillstrand::poweramp
{

/** One complete power-amp stage: tone filters, input gain with supply sag, upsampling, a
    rational soft clipper solved inside a coupling feedback loop with a bias-shift follower,
    a 10 Hz DC blocker, decimation, then the bell, voicing and output filters and the make-up
    gain. The PowerAmp owns four, differing only in the oversampling factor.

    prepare() allocates (message thread, audio stopped); update(), run() and reset() are
    audio-thread safe and never allocate.
*/
class Stage
{
public:
    Stage();

    /** Sizes the buffers for maxBlock base-rate samples at the given oversampling factor. */
    void prepare (int maxBlock, int factor, int tapsPerPhase, int oversamplerMode, double sampleRate);

    /** Clears all signal state; configuration, coefficients and targets stay. */
    void reset();

    /** Takes one segment's parameters as targets (no state is touched). */
    void update (const Params& params, const Voicing& voicing);

    /** Processes up to two channels in place. False, touching nothing, when refused. */
    bool run (float* const* channels, int numChannels, int numSamples);

    int oversamplerMode() const noexcept { return oversampler.mode; }
    int oversamplerTapsPerPhase() const noexcept { return oversampler.polyphase.tapsPerPhase; }

    // The kernel and its sections.
    void process (float* const* channels, int numChannels, int numSamples);
    void updateLoopControls();
    void runToneFilters (float* const* channels, int numChannels, int numSamples, int phase);
    void runBellAndVoicing (float* const* channels, int numChannels, int numSamples, int phase, bool withBell);
    void runOutputFilters (float* const* channels, int numChannels, int numSamples, int phase);
    bool toneFiltersIdle() const noexcept;
    bool outputFiltersIdle() const noexcept;
    void updateToneFilters();
    void updateVoicingFilters();
    void updateOutputFilters();
    void updateBell();
    void updateAirShelf();

    // Tone slots: log2 Hz, dB, log2 Q of the bands.
    enum ToneIndex
    {
        profileShelfHzIndex = 0, profileShelfDbIndex, resonanceHzIndex, resonanceDbIndex, resonanceQIndex,
        presenceBHzIndex, presenceBDbIndex, presenceBQIndex, levelDbIndex, tightCutHzIndex, tightCutDbIndex,
        tightShelfHzIndex, tightShelfDbIndex, presenceAHzIndex, presenceADbIndex, presenceAQIndex,
        depthAHzIndex, depthADbIndex, depthAQIndex, tightBumpHzIndex, tightBumpDbIndex,
        depthBHzIndex, depthBDbIndex, depthBQIndex, lowShelfHzIndex, lowShelfDbIndex,
        highBellHzIndex, highBellDbIndex, highBellQIndex, bellHzIndex, bellDbIndex, bellQIndex
    };

    // Configuration
    double sampleRate = 0.0;
    std::int32_t maxBlock = 0;
    std::int32_t factor = 4;
    std::int32_t tapsPerPhase = 64;

    Oversampler oversampler;

    std::vector<float> osStorage[2]; ///< the decimator's history area, then maxBlock x factor samples
    float* osChannels[2] { nullptr, nullptr };

    PushPullShaper pushPull;

    // DC blocker
    double dcCoeff = 0.0;
    double dcX1[2] {};
    double dcY1[2] {};

    // Supply follower
    double envelopeRate = 48000.0;
    float sagEnvelope = 0.0f, sagAttack = 0.0f, sagRelease = 0.0f, sagGain = 1.0f, sagDepthClamped = 0.0f;

    // Oversampled loop
    double osRate = 0.0;
    float biasShiftNow = 0.0f, biasShiftAttack = 0.0f, biasShiftRelease = 0.0f;
    float biasShiftAttackMsSeen = -1.0f, biasShiftReleaseMsSeen = -1.0f, biasShiftEnvelope = 0.0f;
    float biasShiftTarget = 0.0f, biasShift = 0.0f, biasShiftPrev = 0.0f;
    float asymmetryTarget = 0.0f, asymmetryNow = 0.0f;
    float deadZoneTarget = 0.0f, deadZone = 0.0f;
    std::uint8_t biasShiftActive = 0;
    float couplingHzTarget = 0.0f, couplingHz = 0.0f;
    float couplingGPrev = 0.0f, couplingG = 0.0f;
    float couplingState[2] {}, couplingLast[2] {};
    std::uint8_t couplingActive = 0;

    // Base-rate state-variable sections
    SvfStage airShelf, lowSagShelf, bell, emphasisLow, emphasisHigh;

    // Per base-rate sample of the chunk, read by the oversampled loop
    std::vector<float> supplyBuffer, driveScaleBuffer, couplingScaleBuffer;

    Voicing voicing;

    // Block-smoothed targets
    float inputGainTarget = 1.0f, makeupGainTarget = 1.0f, singleEndedMixTarget = 0.0f, shaperDriveTarget = 1.0f,
          pushPullOffsetTarget = 0.0f, singleEndedBiasTarget = 0.0f, pushPullBiasTarget = 0.0f,
          supplyAmountTarget = 0.0f, airAmountTarget = 0.0f, lowSagAmountTarget = 0.0f, emphasisAmountTarget = 0.0f,
          coreAmountTarget = 0.0f, sagShiftAmountTarget = 0.0f, driveCompensation = 0.0f;

    // Tone parameters
    float toneTargets[32] {};
    float toneCurrent[32] {};
    float voicingFilterValues[8] {};
    float controlCoeff = 1.0f;
    std::int32_t blockPhase = 0;

    RampedBiquad profileShelf, resonance, presenceB, tightCut, voicingLowShelf, voicingHighBell;

    // Band bookkeeping: on flags and the smoothed values behind the last design
    float levelGain = 1.0f, levelStep = 0.0f, levelTarget = 1.0f, levelDbUsed = 0.0f;
    bool profileShelfOn = false, resonanceOn = false, presenceBOn = false, levelOn = false,
         voicingLowShelfOn = false, voicingHighBellOn = false, tightCutOn = false;
    float tightCutLast[2] {}, profileShelfLast[2] {}, resonanceLast[3] {}, presenceBLast[3] {};
    float profileShelfQ = 0.0f, profileShelfQUsed = 0.0f;
    float voicingLowShelfLast[2] {}, voicingHighBellLast[3] {};
    float bellLast[2] {}, bellLastQ = 0.0f;
    bool bellActive = false, airActive = false;
    float airBaseMix = 1.0f;
    float airLast[4] {};

    RampedBiquad tightShelf, presenceA, depthA, tightBump, depthB;
    bool tightShelfOn = false, presenceAOn = false, depthAOn = false, tightBumpOn = false, depthBOn = false;
    float tightShelfLast[2] {}, presenceALast[3] {}, depthALast[3] {}, tightBumpLast[2] {}, depthBLast[3] {};

    // Supply
    float sagDepthTarget = 0.0f, sagDepthCurrent = 0.0f, rippleDepthTarget = 0.0f, rippleDepthCurrent = 0.0f,
          rippleHz = 100.0f, sagCouplingTarget = 0.0f, sagCouplingCurrent = 0.0f;
    std::int64_t rippleClock = 0;

    // Smoothed values of the block-smoothed targets
    float inputGainCurrent = 1.0f, makeupGainCurrent = 1.0f, singleEndedMixCurrent = 0.0f, shaperDriveCurrent = 1.0f,
          pushPullOffsetCurrent = 0.0f, singleEndedBiasCurrent = 0.0f, pushPullBiasCurrent = 0.0f,
          supplyAmountCurrent = 0.0f, airAmountCurrent = 0.0f, lowSagAmountCurrent = 0.0f,
          emphasisAmountCurrent = 0.0f, coreAmountCurrent = 0.0f, sagShiftAmountCurrent = 0.0f;

    // Output core and block state
    float coreLow[2] {}, coreHigh[2] {};
    float compensationGain = 1.0f;
    float inputGainPrev = 1.0f, outputGainPrev = 1.0f;
    bool primed = false;
    std::int32_t activeChannels = 0;
    bool sectionWasOn[6] {}; ///< air shelf, low sag shelf, bell, band pair, output core, supply

private:
    bool runLoop (int numChannels, int numSamples, bool supplyOn, bool fuseDcBlocker);
    void runLoopOff (int numChannels, int numSamples, bool supplyOn);
    void runDcBlocker (int numChannels, int numSamples, bool coreOn, float aLo, float aHi, float coreShape);
};

} // namespace quillstrand::poweramp
