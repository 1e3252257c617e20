/*
 * Compares the parameters a host sees with the specification table, then checks how they convert
 * between normalised values, real values and text. The conversions run in both directions: a real
 * value is normalised before its text is asked for, and parsed text comes back normalised and is
 * turned into a real value again. Range limits and skew therefore take part in the text checks
 * too.
 */
#include <gtest/gtest.h>

#include "processor/ExactFloatParameter.h"
#include "processor/Parameters.h"
#include "support/ParameterTreeHost.h"

#include <cmath>
#include <set>

namespace
{
class ParameterLayout : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so a test starts from default values whatever
    // the one before it changed.
    ParameterTreeHost host;
};
} // namespace

TEST_F (ParameterLayout, MatchesTableRowByRow)
{
    const auto& params = host.getParameters();
    // Fatal, because the loop below indexes the parameter list by table row and would run past its
    // end if the list were shorter.
    ASSERT_EQ (params.size(), tarnwell::kParamCount);

    std::set<std::string> ids;
    for (int row = 0; row < tarnwell::kParamCount; ++row)
    {
        const auto& spec = tarnwell::kParamSpecs[row];
        SCOPED_TRACE (spec.id);
        ids.insert (spec.id);

        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[row]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), juce::String (spec.id));
        EXPECT_EQ (ranged->getVersionHint(), 1);
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());

        const auto& range = ranged->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, spec.minimum);
        EXPECT_FLOAT_EQ (range.end, spec.maximum);
        EXPECT_FLOAT_EQ (range.interval, spec.step);
        // getDefaultValue() is normalised from 0 to 1, while the table holds real units, so it is
        // converted before comparing.
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), spec.defaultValue);

        switch (spec.kind)
        {
            case tarnwell::ParamKind::Float:
                EXPECT_NE (dynamic_cast<tarnwell::ExactFloatParameter*> (ranged), nullptr);
                break;
            case tarnwell::ParamKind::Bool:
                EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (ranged), nullptr);
                break;
            case tarnwell::ParamKind::Choice:
            {
                auto* choice = dynamic_cast<juce::AudioParameterChoice*> (ranged);
                ASSERT_NE (choice, nullptr);
                // The maximum of a choice is its last index, not its count: a maximum of 3 means
                // four entries.
                EXPECT_EQ (choice->choices.size(), (int) spec.maximum + 1);
                break;
            }
        }
    }
    // The set drops duplicates, so two rows with the same id would leave it smaller than the
    // table.
    EXPECT_EQ (ids.size(), (size_t) tarnwell::kParamCount) << "ids must be unique";
}

TEST_F (ParameterLayout, NamesLabelsAndChoices)
{
    struct Case { const char* id; const char* name; const char* label; };
    const Case cases[] = {
        { "inputGain", "Input", "dB" },           { "mixAB", "I/II Mix", "%" },
        { "gain", "Output", "dB" },               { "tubeDrive", "Power Amp Volume", "" },
        { "hpfFreqA", "HPF Freq I", "Hz" },       { "lpfFreqB", "LPF Freq II", "Hz" },
        { "trimOnB", "Trim II", "" },             { "revDecay", "Reverb Decay", "s" },
        { "lpfSlopeB", "LPF Slope II", "" },      { "fxPos", "FX Position", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto& p = host.param (c.id);
        // The 100 is the maximum length of the returned name, large enough that none of these
        // names is cut.
        EXPECT_EQ (p.getName (100), juce::String (c.name));
        EXPECT_EQ (p.getLabel(), juce::String (c.label));
    }

    auto* tube = dynamic_cast<juce::AudioParameterChoice*> (&host.param ("tubeType"));
    EXPECT_EQ (tube->choices, juce::StringArray ({ "6L6", "EL34", "EL84", "KT88" }));
    auto* slope = dynamic_cast<juce::AudioParameterChoice*> (&host.param ("hpfSlopeA"));
    EXPECT_EQ (slope->getCurrentChoiceName(), "12 dB/oct");
    auto* delay = dynamic_cast<juce::AudioParameterChoice*> (&host.param ("delayTime"));
    EXPECT_EQ (delay->getCurrentChoiceName(), "1/4");
    EXPECT_EQ (delay->choices[12], "1/16T");
    auto* mode = dynamic_cast<juce::AudioParameterChoice*> (&host.param ("revMode"));
    EXPECT_EQ (mode->choices, tarnwell::reverbModeNames());
}

TEST_F (ParameterLayout, ValueTexts)
{
    struct Case { const char* id; float value; const char* text; };
    // The rows pin the rounding. With one decimal, 0.25 goes away from zero to 0.3, and -0.04
    // gives 0.0 without a minus sign. Whole numbers at a half go to the even neighbour: 50.5
    // becomes 50, 51.5 becomes 52 and 154.5 becomes 154.
    const Case cases[] = {
        { "inputGain", 0.25f, "0.3 dB" },   { "inputGain", -0.25f, "-0.3 dB" },
        { "inputGain", -0.04f, "0.0 dB" },  { "gain", -3.5f, "-3.5 dB" },
        { "mixAB", 50.5f, "50 %" },         { "mixAB", 51.5f, "52 %" },
        { "tubeDrive", 5.0f, "5.0" },       { "tight", 10.0f, "10.0" },
        { "hpfFreqA", 80.0f, "80 Hz" },     { "hpfFreqB", 154.5f, "154 Hz" },
        { "lpfFreqA", 7000.0f, "7.0 kHz" }, { "lpfFreqB", 3464.1f, "3.5 kHz" },
        { "revDecay", 2.0f, "2.0 s" },      { "delayRepeats", 35.0f, "35 %" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.value));
        auto& p = host.param (c.id);
        EXPECT_EQ (p.getText (p.convertTo0to1 (c.value), 0), juce::String (c.text));
    }
}

