#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** An effect block's name that switches the block: bold text in the block's colour
    (its tick colour) when on, grey when off; no box. */
class BlockSwitch : public juce::ToggleButton
{
public:
    using juce::ToggleButton::ToggleButton;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};
