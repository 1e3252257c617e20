#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The vertical dB meter beside a fader: a green-to-red bar for the shown level,
    a peak-hold line and marks at 0, -6, -12, -24 and -48 dB.

    Passive: the editor's timer shows each tick's values; the meter repaints only
    when its picture changes.
*/
class LevelMeter : public juce::Component
{
public:
    float minDb = -60.0f;  ///< bottom of the scale, dB
    float maxDb = 6.0f;    ///< top of the scale, dB
    float level = 0.0f;    ///< linear level drawn as the bar
    float peak = 0.0f;     ///< linear peak-hold level drawn as the line
    int holdTicks = 0;     ///< timer ticks since the peak was last raised

    /** dB of a linear level as the meter draws it: at least -100, and -120 for silence. */
    static float toDb (float linear);

    /** Takes a tick's level, peak and hold count; repaints only the rows where the bar's
        top or the peak line moved (a level or peak below the scale draws nothing). */
    void show (float newLevel, float newPeak, int newHoldTicks);

    void paint (juce::Graphics&) override;

private:
    /** The row a level's bar top or peak line is drawn at; the bottom edge when below the scale. */
    float rowOf (float linear) const;
};
