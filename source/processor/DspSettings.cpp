/*
 * Turns the plugin's raw parameter values into one DspSettings block. fillDspSettings loads the
 * rows one by one, passes switches, choices and most ranged values through small helpers that
 * replace unusable input, and copies in the caller's flags. The rows are separate relaxed loads,
 * so a block filled during a parameter change can mix old and new values. decayForPendingMode
 * keeps its state in the caller's variables between calls.
 */
#include "processor/DspSettings.h"

#include "processor/Delay.h"
#include "processor/TarnwellAudioProcessor.h"

#include <cmath>

namespace tarnwell
{
namespace
{
// A null table or entry reads as NaN, so one path serves both missing and non-finite parameters:
// the helpers' fallbacks.
float read (const std::atomic<float>* const* raw, int row) noexcept
{
    const auto* p = raw != nullptr ? raw[row] : nullptr;
    return p != nullptr ? p->load (std::memory_order_relaxed) : std::numeric_limits<float>::quiet_NaN();
}

// NaN fails the comparison, so an unreadable switch counts as off.
bool isOn (float value) noexcept { return value > 0.5f; }

// Non-finite gives the fallback; then the lower bound, then the upper bound.
float cleaned (float value, float lowest, float highest, float fallback) noexcept
{
    // This test must come first: NaN would fail both comparisons below and be returned.
    if (! std::isfinite (value))
        return fallback;
    if (value < lowest)
        return lowest;
    return value > highest ? highest : value;
}

float finiteOrDefault (float value, int row) noexcept
{
    // Only non-finite values are replaced; a finite one outside the parameter's range passes
    // unchanged.
    return std::isfinite (value) ? value : kParamSpecs[row].defaultValue;
}

void fillSlot (DspSettings::Slot& slot, const std::atomic<float>* const* raw,
               int hpfOn, int hpfFreq, int lpfOn, int lpfFreq, int phase, int mute, int hpfSlope, int lpfSlope) noexcept
{
    slot.hpfOn = isOn (read (raw, hpfOn));
    slot.lpfOn = isOn (read (raw, lpfOn));
    slot.phase = isOn (read (raw, phase));
    slot.mute = isOn (read (raw, mute));
    // A host can send a non-finite cutoff; the filters would turn it into NaN output.
    slot.hpfFreq = finiteOrDefault (read (raw, hpfFreq), hpfFreq);
    slot.lpfFreq = finiteOrDefault (read (raw, lpfFreq), lpfFreq);
    slot.hpfSlope = roundedChoice (read (raw, hpfSlope), 0, 3, 1);
    slot.lpfSlope = roundedChoice (read (raw, lpfSlope), 0, 3, 1);
    slot.level = 1.0f;
}
} // namespace

int32_t roundedChoice (float value, int32_t lowest, int32_t highest, int32_t fallback) noexcept
{
    if (! std::isfinite (value))
        return fallback;

    const float r = std::round (value); // halves away from zero
    // The bounds are compared as floats before the cast, because converting an out-of-range float
    // to int32_t is undefined.
    if (r <= (float) lowest)
        return lowest;
    if (r >= (float) highest)
        return highest;
    return (int32_t) r;
}

// While mode differs from settledMode, a decay that has not moved since the change gives way to
// the remembered one. With a decay of 3 at the change and 6 remembered, the result is 6; once
// decay reads 3.5, it is 3.5.
float decayForPendingMode (int32_t mode, float decay, int32_t settledMode, float rememberedDecay,
                           int32_t& pendingMode, float& pendingDecay) noexcept
{
    if (mode == settledMode)
    {
        // Forgets the pending change, so the next one captures its decay afresh.
        pendingMode = -1;
        return decay;
    }

    // Starts equal to decay, so the first call after a mode change passes the comparison below.
    float seen = decay;
    if (mode == pendingMode)
    {
        seen = pendingDecay;
    }
    else
    {
        pendingMode = mode;
        pendingDecay = decay;
    }

    if (decay == seen && std::isfinite (rememberedDecay))
        return rememberedDecay < 0.25f ? 0.25f : (rememberedDecay > 10.0f ? 10.0f : rememberedDecay);

    return decay;
}

float delayTimeMs (float delayTimeChoice, double bpm) noexcept
{
    const int index = roundedChoice (delayTimeChoice, 0, 12, 5);
    const double tempo = (bpm > 0.0 && std::isfinite (bpm)) ? bpm : 120.0;
    // Choice 7 is 0.75 beats, 375 ms at 120 bpm. Slow tempos can exceed the 6100 ms limit of
    // Delay::setTime: four beats at 30 bpm give 8000 ms.
    return (float) ((double) kDelayNoteBeats[index] * 60000.0 / tempo);
}

void fillDspSettings (DspSettings& out, const std::atomic<float>* const* raw, const DspFlags& flags) noexcept
{
    out.inputGainDb = read (raw, rowInputGain);
    out.outputGainDb = read (raw, rowGain);
    out.mix = read (raw, rowMixAB) * 0.01f;
    out.bypass = isOn (read (raw, rowBypass));
    out.slotAReady = flags.slotAReady;
    out.slotBReady = flags.slotBReady;
    out.twoIrs = flags.twoIrs;
    out.monoInput = false;

    auto& amp = out.amp;
    amp.ampOn = flags.ampOn;
    amp.tubeType = roundedChoice (read (raw, rowTubeType), 0, 3, 1);
    amp.singleEnded = isOn (read (raw, rowTubeTopo));
    amp.drive = cleaned (read (raw, rowTubeDrive), 0.0f, 10.0f, 5.0f);
    amp.depth = cleaned (read (raw, rowTubeDepth), 0.0f, 10.0f, 5.0f);
    amp.presence = cleaned (read (raw, rowPresence), 0.0f, 10.0f, 5.0f);
    amp.tight = cleaned (read (raw, rowTight), 0.0f, 10.0f, 5.0f);
    amp.supply = 3;
    amp.bandwidth = 3;
    amp.variant = false;
    amp.nonRealtime = flags.nonRealtime;

    auto& fx = out.fx;
    fx.fxOn = flags.fxOn;
    fx.fxPost = isOn (read (raw, rowFxPos));
    fx.chorusOn = isOn (read (raw, rowChorusOn));
    fx.chorusAmount = cleaned (read (raw, rowChorusDepth), 0.0f, 100.0f, 50.0f) * 0.01f;
    fx.delayOn = isOn (read (raw, rowDelayOn));
    fx.delayMs = delayTimeMs (read (raw, rowDelayTime), 120.0);
    fx.delayRepeats = cleaned (read (raw, rowDelayRepeats), 0.0f, 100.0f, 35.0f) * 0.01f;
    fx.delayMix = cleaned (read (raw, rowDelayMix), 0.0f, 100.0f, 15.0f) * 0.01f;
    fx.revOn = isOn (read (raw, rowRevOn));
    fx.revMode = roundedChoice (read (raw, rowRevMode), 0, 5, 0);
    // Needs revMode set first, since the fallback decay is looked up by mode.
    fx.revDecay = cleaned (read (raw, rowRevDecay), 0.25f, 10.0f, kDecayDefaults[fx.revMode]);
    fx.revMix = cleaned (read (raw, rowRevMix), 0.0f, 100.0f, 20.0f) * 0.01f;

    fillSlot (out.slotA, raw, rowHpfOnA, rowHpfFreqA, rowLpfOnA, rowLpfFreqA, rowPhaseA, rowMuteA, rowHpfSlopeA, rowLpfSlopeA);
    fillSlot (out.slotB, raw, rowHpfOnB, rowHpfFreqB, rowLpfOnB, rowLpfFreqB, rowPhaseB, rowMuteB, rowHpfSlopeB, rowLpfSlopeB);
}

} // namespace tarnwell
