#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <utility>
#include <vector>

namespace quillstrand::appkit
{

/** Keeps the keys typed right after a click that closed a menu or a dialog of the program's
    until what the click chose is done, then hands them on in the order typed: to the dialog
    the choice opened, or where they would have gone.

    The framework closes a menu as the button goes up on an item, but acts on the choice
    only at its next turn, after the X events already read. Keys typed at once reach the
    menu's window, which still has the X focus and drops them, or the main window, whose
    shortcuts take them, before the dialog the choice opens exists; and keys that X sends
    to the menu's window once the framework has deleted it are dropped. The name typed into
    the dialog loses its first letters. So the content's window takes the X focus back as
    the choice is made, and while the choice is pending every key that reaches a window of
    the program's comes here instead; once it is done, the keys go to the window as if typed
    then: the framework hands them to the dialog now modal, else to the component with the
    focus.

    Held by a window's content, which it must not outlive. Message thread only. */
class KeysAfterChoice : private juce::MouseListener
{
public:
    explicit KeysAfterChoice (juce::Component& content);
    ~KeysAfterChoice() override;

    /** Whether keys are being held now: a choice was made and is not yet done. */
    bool isHolding() const;

private:
    class Holder;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void hold();
    void release();

    juce::Component& content;
    std::unique_ptr<Holder> holder;
    // The modal window of the program's that the last button press went to.
    juce::Component::SafePointer<juce::Component> pressedModal;

    JUCE_DECLARE_WEAK_REFERENCEABLE (KeysAfterChoice)
    JUCE_DECLARE_NON_COPYABLE (KeysAfterChoice)
};

} // namespace quillstrand::appkit
