#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quillstrand::appkit
{

/** Gives a window back its keyboard focus after one of the program's own windows took it
    and closed.

    A click on a popup menu makes the framework move the X input focus to the menu's
    window, and the window below forgets which of its components had the focus. When the
    menu closes, X hands the focus to the root window; the framework gives it back only to
    a component that still holds it, so none gets it. Keys still arrive (the root passes
    them to the window under the pointer) but no component takes them, and the next click
    asks X for the focus again: the answer comes after that click was handled and gives the
    focus to the component that had it before the menu, away from a text field the click
    has just opened.

    A dialog window of the program's own (the IR chooser, the save dialog) leaves the same
    way without a window manager, and there the framework also believes the program is no
    longer the active one: the closing window's FocusOut says so, and no window of the
    program gets a FocusIn to say otherwise, since X gives the focus to the root window. So
    the X server is asked where the focus is instead.

    The window around the content takes the focus itself where it gains the X focus before
    any component of it ever had the keyboard focus: without a window manager a click gives
    the window the X focus as it reaches the component clicked, and the FocusIn that follows
    takes the focus from that component for the window, whose keys then reach no component
    inside it. The focus goes back to the content at once, before the next key is read.

    Held by a window's content, which it must not outlive: while the X focus is in one of
    the program's windows or in none (a window of another application keeps it), and no
    component, or only the window around the content, has the focus, the component that
    had it last (or the content, where that was a button) takes it again, at once, or once a menu open then has
    closed and its choice is done, unless a dialog of the program's own is then in front.
    Message thread only. */
class KeyboardFocusReturn : private juce::FocusChangeListener
{
public:
    explicit KeyboardFocusReturn (juce::Component& content);
    ~KeyboardFocusReturn() override;

    /** Call from the content's focusOfChildComponentChanged: where the focus has just left
        the content for the window around it, the content takes it back there and then; where
        it was given back to a button inside (not by a click or Tab), the content takes it. */
    void contentFocusChanged (juce::Component::FocusChangeType cause);

private:
    void globalFocusChanged (juce::Component* focused) override;
    void giveFocusBack();
    bool noComponentInsideHasFocus() const;
    void focusInside();

    juce::Component& content;

    JUCE_DECLARE_WEAK_REFERENCEABLE (KeyboardFocusReturn)
    JUCE_DECLARE_NON_COPYABLE (KeyboardFocusReturn)
};

} // namespace quillstrand::appkit
