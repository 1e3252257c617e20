#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarnwell::ui
{
/** A power-amp class button drawn as a row of valve glyphs; the valves glow when
    the button is on. */
class TubeClassButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;

    int tubes = 1; ///< valve glyphs in the row; none are drawn below 1

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};
} // namespace tarnwell::ui
