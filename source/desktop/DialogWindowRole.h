#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quillstrand::desktop
{

/** Tells the window manager that a window of the program's is a dialog and whose it is:
    WM_TRANSIENT_FOR its owner and the dialog window type, on the window before it maps,
    since a tiling window manager decides at the map whether a window floats. The owner is
    the window given, else the program's window the dialog was opened over.

    A value member of the dialog window, which it must not outlive: made with the window, it
    tells the window manager before anything can map it (the framework maps a top-level
    window as it learns that it shows, before its listeners hear of it), and again for each
    new window the framework makes for it. Message thread only. */
class DialogWindowRole : private juce::ComponentListener
{
public:
    explicit DialogWindowRole (juce::Component& dialog, juce::Component* owner = nullptr);
    ~DialogWindowRole() override;

    /** The window a dialog belongs to: the top-level window of the one given; else the
        uppermost modal window of the program's below the dialog; else the program's main
        window (a visible top-level window that is not modal). nullptr where none shows.
        The dialog may be nullptr before it exists. */
    static juce::Component* findOwner (const juce::Component* dialog, juce::Component* given);

    /** The window the dialog belongs to, as it would be named now; nullptr where none shows. */
    juce::Component* ownerWindow() const;

private:
    void componentParentHierarchyChanged (juce::Component&) override;
    void componentVisibilityChanged (juce::Component&) override;
    void tellWindowManager();

    juce::Component& dialog;
    juce::Component::SafePointer<juce::Component> owner;
    // What the window manager was told last, so that it hears nothing twice.
    unsigned long toldWindow = 0, toldOwner = 0;

    JUCE_DECLARE_NON_COPYABLE (DialogWindowRole)
};

} // namespace quillstrand::desktop
