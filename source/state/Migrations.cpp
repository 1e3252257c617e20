/*
 * Brings the parameter tree of an earlier release up to date in place. Values live in PARAM
 * children, found by id, while markers and some settings are properties of the tree itself,
 * sometimes under the same name. A step looks for its own property or child and leaves the tree
 * alone when that is there, so running it again changes nothing. migrateAll keeps the order the
 * steps depend on: migratePowerAmp settles the ampOn child before migrateAmpOn copies it into a
 * property, and migrateFx writes the revMode child by which migrateReverbDecays picks a decay.
 */
#include "state/Migrations.h"

#include "processor/Parameters.h"

#include <cmath>
#include <optional>

namespace
{
    const juce::Identifier kParam ("PARAM"), kId ("id"), kValue ("value");

    // The first match wins. The result is a handle, so setting a property on it changes the tree;
    // when nothing matches it is invalid.
    juce::ValueTree findParam (const juce::ValueTree& tree, const juce::String& id)
    {
        for (const auto& child : tree)
            if (child.hasType (kParam) && child.getProperty (kId).toString() == id)
                return child;

        return {};
    }

    // Unlike readParamOr, this tells a missing or non-finite value from a real one, for callers
    // whose default depends on other parameters.
    std::optional<float> readParam (const juce::ValueTree& tree, const juce::String& id)
    {
        const auto child = findParam (tree, id);

        if (! child.isValid() || ! child.hasProperty (kValue))
            return std::nullopt;

        const auto v = (float) (double) child.getProperty (kValue);
        return std::isfinite (v) ? std::optional<float> (v) : std::nullopt;
    }

    float readParamOr (const juce::ValueTree& tree, const juce::String& id, float fallback)
    {
        // No validity check is needed: an invalid tree returns the default given to getProperty.
        const auto child = findParam (tree, id);
        const auto v = (float) (double) child.getProperty (kValue, (double) fallback);
        return std::isfinite (v) ? v : fallback;
    }

    // Changes the child with this id, or appends one when there is none. The handle stays tied to
    // the appended child, so the value set last reaches the tree in both cases.
    void writeParam (juce::ValueTree& tree, const juce::String& id, float value)
    {
        auto child = findParam (tree, id);

        if (! child.isValid())
        {
            child = juce::ValueTree (kParam);
            child.setProperty (kId, id, nullptr);
            tree.appendChild (child, nullptr);
        }

        child.setProperty (kValue, value, nullptr);
    }

    // Reverb type names of the legacy "revType" numbers.
    const char* const kLegacyReverbNames[] = { "Ambience", "Room", "Hall", "Plate", "Spring", "Modulated" };

    // Per-mode default decays in seconds, in "revMode" order.
    const char* const kDecayProperties[] = { "revDecayPlate", "revDecayHall", "revDecayAmbience",
                                             "revDecayRoom", "revDecayModulated", "revDecaySpring" };
    // The index pairs with the property names above: mode 1 is revDecayHall with 3.5 seconds. The
    // two lists must keep the same order.
    const float kDecayDefaultSeconds[] = { 2.0f, 3.5f, 0.8f, 1.3f, 3.0f, 2.6f };
}

// Reads everything it needs before the first write, because the new values go under the ids of the
// old ones.
bool migratePowerAmp (juce::ValueTree& params)
{
    if (! params.isValid() || params.hasProperty ("powerAmpVersion"))
        return false;

    const auto ampOnValue = readParam (params, "ampOn");
    const auto ampModeValue = readParam (params, "ampMode");
    // Both switches must be present and on; a missing one counts as off.
    const bool amp = ampOnValue.has_value() && *ampOnValue > 0.5f
                  && ampModeValue.has_value() && *ampModeValue > 0.5f;

    // The default for a missing type or drive depends on whether the amp was on.
    const float typeSource = readParam (params, "tubeType").value_or (amp ? 0.0f : 1.0f);
    const float driveSource = readParam (params, "tubeDrive").value_or (amp ? 10.0f : 18.0f);
    const auto topo = readParam (params, "tubeTopo");
    const auto depth = readParam (params, "tubeDepth");

    // std::nearbyint rounds halves to even in the default rounding mode.
    const float tubeType = juce::jlimit (0.0f, 3.0f, (float) std::nearbyint ((double) typeSource));
    // Maps 0..36 onto 0..10. A missing drive gives 18 / 36 * 10 = 5 without the amp and 10 / 36 *
    // 10 = 2.78 with it.
    const float drive = juce::jlimit (0.0f, 10.0f, driveSource / 36.0f * 10.0f);
    // Maps 0..100 onto 0..10, so 50 becomes 5, which is also the value for a missing depth.
    const float tubeDepth = juce::jlimit (0.0f, 10.0f, depth.has_value() ? *depth / 10.0f : 5.0f);

    writeParam (params, "ampOn", amp ? 1.0f : 0.0f);
    writeParam (params, "tubeType", tubeType);
    writeParam (params, "tubeTopo", topo.has_value() && *topo > 0.5f ? 1.0f : 0.0f);
    writeParam (params, "tubeDrive", drive);
    writeParam (params, "tubeDepth", tubeDepth);
    // This marker keeps the scaling from happening twice: a drive of 18 becomes 5, and a second
    // pass would make it 1.39.
    params.setProperty ("powerAmpVersion", 2, nullptr);
    return true;
}

