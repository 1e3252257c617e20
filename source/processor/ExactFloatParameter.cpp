/*
 * Holds a continuous parameter's plain value in one atomic float and derives the 0..1 form on
 * demand. mapping does the arithmetic as laid out, while exactRange, the range the framework sees,
 * sends 0..1 positions through valueAt. Host positions enter by setValue and plain values by
 * setPlainValueNotifyingHost; both end as a store to plain.
 */
#include "processor/ExactFloatParameter.h"

#include <cmath>

namespace tarnwell
{

// Members initialise in the header's declaration order: mapping must stay ahead of exactRange and
// defaultPlain, and defaultPlain ahead of plain. The lambdas hold this, so a copy of exactRange
// must not outlive the parameter.
ExactFloatParameter::ExactFloatParameter (const juce::ParameterID& parameterId,
                                          const juce::String& parameterName,
                                          juce::NormalisableRange<float> range,
                                          float defaultValue,
                                          const juce::AudioParameterFloatAttributes& attributes)
    : juce::RangedAudioParameter (parameterId, parameterName, attributes.getAudioProcessorParameterWithIDAttributes()),
      mapping (std::move (range)),
      exactRange (mapping.start, mapping.end,
                  [this] (float, float, float position) { return valueAt (position); },
                  [this] (float, float, float value) { return mapping.convertTo0to1 (value); },
                  [this] (float, float, float value) { return mapping.snapToLegalValue (value); }),
      defaultPlain (mapping.snapToLegalValue (defaultValue)),
      plain (defaultPlain),
      textFromValue (attributes.getStringFromValueFunction()),
      valueFromText (attributes.getValueFromStringFunction())
{
    // Knobs and hosts read the layout's interval and skew from the range they are handed.
    exactRange.interval = mapping.interval;
    // Informative only: a range built from functions converts and snaps through those functions,
    // not through these fields.
    exactRange.skew = mapping.skew;
    exactRange.symmetricSkew = mapping.symmetricSkew;

    if (textFromValue == nullptr)
        textFromValue = [] (float value, int maximumLength)
        {
            const juce::String text (value);
            return maximumLength > 0 ? text.substring (0, maximumLength) : text;
        };

    if (valueFromText == nullptr)
        valueFromText = [] (const juce::String& text) { return text.getFloatValue(); };
}

float ExactFloatParameter::legalValue (float value) const noexcept
{
    // NaN compares false against both ends, so snapping alone would let it through; infinities
    // land on an end.
    return std::isnan (value) ? defaultPlain : mapping.snapToLegalValue (value);
}

void ExactFloatParameter::setPlainValueNotifyingHost (float value)
{
    const float legal = legalValue (value);
    // Store before notifying: valueAt returns the exact value to a listener only once plain holds
    // it.
    plain.store (legal, std::memory_order_relaxed);
    sendValueChangedMessageToListeners (positionOf (legal));
}

float ExactFloatParameter::plainValueForText (const juce::String& text) const
{
    return valueFromText (text);
}

float ExactFloatParameter::positionOf (float legal) const noexcept
{
    return mapping.convertTo0to1 (legal);
}

float ExactFloatParameter::valueAt (float position) const noexcept
{
    // The current position stands for the current value: mapping it back through the
    // range would give a neighbour of the value a few float steps away.
    const float current = plainValue();
    // Exact comparison works because both positions come from the same conversion. The single load
    // keeps test and result on one value if another thread writes.
    if (position == positionOf (current))
        return current;
    return mapping.convertFrom0to1 (position);
}

float ExactFloatParameter::getValue() const
{
    return positionOf (plainValue());
}

void ExactFloatParameter::setValue (float newValue)
{
    // The inherited conversion bounds the position, runs valueAt and snaps, so writing back the
    // position just read changes nothing.
    plain.store (convertFrom0to1 (newValue), std::memory_order_relaxed);
}

float ExactFloatParameter::getDefaultValue() const
{
    return positionOf (defaultPlain);
}

int ExactFloatParameter::getNumSteps() const
{
    // Continuous for hosts, as the framework's float parameter reports itself.
    return juce::AudioProcessorParameter::getNumSteps();
}

juce::String ExactFloatParameter::getText (float normalisedValue, int maximumLength) const
{
    return textFromValue (convertFrom0to1 (normalisedValue), maximumLength);
}

float ExactFloatParameter::getValueForText (const juce::String& text) const
{
    // Out-of-range text ends at 0 or 1 here, whereas plainValueForText returns the number
    // unbounded.
    return convertTo0to1 (valueFromText (text));
}

} // namespace tarnwell
