#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The small amplifier picture in the power-amp row; its box glows orange while the
    power amp is on. Passive: the editor's timer animates the members and repaints. */
class TubeDisplay : public juce::Component
{
public:
    TubeDisplay();

    bool powered = false;  ///< the power amp is on
    float phase = 0.0f;    ///< animation phase, advanced by the timer
    float glow = 0.84f;    ///< glow level 0..1, animated by the timer
    juce::Random noise;    ///< the timer's flicker source

    void paint (juce::Graphics&) override;
};
