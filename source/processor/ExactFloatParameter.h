#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

namespace tarnwell
{

/** A continuous parameter whose plain value (in the range's units) is the truth.

    The framework's float parameter keeps a value as its range maps it back from the 0..1
    form, and the parameter tree maps it through that form once more for its raw value: on a
    skewed or logarithmic range a value moves by a few float steps each time it is set by
    value or restored, and again on the next restore. This parameter keeps the plain value
    it is given, bit for bit; the 0..1 form serves hosts and knobs. Its range maps the
    current position back to the current value (any other position maps as laid out), so the
    parameter tree's raw value, its listeners and the state it saves all see the value itself.

    The value is one atomic float: reads and host changes are lock- and allocation-free.
*/
class ExactFloatParameter final : public juce::RangedAudioParameter
{
public:
    /** Takes the layout's range, plain default and attributes (label, value texts). */
    ExactFloatParameter (const juce::ParameterID& parameterId,
                         const juce::String& parameterName,
                         juce::NormalisableRange<float> range,
                         float defaultValue,
                         const juce::AudioParameterFloatAttributes& attributes = {});

    /** The value in the range's units, exactly as last set. Any thread. */
    float plainValue() const noexcept { return plain.load (std::memory_order_relaxed); }

    /** The default in the range's units. */
    float plainDefault() const noexcept { return defaultPlain; }

    /** What the parameter keeps of value: bounded to the range and, where the range has an
        interval, on its grid (a value already there stays bit for bit); NaN gives the default. */
    float legalValue (float value) const noexcept;

    /** Makes legalValue (value) the value bit for bit and tells the host and the listeners its
        0..1 form. A change the user makes belongs inside begin/endChangeGesture. */
    void setPlainValueNotifyingHost (float value);

    /** A text read as the value text function reads it, in the range's units. */
    float plainValueForText (const juce::String& text) const;

    //==============================================================================
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return exactRange; }
    float getValue() const override;
    /** A host's or a knob's 0..1 position: the value the range gives there. */
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    int getNumSteps() const override;
    juce::String getText (float normalisedValue, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;

private:
    float positionOf (float legal) const noexcept;
    float valueAt (float position) const noexcept;

    const juce::NormalisableRange<float> mapping;   // the range as laid out
    juce::NormalisableRange<float> exactRange;      // the same, except at the current position
    const float defaultPlain;
    std::atomic<float> plain;
    std::function<juce::String (float, int)> textFromValue;
    std::function<float (const juce::String&)> valueFromText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExactFloatParameter)
};

} // namespace tarnwell