TEST_F (ParameterLayout, KilohertzParseOnLowPassOnly)
{
    auto& lpf = host.param ("lpfFreqA");
    struct Case { const char* text; float value; };
    // The last two rows parse to values outside the range and end on its limits: 900 Hz rises to
    // 1000 Hz, and 20k, which is 20000 Hz, drops to 12000 Hz.
    const Case cases[] = { { "7k", 7000.0f }, { "7K", 7000.0f }, { "7 kHz", 7000.0f },
                           { "7.5 kHz", 7500.0f }, { "900", 1000.0f }, { "20k", 12000.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_NEAR (lpf.convertFrom0to1 (lpf.getValueForText (c.text)), c.value, 0.01f);
    }
    EXPECT_FLOAT_EQ (tarnwell::valuetext::parseKilohertz ("900"), 900.0f) << "the range, not the parse, clamps";

    // The high-pass uses the framework's plain parse: "0.2k" is 0.2 Hz, clamped to the bottom.
    auto& hpf = host.param ("hpfFreqA");
    EXPECT_NEAR (hpf.convertFrom0to1 (hpf.getValueForText ("0.2k")), 30.0f, 0.01f);
}

TEST_F (ParameterLayout, SkewedAndLogarithmicTravel)
{
    // Half travel lands on the geometric mean of the range ends, not the arithmetic one: for 1000
    // to 12000 Hz that is sqrt(1000 * 12000) = 3464.1 Hz, where a linear range would give 6500 Hz.
    EXPECT_NEAR (host.param ("hpfFreqA").convertFrom0to1 (0.5f), 154.92f, 0.05f);
    EXPECT_NEAR (host.param ("lpfFreqB").convertFrom0to1 (0.5f), 3464.1f, 0.2f);

    auto& decay = host.param ("revDecay");
    EXPECT_FLOAT_EQ (decay.convertFrom0to1 (0.0f), 0.25f);
    EXPECT_NEAR (decay.convertFrom0to1 (1.0f), 10.0f, 1e-5f);
    // The decay follows 0.25 * 40^x, from 0.25 s to 10 s, so the middle is 0.25 * sqrt(40) =
    // 1.5811 s. In reverse, 2 s is 8 times the minimum and sits at log(8) / log(40), about 0.564.
    EXPECT_NEAR (decay.convertFrom0to1 (0.5f), 1.5811f, 1e-3f);
    EXPECT_NEAR (decay.convertTo0to1 (2.0f), std::log (8.0) / std::log (40.0), 1e-6);
    EXPECT_NEAR (decay.getValue(), std::log (8.0) / std::log (40.0), 1e-6) << "default 2 s";
}

TEST (ReverbModeNames, SharedListInModeOrder)
{
    const auto& first = tarnwell::reverbModeNames();
    EXPECT_EQ (first, juce::StringArray ({ "Plate", "Hall", "Ambience", "Room", "Modulated", "Spring" }));
    // Compares addresses: both calls must return the same list object, not equal copies.
    EXPECT_EQ (&first, &tarnwell::reverbModeNames());
}
