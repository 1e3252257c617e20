/*
 * Checks that continuous parameters keep a float exactly, instead of a value rounded by the trip
 * through the host's 0 to 1 position. Values enter by plain value, by host position or by a
 * replaced state, and are then read back from the parameter, from the tree's raw value and from a
 * listener. Most comparisons use the text from exactText, with no tolerance, so a tiny drift
 * between these views fails.
 */
#include <gtest/gtest.h>

#include "processor/ExactFloatParameter.h"
#include "processor/Parameters.h"
#include "support/ExactValues.h"
#include "support/ParameterTreeHost.h"

#include <cmath>
#include <limits>
#include <vector>

using exactvalues::exactText;

namespace
{
// What the parameter tree's listeners were told.
struct Heard : juce::AudioProcessorValueTreeState::Listener
{
    void parameterChanged (const juce::String&, float newValue) override { values.push_back (newValue); }
    std::vector<float> values;
};

const char* const kContinuousIds[] = { "hpfFreqA", "lpfFreqB", "revDecay", "tubeDrive", "inputGain", "mixAB" };
} // namespace

TEST (ExactFloatParameter, EveryContinuousRowIsOneAndStartsAtItsDefaultExactly)
{
    ParameterTreeHost host;
    for (const auto& spec : tarnwell::kParamSpecs)
    {
        // The comparison works both ways: a Float row without an exact parameter fails, and so
        // does a row of another kind that has one.
        auto* exact = tarnwell::findExactParameter (host.tree, spec.id);
        EXPECT_EQ (exact != nullptr, spec.kind == tarnwell::ParamKind::Float) << spec.id;
        if (exact != nullptr)
        {
            EXPECT_EQ (exactText (exact->plainValue()), exactText (spec.defaultValue)) << spec.id;
            EXPECT_EQ (exactText (host.raw (spec.id)), exactText (spec.defaultValue)) << spec.id;
        }
    }
}

TEST (ExactFloatParameter, AValueSetByValueIsTheValueEverywhere)
{
    ParameterTreeHost host;
    struct Case { const char* id; float value; };
    const Case cases[] = {
        { "lpfFreqA", 1818.19153f }, { "hpfFreqB", 146.394852f }, { "revDecay", 2.0f },
        { "revDecay", 9.99999f }, { "tubeDrive", 0.4f }, { "lpfFreqA", 11999.9f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto& parameter = host.exact (c.id);
        Heard heard;
        host.tree.addParameterListener (c.id, &heard);
        parameter.setPlainValueNotifyingHost (c.value);
        // The tree keeps only a pointer to `heard`, which dies at the end of this pass, so it must
        // be removed first. Doing it before the ASSERT below also covers the early return of a
        // failed assertion.
        host.tree.removeParameterListener (c.id, &heard);

        EXPECT_EQ (exactText (parameter.plainValue()), exactText (c.value));
        EXPECT_EQ (exactText (host.raw (c.id)), exactText (c.value));
        // Exactly one notification: a second one carrying a rounded value would fail here.
        ASSERT_EQ (heard.values.size(), 1u);
        EXPECT_EQ (exactText (heard.values[0]), exactText (c.value));
        // A host or a knob asking about the current position is told the value itself.
        EXPECT_EQ (exactText (parameter.convertFrom0to1 (parameter.getValue())), exactText (c.value));
        // and setting that position again changes nothing.
        parameter.setValueNotifyingHost (parameter.getValue());
        EXPECT_EQ (exactText (parameter.plainValue()), exactText (c.value));
    }
}

TEST (ExactFloatParameter, AHostPositionGivesTheRangesValueAndTheRawValueFollowsIt)
{
    ParameterTreeHost host;
    juce::Random random (17);
    for (const auto* id : kContinuousIds)
    {
        auto& parameter = host.exact (id);
        const auto& range = parameter.getNormalisableRange();
        for (int i = 0; i < 200; ++i)
        {
            const float position = random.nextFloat();
            parameter.setValueNotifyingHost (position);
            // A host position goes through the curve first and is snapped afterwards, so the
            // expected value repeats those two steps in that order.
            const float expected = range.snapToLegalValue (range.convertFrom0to1 (position));
            ASSERT_EQ (exactText (parameter.plainValue()), exactText (expected)) << id << " at " << position;
            ASSERT_EQ (exactText (host.raw (id)), exactText (expected)) << id << " at " << position;
        }
    }
}

TEST (ExactFloatParameter, LegalValuesAreBoundedSnappedAndKeptOnceLegal)
{
    ParameterTreeHost host;
    auto& decay = host.exact ("revDecay");
    EXPECT_EQ (decay.legalValue (0.1f), 0.25f);
    EXPECT_EQ (decay.legalValue (20.0f), 10.0f);
    // NaN has no nearest bound and gives the default, 2. Infinity is ordered, so it is clamped to
    // 10; fillDspSettings differs here, as it treats infinity like NaN.
    EXPECT_EQ (decay.legalValue (std::numeric_limits<float>::quiet_NaN()), 2.0f);
    EXPECT_EQ (decay.legalValue (std::numeric_limits<float>::infinity()), 10.0f);

    // Every point of an interval's grid stays where it is: a restored grid value never moves.
    for (const auto* id : { "inputGain", "gain", "mixAB", "chorusDepth", "delayRepeats", "delayMix", "revMix" })
    {
        auto& parameter = host.exact (id);
        const auto& range = parameter.getNormalisableRange();
        // The division needs a non-zero interval, so only parameters with a step belong in the
        // list above.
        const int points = juce::roundToInt ((range.end - range.start) / range.interval);
        for (int i = 0; i <= points; ++i)
        {
            const float onGrid = parameter.legalValue (range.start + (float) i * range.interval);
            ASSERT_EQ (exactText (parameter.legalValue (onGrid)), exactText (onGrid)) << id << " point " << i;
        }
    }
}

TEST (ExactFloatParameter, ReplacingTheStateKeepsStoredValuesAndGivesMissingOnesTheirDefault)
{
    ParameterTreeHost host;
    auto state = host.tree.copyState();
    const auto cases = exactvalues::table (host.tree);
    exactvalues::write (state, cases);
    // This must follow the write, which may fill in the value again. The live parameter is then
    // moved to 500, so reading 80 afterwards proves that a missing value resets the parameter
    // instead of leaving it alone.
    state.getChildWithProperty ("id", "hpfFreqA").removeProperty ("value", nullptr);

    host.exact ("hpfFreqA").setPlainValueNotifyingHost (500.0f);
    for (int round = 0; round < 3; ++round)
    {
        // A ValueTree is a handle to shared data, so the tree gets its own copy; otherwise its
        // changes could reach `state` and spoil the next round. Three rounds show that repeated
        // restores don't drift.
        tarnwell::replaceStateExactly (host.tree, state.createCopy());
        for (const auto& c : cases)
            if (juce::String (c.id) != "hpfFreqA")
                EXPECT_EQ (exactText (host.raw (c.id)), exactText (c.value)) << c.id << " round " << round;
        EXPECT_EQ (host.raw ("hpfFreqA"), 80.0f);
    }
}
