#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quillstrand::desktop
{

/** Tells the window manager that a window of the program's is a dialog and whose it is:
    WM_TRANSIENT_FOR its owner and the dialog window type, set as the window is shown and
    before it maps, since a tiling window manager decides at the map whether a window floats.
    The owner is the window given, else the program's window the dialog was opened over.

    A value member of the dialog window (or attached to one before it shows), which it must
    not outlive. Message thread only. */
class DialogWindowRole : private juce::ComponentListener
{
public:
    explicit DialogWindowRole (juce::Component& dialog, juce::Component* owner = nullptr);
    ~DialogWindowRole() override;

    /** The window the dialog belongs to, as it would be named now; nullptr where none shows. */
    juce::Component* ownerWindow() const;

private:
    void componentVisibilityChanged (juce::Component&) override;

    juce::Component& dialog;
    juce::Component::SafePointer<juce::Component> owner;

    JUCE_DECLARE_NON_COPYABLE (DialogWindowRole)
};

} // namespace quillstrand::desktop
