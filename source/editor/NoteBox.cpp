/*
 * Extends a combo box so that its popup lists every item with its length in milliseconds.
 * showPopup builds a fresh menu on each opening, which is how a tempo change reaches the figures,
 * and feeds the chosen id back into the normal selection.
 */
#include "editor/NoteBox.h"

#include "processor/DspSettings.h"

#include <algorithm>
#include <cmath>

juce::String NoteBox::itemText (const juce::String& text, int itemId, double bpm)
{
    // Raising the id to 1 before subtracting keeps the index in 0 to 12: id 0 gives 0 and id 20
    // gives 12.
    const int index = std::min (std::max (itemId, 1) - 1, 12);
    const float ms = tarnwell::delayTimeMs ((float) index, bpm); // the delay's own note table and tempo fallback
    return text + juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")) + juce::String (juce::roundToInt (ms)) + " ms";
}

juce::PopupMenu NoteBox::buildPopup() const
{
    const double bpm = tempoSource ? tempoSource() : 120.0;
    juce::PopupMenu menu;
    for (int i = 0; i < getNumItems(); ++i)
    {
        const int id = getItemId (i);
        menu.addItem (id, itemText (getItemText (i), id, bpm), true, id == getSelectedId());
    }
    return menu;
}

void NoteBox::showPopup()
{
    juce::Label* label = nullptr;
    for (auto* child : getChildren())
        if ((label = dynamic_cast<juce::Label*> (child)) != nullptr)
            break;
    if (label == nullptr)
        return;

    auto menu = buildPopup();
    menu.setLookAndFeel (&getLookAndFeel());
    menu.showMenuAsync (getLookAndFeel().getOptionsForComboBoxPopupMenu (*this, *label),
                        [safeThis = juce::Component::SafePointer<NoteBox> (this)] (int result) {
        if (safeThis == nullptr)
            return;
        // Tells the base class the menu is closed, even when nothing was picked; otherwise it
        // would still count the popup as open.
        safeThis->hidePopup();
        if (result != 0)
            safeThis->setSelectedId (result, juce::sendNotificationAsync);
    });
}
