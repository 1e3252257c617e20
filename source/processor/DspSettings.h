#pragma once

#include "convolution/SlotSettings.h"

#include <atomic>
#include <cstdint>

// The per-block snapshot of every parameter value and cached state flag that
// the block path hands to each stage of the chain. Switches, knobs, choices,
// slopes and effect amounts are cleaned (non-finite values fall back to the
// parameter's default, then clamped); the gains, the slot mix and the slot
// filter frequencies are taken as they are, because the chain guards its gains
// and the slot filters bound their frequencies.
struct DspSettings
{
    struct Amp
    {
        bool ampOn = false;
        int32_t tubeType = 1;     // 0 "6L6", 1 "EL34", 2 "EL84", 3 "KT88"
        bool singleEnded = false;
        float drive = 5.0f;       // knob 0..10
        float depth = 5.0f;       // knob 0..10
        float presence = 5.0f;    // knob 0..10
        float tight = 5.0f;       // knob 0..10
        int32_t supply = 3;
        int32_t bandwidth = 3;
        bool variant = false;
        bool nonRealtime = false;
    };

    struct Fx
    {
        bool fxOn = false;
        bool fxPost = true;         // effects after the cabinets
        bool chorusOn = false;
        float chorusAmount = 0.5f;  // 0..1
        bool delayOn = false;
        float delayMs = 500.0f;     // delay time in milliseconds
        float delayRepeats = 0.35f; // feedback 0..1
        float delayMix = 0.15f;     // 0..1
        bool revOn = true;
        int32_t revMode = 0;        // 0..5
        float revDecay = 2.0f;      // seconds, 0.25..10
        float revMix = 0.2f;        // 0..1
    };

    using Slot = SlotSettings;

    float inputGainDb = 0.0f;
    float outputGainDb = 0.0f;
    float mix = 0.0f; // slot I (0) to slot II (1), not clamped
    bool bypass = false;
    bool slotAReady = false;
    bool slotBReady = false;
    bool twoIrs = false;
    bool monoInput = false;
    Amp amp;
    Fx fx;
    Slot slotA;
    Slot slotB;
};

namespace tarnwell
{

// Rows of the parameter table, in table order. The ids are part of saved
// states and never move, so the capture can index the raw values directly.
enum ParamRow : int
{
    rowInputGain = 0, rowBypass, rowMixAB, rowGain,
    rowTubeDrive, rowTubeType, rowTubeTopo, rowTubeDepth, rowPresence, rowTight,
    rowHpfOnA, rowHpfFreqA, rowLpfOnA, rowLpfFreqA, rowPhaseA, rowTrimOnA, rowMuteA,
    rowHpfOnB, rowHpfFreqB, rowLpfOnB, rowLpfFreqB, rowPhaseB, rowTrimOnB, rowMuteB,
    rowChorusOn, rowChorusDepth, rowDelayOn, rowDelayTime, rowDelayRepeats, rowDelayMix,
    rowRevOn, rowRevMode, rowRevMix, rowFxPos, rowRevDecay,
    rowHpfSlopeA, rowLpfSlopeA, rowHpfSlopeB, rowLpfSlopeB,
    numParamRows
};

// The processor's cached flags that the snapshot carries beside the parameters.
struct DspFlags
{
    bool slotAReady = false;
    bool slotBReady = false;
    bool twoIrs = false;
    bool ampOn = false;
    bool fxOn = false;
    bool nonRealtime = false;
};

// Fills every field of out from the raw parameter values (numParamRows
// pointers in table order; a null pointer reads as a non-finite value) and the
// cached flags. The delay time is computed at 120 bpm; monoInput is false.
// Reads only atomics: no lock, no allocation, callable from any thread.
void fillDspSettings (DspSettings& out, const std::atomic<float>* const* rawValues, const DspFlags& flags) noexcept;

// Delay time in milliseconds for a "delayTime" choice value at a tempo:
// the choice is rounded and clamped (5 when not finite), a tempo that is not
// positive and finite counts as 120 bpm.
float delayTimeMs (float delayTimeChoice, double bpm) noexcept;

// The reverb decay for a block while a mode change waits for the message
// thread's decay sync: the new mode plays with its own remembered decay until
// "revDecay" moves. settledMode is the mode whose decay "revDecay" holds;
// pendingMode (-1 = none) and pendingDecay carry the state from block to block.
float decayForPendingMode (int32_t mode, float decay, int32_t settledMode, float rememberedDecay,
                           int32_t& pendingMode, float& pendingDecay) noexcept;

// Rounds to the nearest integer with halves away from zero and clamps; value
// when not finite gives fallback.
int32_t roundedChoice (float value, int32_t lowest, int32_t highest, int32_t fallback) noexcept;

} // namespace tarnwell
