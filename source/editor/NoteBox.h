#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The delay's note-value box. Its popup shows each note with its length in
    milliseconds at the current tempo ("1/4 · 500 ms"); the box itself shows the note. */
class NoteBox : public juce::ComboBox
{
public:
    using juce::ComboBox::ComboBox;

    /** The tempo in BPM that the popup's figures use; empty, non-finite or not above 0 means 120. */
    std::function<double()> tempoSource;

    /** The popup item text of an item: its text, " · ", and the note's length in whole
        milliseconds (item ids 1 to 13 are the delay's note values; others are clamped). */
    static juce::String itemText (const juce::String& text, int itemId, double bpm);

    /** The popup as it opens now, built from the box's items. */
    juce::PopupMenu buildPopup() const;

    void showPopup() override;
};
