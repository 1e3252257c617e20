#pragma once

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

// Values a user makes, and the check that a sound keeps them bit for bit.
namespace exactvalues
{
struct Case
{
    const char* id;
    float value;
};

/** One or two values on each kind of range, each as the range keeps it: skewed (filter
    frequencies), logarithmic (reverb decay), linear without an interval (power amp) and with
    one (gains and percentages), choices and switches. The continuous ones are values that
    the framework's own restore moves by float steps. */
inline std::vector<Case> table (const juce::AudioProcessorValueTreeState& parameters)
{
    const Case made[] = {
        { "hpfFreqA", 146.394852f }, { "hpfFreqB", 61.7f }, { "lpfFreqA", 1818.19153f }, { "lpfFreqB", 7500.0f },
        { "revDecay", 0.756498158f },
        { "tubeDrive", 0.4f }, { "presence", 0.33f },
        { "inputGain", -3.47f }, { "mixAB", 33.3f }, { "delayRepeats", 42.7f },
        { "delayTime", 7.0f }, { "hpfSlopeA", 3.0f }, { "revMode", 4.0f },
        { "phaseA", 1.0f }, { "chorusOn", 1.0f },
    };

    std::vector<Case> cases;
    for (auto c : made)
    {
        c.value = parameters.getParameter (c.id)->getNormalisableRange().snapToLegalValue (c.value);
        cases.push_back (c);
    }
    return cases;
}

/** Writes each case's value into a "PARAMS" tree's PARAM children. */
inline void write (juce::ValueTree params, const std::vector<Case>& cases)
{
    for (const auto& c : cases)
        params.getChildWithProperty ("id", c.id).setProperty ("value", c.value, nullptr);
}

inline std::string exactText (float value)
{
    std::ostringstream text;
    text << std::setprecision (9) << value;
    return text.str();
}

/** Each case's value is the raw value the audio thread reads and the value the state
    saves, bit for bit. */
inline void expectKept (juce::AudioProcessorValueTreeState& parameters, const std::vector<Case>& cases, const char* path)
{
    const auto saved = parameters.copyState();
    for (const auto& c : cases)
    {
        const float raw = parameters.getRawParameterValue (c.id)->load();
        const float stored = (float) saved.getChildWithProperty ("id", c.id).getProperty ("value");
        EXPECT_EQ (exactText (raw), exactText (c.value)) << path << ": " << c.id << " live";
        EXPECT_EQ (exactText (stored), exactText (c.value)) << path << ": " << c.id << " saved";
    }
}
} // namespace exactvalues
