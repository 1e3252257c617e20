#pragma once

#include "processor/ExactFloatParameter.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Keeps a slider and a continuous parameter in step by their plain values.

    The framework's slider attachment hands the parameter only the 0..1 form of what the
    slider shows, so a typed 2.0 arrives as a neighbour of 2.0. This one gives the parameter
    the slider's value itself, and shows the parameter's value itself: what the user types
    or drags to is what the sound keeps. A drag, a typed value and a reset are each one
    gesture for the host. Message thread; the parameter's changes from other threads reach
    the slider asynchronously. */
class ExactSliderAttachment : private juce::Slider::Listener,
                              private juce::AudioProcessorParameter::Listener,
                              private juce::AsyncUpdater
{
public:
    /** Gives the slider the parameter's range, value texts and default (for a double-click),
        and its current value. */
    ExactSliderAttachment (tarnwell::ExactFloatParameter& parameter, juce::Slider& slider);
    ~ExactSliderAttachment() override;

private:
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void parameterValueChanged (int, float) override;
    void parameterGestureChanged (int, bool) override {}
    void handleAsyncUpdate() override;

    tarnwell::ExactFloatParameter& parameter;
    juce::Slider& slider;
    bool updatingSlider = false;

    JUCE_DECLARE_NON_COPYABLE (ExactSliderAttachment)
};
