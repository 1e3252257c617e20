#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quillstrand::appkit
{

/** Puts a dialog's text fields ahead of its buttons in its keyboard focus order, so that
    whatever gives the dialog the focus gives it to the field the user is about to type into.

    A dialog asks for the focus for its field as it shows, but under a window manager its
    window is not yet on screen then: the window manager maps it a moment later, and the
    framework drops a focus request made for a window that does not hold the X focus,
    noting nothing. When the window manager then hands the new window the X focus, the
    framework gives it to the dialog's first component in focus order, and an alert window
    numbers its buttons first. Keys typed then go to the Save button, which ignores them,
    and Return presses it: the name typed is lost and the default one is saved. Whether the
    window manager maps the window before the framework checks is a race, lost most often
    under Metacity and never without a window manager, where the window maps at once. */
void putTextFieldsFirstInFocusOrder (juce::Component& dialog);

} // namespace quillstrand::appkit
