#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The small amplifier picture in the power-amp row; its box glows orange while the
    power amp is on. Passive: the editor's timer animates the glow, and only the box
    (with its outline) is repainted, only when its colour changes. */
class TubeDisplay : public juce::Component
{
public:
    TubeDisplay();

    bool powered = false;  ///< the power amp is on
    float phase = 0.0f;    ///< animation phase, advanced by the timer
    float glow = 0.84f;    ///< glow level 0..1, animated by the timer
    juce::Random noise;    ///< the timer's flicker source

    /** Sets the glow level; repaints the box when the colour it is drawn in changes. */
    void setGlow (float newGlow);

    /** The glowing box, empty when the display is too small to draw it. */
    juce::Rectangle<float> boxArea() const;

    /** What a change of the glow repaints: the box with its outline. */
    juce::Rectangle<int> glowArea() const;

    void paint (juce::Graphics&) override;

private:
    juce::Colour glowColour() const;
};
