#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The delay's tempo: a small field showing "120 BPM", dragged up and down or typed
    into. In a plug-in host the host's tempo rules, so the field is read-only there. */
class TempoField : public juce::Slider
{
public:
    TempoField();

    /** Ignore every mouse gesture and draw dimmed; the owner refreshes the text box
        style (lookAndFeelChanged) after changing it. */
    bool readOnly = false;

    /** The shown text of a tempo: a whole number when within 0.05 of one, else one decimal. */
    static juce::String tempoText (double bpm);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;

private:
    void styleTextBox();
};
