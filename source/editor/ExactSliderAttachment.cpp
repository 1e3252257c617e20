/*
 * Carries plain values both ways between a slider and a parameter. Slider changes are made legal
 * and sent to the host; parameter changes are shown on the message thread, at once or through an
 * async update. The updatingSlider flag keeps a shown value from returning as an edit.
 */
#include "editor/ExactSliderAttachment.h"

ExactSliderAttachment::ExactSliderAttachment (tarnwell::ExactFloatParameter& parameterToUse, juce::Slider& sliderToUse)
    : parameter (parameterToUse), slider (sliderToUse)
{
    auto& p = parameter;
    // These functions capture the parameter, not the attachment, and stay in the slider after the
    // attachment is gone. The parameter must therefore outlive the slider's use of them.
    slider.valueFromTextFunction = [&p] (const juce::String& text) { return (double) p.plainValueForText (text); };
    slider.textFromValueFunction = [&p] (double value) { return p.getText (p.convertTo0to1 ((float) value), 0); };
    slider.setDoubleClickReturnValue (true, (double) parameter.plainDefault());

    // The slider travels as the parameter's range does, in double precision around its float mapping.
    const auto& range = parameter.getNormalisableRange();
    // The lambdas ignore the start and end they are given and ask the parameter's own range, which
    // they hold by reference.
    juce::NormalisableRange<double> travel (
        (double) range.start, (double) range.end,
        [&range] (double, double, double position) { return (double) range.convertFrom0to1 ((float) position); },
        [&range] (double, double, double value) { return (double) range.convertTo0to1 ((float) value); },
        [&range] (double, double, double value) { return (double) range.snapToLegalValue ((float) value); });
    travel.interval = range.interval;
    travel.skew = range.skew;
    travel.symmetricSkew = range.symmetricSkew;
    slider.setNormalisableRange (travel);

    // Shows the present value before either listener is added, so the first fill is not taken for
    // an edit.
    handleAsyncUpdate();
    slider.addListener (this);
    parameter.addListener (this);
}

ExactSliderAttachment::~ExactSliderAttachment()
{
    // Listening stops before the pending update is cancelled, so no parameter change can queue
    // another one afterwards.
    parameter.removeListener (this);
    slider.removeListener (this);
    cancelPendingUpdate();
}

void ExactSliderAttachment::sliderValueChanged (juce::Slider*)
{
    if (updatingSlider)
        return;

    const float value = parameter.legalValue ((float) slider.getValue());
    // Skipping an equal value spares the host a notification when the slider moved but the legal
    // value did not.
    if (value != parameter.plainValue())
        parameter.setPlainValueNotifyingHost (value);
}

void ExactSliderAttachment::sliderDragStarted (juce::Slider*)
{
    parameter.beginChangeGesture();
}

void ExactSliderAttachment::sliderDragEnded (juce::Slider*)
{
    parameter.endChangeGesture();
}

void ExactSliderAttachment::parameterValueChanged (int, float)
{
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        // An update queued earlier from another thread is dropped, since the value is shown right
        // here.
        cancelPendingUpdate();
        handleAsyncUpdate();
    }
    else
    {
        triggerAsyncUpdate();
    }
}

void ExactSliderAttachment::handleAsyncUpdate()
{
    // The notification has to be synchronous: a later one would arrive after the flag is restored
    // and be treated as a user edit.
    const juce::ScopedValueSetter<bool> quiet (updatingSlider, true);
    slider.setValue ((double) parameter.plainValue(), juce::sendNotificationSync);
}
