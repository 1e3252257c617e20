#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A knob whose value box sits inside it: a plain click on the value opens the text
    editor, a double-click elsewhere (or an Alt-click) resets the value to
    defaultValue(). A double-click on the value box never resets, so a user aiming at
    the number cannot lose the setting by clicking twice. */
class CentreUnitSlider : public juce::Slider
{
public:
    using juce::Slider::Slider;

    /** The reset value; asked afresh on every reset, so it may follow other settings.
        Empty: the slider's own double-click behaviour stays. */
    std::function<double()> defaultValue;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

private:
    bool valueBoxContains (juce::Point<int> position);
    void armAltClickReset();

    bool clickArmed = false; // the press landed on the value box without Alt or a menu modifier
};
