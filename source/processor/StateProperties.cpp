// The non-automatable state properties carried by the "PARAMS" tree, the
// per-mode reverb decay memory and the compare history's callbacks.

#include "processor/TarnwellAudioProcessor.h"

#include "processor/ExactFloatParameter.h"
#include "state/Migrations.h"
#include "state/Sound.h"

#include <cmath>
#include <limits>

namespace
{
// Turns a raw parameter value into a valid mode index. A null pointer or a non-finite value gives
// mode 0; that test comes before the cast because converting NaN to int is undefined.
int roundedModeOf (const std::atomic<float>* value)
{
    const float raw = value != nullptr ? value->load (std::memory_order_relaxed)
                                       : std::numeric_limits<float>::quiet_NaN();
    if (! std::isfinite (raw))
        return 0;
    return juce::jlimit (0, tarnwell::kReverbModeCount - 1, (int) std::round (raw));
}
} // namespace

juce::var TarnwellAudioProcessor::stateProperty (const char* name, const juce::var& fallback) const
{
    return parameters.state.getProperty (juce::Identifier (name), fallback);
}

// No undo manager is passed, so these writes create no undo step.
void TarnwellAudioProcessor::setStateProperty (const char* name, const juce::var& value)
{
    parameters.state.setProperty (juce::Identifier (name), value, nullptr);
}

// Overwrites whatever the tree already holds. The values for the switches, input source and decays
// equal the fallbacks used by the getters, so a tree lacking one of them reads the same as a fresh
// one; change both together.
void TarnwellAudioProcessor::writeDefaultStateProperties (juce::ValueTree& state)
{
    state.setProperty ("ampOn", false, nullptr);
    state.setProperty ("stateVersion", 1, nullptr);
    state.setProperty ("powerAmpVersion", 2, nullptr);
    state.setProperty ("headTrim", true, nullptr);
    state.setProperty ("inputSource", 0, nullptr);
    state.setProperty ("twoIRs", false, nullptr);
    state.setProperty ("fxOn", false, nullptr);
    for (int mode = 0; mode < tarnwell::kReverbModeCount; ++mode)
        state.setProperty (tarnwell::kDecayPropertyNames[mode], (double) tarnwell::kDecayDefaults[mode], nullptr);
}

//==============================================================================
bool TarnwellAudioProcessor::isHeadTrimOn() const { return (bool) stateProperty ("headTrim", true); }
bool TarnwellAudioProcessor::isAmpOn() const { return (bool) stateProperty ("ampOn", false); }
bool TarnwellAudioProcessor::isTwoIrs() const { return (bool) stateProperty ("twoIRs", false); }
bool TarnwellAudioProcessor::isFxOn() const { return (bool) stateProperty ("fxOn", false); }

int TarnwellAudioProcessor::getInputSource() const
{
    // Clamped on reading, so a stored 5 is reported as 2 while the property itself stays
    // untouched.
    return juce::jlimit (0, 2, (int) stateProperty ("inputSource", 0));
}

void TarnwellAudioProcessor::setHeadTrim (bool on)
{
    setStateProperty ("headTrim", on);
    // Both slots are cut again by the timer, even if the value did not change.
    trimDirtyA.store (true);
    trimDirtyB.store (true);
}

// The tree property is what gets saved; the atomic is a copy readable without touching the tree,
// which is not thread-safe. Both must be written together.
void TarnwellAudioProcessor::setTwoIrs (bool on)
{
    setStateProperty ("twoIRs", on);
    cachedTwoIrs.store (on, std::memory_order_relaxed);
    curveRequest.store (true);
}

void TarnwellAudioProcessor::setAmpOn (bool on)
{
    setStateProperty ("ampOn", on);
    cachedAmpOn.store (on, std::memory_order_relaxed);
    // Must follow the property write, because the latency is worked out from the stored property
    // and not from the argument.
    updateLatencyFromAmp();
}

void TarnwellAudioProcessor::setFxOn (bool on)
{
    setStateProperty ("fxOn", on);
    cachedFxOn.store (on, std::memory_order_relaxed);
}

void TarnwellAudioProcessor::updateLatencyFromAmp()
{
    setLatencySamples (isAmpOn() ? tarnwell::kPowerAmpLatency : 0);
}

// Needed after the tree is replaced as a whole, since that bypasses the setters and leaves the
// atomics with the old values.
void TarnwellAudioProcessor::refreshCachedFlags()
{
    cachedInputSource.store (getInputSource(), std::memory_order_relaxed);
    cachedTwoIrs.store (isTwoIrs(), std::memory_order_relaxed);
    cachedAmpOn.store (isAmpOn(), std::memory_order_relaxed);
    cachedFxOn.store (isFxOn(), std::memory_order_relaxed);
}

//==============================================================================
float TarnwellAudioProcessor::storedDecayForMode (int mode) const
{
    // The mode is clamped before it indexes the name and default tables.
    mode = juce::jlimit (0, tarnwell::kReverbModeCount - 1, mode);
    const float fallback = tarnwell::kDecayDefaults[mode];
    const float v = (float) stateProperty (tarnwell::kDecayPropertyNames[mode], (double) fallback);

    if (! std::isfinite (v))
        return fallback;
    // Keeps the decay within 0.25 to 10: a stored 0.1 reads as 0.25 and 12 as 10.
    return v < 0.25f ? 0.25f : std::min (10.0f, v);
}

