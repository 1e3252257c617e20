/*
 * Builds the plug-in's parameter layout, the texts that show and read its values, and the exact
 * restore of a saved state. createParameterLayout adds the parameters one by one through small
 * helpers, and the order of those calls gives each parameter its index. Continuous ones become
 * ExactFloatParameters, switches and choices the framework's own types. replaceStateExactly relies
 * on that split: it sets the continuous values itself and leaves the others to the framework.
 */
#include "processor/Parameters.h"

#include "processor/ExactFloatParameter.h"

#include <cmath>
#include <memory>

namespace tarnwell
{

namespace valuetext
{
    juce::String decibels (float value, int)
    {
        // Tenths, halves away from zero; adding 0.0 turns a rounded -0.0 into +0.0.
        const double tenths = std::round ((double) value * 10.0) / 10.0;
        // For example, -0.25 scales to -2.5, rounds to -3 and reads "-0.3 dB".
        return juce::String (tenths + 0.0, 1) + " dB";
    }

    juce::String percent (float value, int)
    {
        // Coarser than the 0.1 step of the percent ranges: 49.6 and 50.4 both read "50 %", and
        // typing that text back gives 50.
        return juce::String (juce::roundToInt (value)) + " %";
    }

    juce::String oneDecimal (float value, int)
    {
        return juce::String (value, 1);
    }

    juce::String hertz (float value, int)
    {
        return juce::String (juce::roundToInt (value)) + " Hz";
    }

    juce::String kilohertz (float value, int)
    {
        return juce::String (value / 1000.0f, 1) + " kHz";
    }

    juce::String seconds (float value, int)
    {
        return juce::String (value, 1) + " s";
    }

    float parseKilohertz (const juce::String& text)
    {
        const float number = text.getFloatValue();
        // "7.0 kHz" and "7000 Hz" both give 7000. A bare "7" stays 7, which the parameter then
        // bounds to the low-pass minimum of 1000.
        return text.containsAnyOf ("kK") ? number * 1000.0f : number;
    }
} // namespace valuetext

const juce::StringArray& reverbModeNames()
{
    // A name's position is the index the choice parameter holds, so reordering would make saved
    // states select another mode. The count must agree with the maximum of 5 in kParamSpecs.
    static const juce::StringArray names { "Plate", "Hall", "Ambience", "Room", "Modulated", "Spring" };
    return names;
}

// The start must stay above zero for the ratio and the logarithm. Mid-travel gives 0.25 *
// sqrt(40), about 1.58 s, and the default 2 s sits at log(8) / log(40), about 0.56.
juce::NormalisableRange<float> reverbDecayRange()
{
    // Logarithmic travel so that short room decays and long halls get equal room on the knob.
    return juce::NormalisableRange<float> (
        0.25f, 10.0f,
        [] (float start, float end, float x) { return start * std::pow (end / start, x); },
        [] (float start, float end, float value) { return std::log (value / start) / std::log (end / start); });
}

namespace
{
    using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
    using TextFunction = juce::String (*) (float, int);

    juce::ParameterID pid (const juce::String& id)
    {
        // The 1 is JUCE's version hint, which Audio Unit builds use when ordering parameters, so
        // existing parameters should keep it.
        return { id, 1 };
    }

    void addFloat (Layout& layout, const juce::String& id, const juce::String& name,
                   juce::NormalisableRange<float> range, float defaultValue,
                   const juce::String& label, TextFunction text,
                   std::function<float (const juce::String&)> parse = {})
    {
        auto attributes = juce::AudioParameterFloatAttributes()
                              .withLabel (label)
                              .withStringFromValueFunction (text);
        // Without a parser the attribute stays empty and ExactFloatParameter reads the text's
        // leading number, which is enough for units that need no scaling.
        if (parse)
            attributes = attributes.withValueFromStringFunction (std::move (parse));

        layout.add (std::make_unique<ExactFloatParameter> (pid (id), name, range, defaultValue, attributes));
    }

    void addBool (Layout& layout, const juce::String& id, const juce::String& name, bool defaultValue)
    {
        layout.add (std::make_unique<juce::AudioParameterBool> (pid (id), name, defaultValue));
    }

    void addChoice (Layout& layout, const juce::String& id, const juce::String& name,
                    const juce::StringArray& choices, int defaultIndex)
    {
        layout.add (std::make_unique<juce::AudioParameterChoice> (pid (id), name, choices, defaultIndex));
    }

    juce::NormalisableRange<float> linear (float start, float end, float interval)
    {
        // Skew 1 gives even travel; an interval of 0 leaves values off any grid.
        return { start, end, interval, 1.0f, false };
    }

