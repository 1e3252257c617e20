#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class TarnwellAudioProcessor;

/** What the header's compare cell, its register menu, the keyboard and the
    clipboard do to the four snapshot registers. Every action goes through the
    processor's compare history, then asks the editor to refresh. A register's
    clipboard form is the XML text of its "Sound" tree. Message thread only. */
class RegisterActions
{
public:
    RegisterActions (TarnwellAudioProcessor& processor, std::function<void()> refreshAfterHistoryStep);

    void select (int index);
    /** Copies register from onto register to as an undo step of the target. */
    void copy (int from, int to);
    void undo();
    void redo();

    /** The register is active (its sound is the live one) or holds a stored sound. */
    bool isUsable (int index) const;
    /** The register's "Sound" tree: the live sound for the active one, the stored one
        otherwise; an invalid tree for an index out of range or an unused register. */
    juce::ValueTree soundOf (int index);

    void copyRegisterToClipboard (int index);
    /** False, and nothing changes, unless the clipboard holds a pastable sound. Text the
        XML parser must not see is refused before it, and notify says why. */
    bool pasteRegisterFromClipboard (int index);
    /** A "Sound" tree whose "Params" child holds this processor's parameter tree. */
    bool isPastableSound (const juce::ValueTree& tree) const;

    /** The register's context menu; results are the ids handleMenuResult takes. */
    juce::PopupMenu snapshotMenu (int index) const;
    /** Shows the menu at anchor with the given look (may be null); a result that
        arrives after this object is gone is dropped. */
    void showSnapshotMenu (int index, juce::Component& anchor, juce::LookAndFeel* menuLook);
    void handleMenuResult (int index, int result);

    /** The keys 1 to 4, Ctrl+Z, Ctrl+Shift+Z, Ctrl+C and Ctrl+V. While a control is
        dragged only Ctrl+C acts; the others are swallowed, except Ctrl+V, which is
        passed on. Returns whether the key was used. */
    bool handleKey (const juce::KeyPress& key, int openGestures);

    /** Shows a refusal to the user (title, text); a message box unless replaced. */
    std::function<void (const juce::String&, const juce::String&)> notify;

private:
    TarnwellAudioProcessor& processor;
    std::function<void()> refresh;

    JUCE_DECLARE_WEAK_REFERENCEABLE (RegisterActions)
    JUCE_DECLARE_NON_COPYABLE (RegisterActions)
};
