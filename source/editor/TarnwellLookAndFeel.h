#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The product's dark, flat look for the framework's standard widgets.

    Per-widget variants travel as component properties, read afresh at every paint
    and layout, so no widget needs a subclass just to look different:

    - "tarnStockToggle" (bool, buttons): keep the base look despite an "on" colour
    - "tarnFrameLine" (bool, buttons): thin frame (inset 0.5, corner 6, line 1)
    - "tarnDirty" (bool, buttons): the orange modified dot at the top right
    - "tarnDropHover" (bool, buttons): the orange drop-target outline

    A button or toggle that holds the keyboard focus wears the focus mark (appkit/FocusMark).
    - "clockTicks" (bool, rotary knobs): one tick per step around the knob
    - "unit" (text, rotary knobs): text drawn in the knob's centre
    - "faderWidth" (int, sliders): width of a fader track in pixels; 0 = no fader layout
    - "faderAtRight" (bool, sliders): the fader track sits at the right edge
    - "valueInside" (bool, sliders): the value box sits inside the knob, centred

    A button with frameColourId set on itself gets a 1-pixel frame in that colour.
*/
class TarnwellLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** A colour id of the product's own; set it on a button to frame the button. */
    static constexpr int frameColourId = 0x10b1f00;

    TarnwellLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** The framework's toggle, with the focus mark round it while it holds the keyboard focus. */
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;

    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                      bool ticked, bool isEnabled, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    juce::Label* createSliderTextBox (juce::Slider&) override;

    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnwellLookAndFeel)
};