    const juce::StringArray& slopeNames()
    {
        static const juce::StringArray names { "6 dB/oct", "12 dB/oct", "24 dB/oct", "48 dB/oct" };
        return names;
    }
} // namespace

// Called once per slot, filling rows 10 to 16 for A and 17 to 23 for B. The slot's slopes are not
// added here, because their rows are at the end of the table.
void addSlotParameters (Layout& layout, const juce::String& letter, const juce::String& numeral)
{
    addBool (layout, "hpfOn" + letter, "HPF " + numeral, false);
    // JUCE maps position x to start + (end - start) * x^(1/skew): at 0.5 that is 30 + 770 * 0.162,
    // about 154.9 Hz.
    addFloat (layout, "hpfFreq" + letter, "HPF Freq " + numeral,
              { 30.0f, 800.0f, 0.0f, kHighPassSkew, false }, 80.0f, "Hz", valuetext::hertz);
    addBool (layout, "lpfOn" + letter, "LPF " + numeral, false);
    addFloat (layout, "lpfFreq" + letter, "LPF Freq " + numeral,
              { 1000.0f, 12000.0f, 0.0f, kLowPassSkew, false }, 7000.0f, "Hz", valuetext::kilohertz,
              valuetext::parseKilohertz);
    addBool (layout, "phase" + letter, "Phase " + numeral, false);
    addBool (layout, "trimOn" + letter, "Trim " + numeral, false);
    addBool (layout, "mute" + letter, "Mute " + numeral, false);
}

// The sequence of calls must match kParamSpecs and ParamRow, since the settings capture indexes
// raw values by row. An insertion in the middle would shift every later row.
Layout createParameterLayout()
{
    Layout layout;

    addFloat (layout, "inputGain", "Input", linear (-24.0f, 24.0f, 0.01f), 0.0f, "dB", valuetext::decibels);
    addBool (layout, "bypass", "Bypass", false);
    addFloat (layout, "mixAB", "I/II Mix", linear (0.0f, 100.0f, 0.1f), 0.0f, "%", valuetext::percent);
    addFloat (layout, "gain", "Output", linear (-24.0f, 24.0f, 0.01f), 0.0f, "dB", valuetext::decibels);
    addFloat (layout, "tubeDrive", "Power Amp Volume", linear (0.0f, 10.0f, 0.0f), 5.0f, {}, valuetext::oneDecimal);
    addChoice (layout, "tubeType", "Power Amp Tube", { "6L6", "EL34", "EL84", "KT88" }, 1);
    addChoice (layout, "tubeTopo", "Power Amp Class", { "Push-Pull", "Single-Ended" }, 0);
    addFloat (layout, "tubeDepth", "Power Amp Depth", linear (0.0f, 10.0f, 0.0f), 5.0f, {}, valuetext::oneDecimal);
    addFloat (layout, "presence", "Power Amp Presence", linear (0.0f, 10.0f, 0.0f), 5.0f, {}, valuetext::oneDecimal);
    addFloat (layout, "tight", "Power Amp Tight", linear (0.0f, 10.0f, 0.0f), 5.0f, {}, valuetext::oneDecimal);

    addSlotParameters (layout, "A", "I");
    addSlotParameters (layout, "B", "II");

    addBool (layout, "chorusOn", "Chorus On", false);
    addFloat (layout, "chorusDepth", "Chorus Depth", linear (0.0f, 100.0f, 0.1f), 50.0f, "%", valuetext::percent);
    addBool (layout, "delayOn", "Delay On", false);
    // Index 5 is "1/4", which lasts 500 ms at 120 bpm, the same as the delayMs default in
    // DspSettings.
    addChoice (layout, "delayTime", "Delay Time",
               { "1/1", "1/2.", "1/2", "1/2T", "1/4.", "1/4", "1/4T", "1/8.", "1/8", "1/8T", "1/16.", "1/16", "1/16T" }, 5);
    addFloat (layout, "delayRepeats", "Delay Repeats", linear (0.0f, 100.0f, 0.1f), 35.0f, "%", valuetext::percent);
    addFloat (layout, "delayMix", "Delay Mix", linear (0.0f, 100.0f, 0.1f), 15.0f, "%", valuetext::percent);
    addBool (layout, "revOn", "Reverb On", true);
    addChoice (layout, "revMode", "Reverb Mode", reverbModeNames(), 0);
    addFloat (layout, "revMix", "Reverb Mix", linear (0.0f, 100.0f, 0.1f), 20.0f, "%", valuetext::percent);
    addChoice (layout, "fxPos", "FX Position", { "Pre", "Post" }, 1);
    // Stays at row 34, after the effects position, although it belongs with the reverb controls
    // above.
    addFloat (layout, "revDecay", "Reverb Decay", reverbDecayRange(), 2.0f, "s", valuetext::seconds);

    // The slopes take rows 35 to 38, with index 1, "12 dB/oct", as default.
    addChoice (layout, "hpfSlopeA", "HPF Slope I", slopeNames(), 1);
    addChoice (layout, "lpfSlopeA", "LPF Slope I", slopeNames(), 1);
    addChoice (layout, "hpfSlopeB", "HPF Slope II", slopeNames(), 1);
    addChoice (layout, "lpfSlopeB", "LPF Slope II", slopeNames(), 1);

    return layout;
}

ExactFloatParameter* findExactParameter (const juce::AudioProcessorValueTreeState& parameters, juce::StringRef id)
{
    // The cast also gives null for a switch or a choice, so null does not prove that the id is
    // unknown.
    return dynamic_cast<ExactFloatParameter*> (parameters.getParameter (id));
}

void replaceStateExactly (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& state)
{
    // Each value set first is the value the tree's own restore then finds in place, so the
    // framework leaves it alone instead of passing it through the 0..1 form.
    for (const auto& child : state)
    {
        // The framework stores each parameter as a PARAM child with an id and a value; other
        // children of the state hold none.
        if (! child.hasType ("PARAM"))
            continue;

        if (auto* parameter = findExactParameter (parameters, child.getProperty ("id").toString()))
        {
            const auto* stored = child.getPropertyPointer ("value");
            // legalValue still applies, so a stored high-pass frequency of 20 becomes 30.
            // Listeners are told here, before the tree has taken the new state.
            parameter->setPlainValueNotifyingHost (stored != nullptr ? (float) *stored : parameter->plainDefault());
        }
    }

    // Must follow the loop: run first, it would push the continuous values through the 0..1 form.
    // It also restores the switches and choices, which the loop skipped.
    parameters.replaceState (state);
}

} // namespace tarnwell