bool migrateAmpOn (juce::ValueTree& params)
{
    // Asks for the property only. The PARAM child with the same id does not count, and is where
    // the value comes from.
    if (! params.isValid() || params.hasProperty ("ampOn"))
        return false;

    const auto v = (float) (double) findParam (params, "ampOn").getProperty (kValue, 0.0);
    params.setProperty ("ampOn", std::isfinite (v) && v > 0.5f, nullptr);
    return true;
}

bool migrateTwoIrs (juce::ValueTree& params, const SlotRef& slotB)
{
    if (! params.isValid() || params.hasProperty ("twoIRs"))
        return false;

    // Any status other than Empty turns this on, not just Ready.
    params.setProperty ("twoIRs", slotB.status != SlotRef::Empty, nullptr);
    return true;
}

bool migrateFx (juce::ValueTree& params)
{
    if (! params.isValid() || params.hasProperty ("fxOn"))
        return false;

    // These values stand as they are when the tree has no "reverbOn" property; the effects are
    // then off as a whole.
    float chorusOn = 0.0f, chorusDepth = 50.0f, delayOn = 0.0f, delayTime = 5.0f,
          delayRepeats = 35.0f, delayMix = 15.0f, revOn = 1.0f, revMode = 0.0f,
          revMix = 20.0f, fxPos = 1.0f;
    bool fxOn = false;

    if (params.hasProperty ("reverbOn"))
    {
        fxOn = (bool) params.getProperty ("reverbOn");
        params.removeProperty ("reverbOn", nullptr);

        // The clamp keeps the number within the six names, and readParamOr has already replaced a
        // non-finite one, so the index is valid. A missing type counts as 3, Plate.
        const int legacyType = (int) std::round (juce::jlimit (0.0f, 5.0f, readParamOr (params, "revType", 3.0f)));
        // The new number is found by name, as the legacy numbers follow the order of their own
        // list. A name the current list lacks gives -1, which becomes 0 below.
        const int position = tarnwell::reverbModeNames().indexOf (kLegacyReverbNames[legacyType]);

        // The legacy Spring and Modulated types do not carry over; they become Plate.
        revMode = (float) (position >= 0 && position <= 3 ? position : 0);
        revMix = juce::jlimit (0.0f, 100.0f, readParamOr (params, "revMix", 20.0f));
        fxPos = readParamOr (params, "revPos", 1.0f) > 0.5f ? 1.0f : 0.0f;
    }

    params.setProperty ("fxOn", fxOn, nullptr);

    // These writes replace values already stored under the same ids, so the legacy "revMix" has to
    // be read before this point.
    writeParam (params, "chorusOn", chorusOn);
    writeParam (params, "chorusDepth", chorusDepth);
    writeParam (params, "delayOn", delayOn);
    writeParam (params, "delayTime", delayTime);
    writeParam (params, "delayRepeats", delayRepeats);
    writeParam (params, "delayMix", delayMix);
    writeParam (params, "revOn", revOn);
    writeParam (params, "revMode", revMode);
    writeParam (params, "revMix", revMix);
    writeParam (params, "fxPos", fxPos);
    return true;
}

bool migrateReverbDecays (juce::ValueTree& params)
{
    if (! params.isValid() || params.hasProperty ("revDecayPlate"))
        return false;

    // A missing mode reads as 0. The clamp to 0..5 keeps the result a valid index into both decay
    // lists.
    const auto raw = (double) findParam (params, "revMode").getProperty (kValue, 0.0);
    const int mode = std::isfinite (raw) ? (int) std::round (juce::jlimit (0.0, 5.0, raw)) : 0;

    for (int m = 0; m < 6; ++m)
        params.setProperty (kDecayProperties[m], (double) kDecayDefaultSeconds[m], nullptr);

    // The decay in use follows the current mode: mode 2 gets 0.8 seconds. A "revDecay" already
    // there is replaced.
    writeParam (params, "revDecay", kDecayDefaultSeconds[mode]);
    return true;
}

bool migrateFilterSlopes (juce::ValueTree& params)
{
    if (! params.isValid())
        return false;

    bool changed = false;

    for (const char* id : { "hpfSlopeA", "lpfSlopeA", "hpfSlopeB", "lpfSlopeB" })
    {
        // There is no marker for this step: each id is tested by itself, so a tree that has some
        // of them gains only the rest.
        if (! findParam (params, id).isValid())
        {
            juce::ValueTree child (kParam);
            child.setProperty (kId, id, nullptr);
            child.setProperty (kValue, 1.0f, nullptr);
            params.appendChild (child, nullptr);
            changed = true;
        }
    }

    return changed;
}

bool migrateAll (juce::ValueTree& params, const SlotRef& slotB)
{
    bool changed = migratePowerAmp (params);
    // The step stands before the ||, so it runs even when an earlier one has already reported a
    // change.
    changed = migrateAmpOn (params) || changed;
    changed = migrateTwoIrs (params, slotB) || changed;
    changed = migrateFx (params) || changed;
    changed = migrateReverbDecays (params) || changed;
    changed = migrateFilterSlopes (params) || changed;
    return changed;
}