// Rebuilds the atomics from the tree. Recording the current mode as well makes the next
// syncReverbDecayForMode see no mode change, so it does not recall a decay over the one just
// loaded.
void TarnwellAudioProcessor::reloadDecayMemory()
{
    for (int mode = 0; mode < tarnwell::kReverbModeCount; ++mode)
        modeDecays[(size_t) mode].store (storedDecayForMode (mode), std::memory_order_relaxed);
    reverbMode.store (roundedModeOf (revModeValue), std::memory_order_relaxed);
}

// Tells a mode change from a decay change by comparing with the last recorded mode. Say mode 0
// gives way to mode 2, whose stored decay is 4.0: the first call records 2 and sets the parameter
// to 4.0, and the next finds both equal and writes nothing. If mode and decay changed together,
// the recalled decay wins and the new one is not stored.
void TarnwellAudioProcessor::syncReverbDecayForMode()
{
    const int mode = roundedModeOf (revModeValue);

    // Brought into the same range as storedDecayForMode, so the comparison further down is like
    // for like.
    float decay = revDecayValue != nullptr ? revDecayValue->load (std::memory_order_relaxed)
                                           : std::numeric_limits<float>::quiet_NaN();
    if (! std::isfinite (decay))
        decay = tarnwell::kDecayDefaults[mode];
    else
        decay = decay < 0.25f ? 0.25f : std::min (10.0f, decay);

    if (mode != reverbMode.load (std::memory_order_relaxed))
    {
        // The mode changed: recall its decay. The parameter change comes back
        // through the listener and lands in the branch below.
        reverbMode.store (mode, std::memory_order_relaxed);
        // The new mode is recorded before this call; otherwise a sync set off by the notification
        // would still see a mode change and recall again.
        if (auto* decayParameter = tarnwell::findExactParameter (parameters, "revDecay"))
            decayParameter->setPlainValueNotifyingHost (storedDecayForMode (mode));
        return;
    }

    // The decay changed within the mode: remember it.
    if (storedDecayForMode (mode) == decay)
        return;

    const char* name = tarnwell::kDecayPropertyNames[mode];
    // The exact comparison works because a float stored as a double converts back to the same
    // float. The fallback of -1 lies outside the decay range, so a missing property counts as
    // different.
    if ((float) stateProperty (name, -1.0) != decay)
        setStateProperty (name, (double) decay);
    modeDecays[(size_t) mode].store (decay, std::memory_order_relaxed);
}

//==============================================================================
juce::ValueTree TarnwellAudioProcessor::captureSoundTree()
{
    return Sound::toValueTree (Sound::fromProcessor (*this));
}

// Replaces parameters first and loads the slots afterwards, because loading an IR cuts it by the
// trim settings then in force. A sound without a valid parameter tree leaves the parameters alone,
// but its slots are still loaded.
void TarnwellAudioProcessor::applySoundTree (const juce::ValueTree& tree)
{
    const auto sound = Sound::fromValueTree (tree);

    if (sound.params.isValid())
    {
        // ValueTree copies share their data, so the migrations need a real copy; the hash below
        // relies on the sound being unmigrated.
        auto params = sound.params.createCopy();

        // Every migration runs, whatever the earlier ones returned.
        bool changed = false;
        // Each call stands left of the ||, since on the right it would be skipped once changed is
        // true.
        changed = migratePowerAmp (params) || changed;
        changed = migrateAmpOn (params) || changed;
        changed = migrateTwoIrs (params, sound.slotB) || changed;
        changed = migrateFx (params) || changed;
        changed = migrateReverbDecays (params) || changed;
        changed = migrateFilterSlopes (params) || changed;

        // Walked backwards so that a removal does not shift the children still to be visited.
        // PARAM entries whose id matches no current parameter are dropped; other child types stay.
        for (int i = params.getNumChildren(); --i >= 0;)
        {
            const auto child = params.getChild (i);
            if (child.hasType ("PARAM") && parameters.getParameter (child.getProperty ("id").toString()) == nullptr)
            {
                params.removeChild (i, nullptr);
                changed = true;
            }
        }

        // Taken once, from the sound as it arrived; later sounds do not overwrite it until it is
        // cleared.
        if (changed && legacyFingerprint.isEmpty())
            legacyFingerprint = legacySoundHash (sound);

        // The new state carries its own decay memory: no sync from the replacement itself.
        decaySyncSuppressed = true;
        tarnwell::replaceStateExactly (parameters, params);
        decaySyncSuppressed = false;
        // Drops a sync requested during the replacement, which the timer would otherwise run now
        // that suppression is off.
        decaySyncPending.store (false);

        reloadDecayMemory();
    }

    refreshCachedFlags();

    // Local copies, because loadSlotIr updates the reference it is given, for example its status,
    // and sound is const.
    auto slotA = sound.slotA;
    loadSlotIr (0, slotA);
    auto slotB = sound.slotB;
    loadSlotIr (1, slotB);

    updateLatencyFromAmp();
}
