#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quillstrand::desktop
{

/** Names a desktop window for the desktop's tools as its title reads: _NET_WM_NAME and
    _NET_WM_ICON_NAME in UTF-8, which window lists, pagers and `wmctrl` read. The framework
    sets only WM_NAME (in a text type those tools take for no name at all), so they listed
    the window without a name and could not find it by its title.

    Follows one window at a time: its name is set again whenever its title changes or its
    native window is made again. A value member of the window or of its content, which the
    window must not outlive. Message thread only. */
class WindowNameProperty : private juce::ComponentListener
{
public:
    WindowNameProperty() = default;
    ~WindowNameProperty() override;

    /** Follows this window from now on (nullptr: none). */
    void follow (juce::Component* window);

private:
    void componentNameChanged (juce::Component&) override;
    void componentParentHierarchyChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;

    juce::Component* window = nullptr;

    JUCE_DECLARE_NON_COPYABLE (WindowNameProperty)
};

/** Sets a desktop window's _NET_WM_NAME and _NET_WM_ICON_NAME to its title (its component
    name) now. Returns false where it is no window on an X display. Message thread only. */
bool setWindowNameProperty (juce::Component& window);

} // namespace quillstrand::desktop
