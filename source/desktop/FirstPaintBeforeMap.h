#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quillstrand::desktop
{

/** Paints a top-level window once as each new native window is made for it, before the
    window maps, so that the window manager places it where it was put.

    The framework's Linux peer sends its component's place back to the server on its first
    paint. Painted after the map, that place can be one the peer read from the server while
    the window manager was still reparenting the window: i3 parks a new frame at -15,-15
    until it places it, and honours a floating window's request, so a dialog asking for
    that place opens in the screen's corner. Before the map the component still has the
    place it was given, and sending it again changes nothing.

    A value member of the window, which it must not outlive. Message thread only. */
class FirstPaintBeforeMap : private juce::ComponentListener
{
public:
    explicit FirstPaintBeforeMap (juce::Component& window);
    ~FirstPaintBeforeMap() override;

private:
    void componentParentHierarchyChanged (juce::Component&) override;
    void paintIfNewAndUnmapped();

    juce::Component& window;
    // The native window painted last, so that each is painted once.
    void* painted = nullptr;

    JUCE_DECLARE_NON_COPYABLE (FirstPaintBeforeMap)
};

} // namespace quillstrand::desktop
