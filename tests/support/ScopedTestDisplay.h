#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Without an X display the framework knows no screen: windows can still go on the
// desktop (their peers do nothing), but full screen and popup menus need a display
// to place themselves on. This adds one to the desktop's list for its lifetime.
namespace testsupport
{
class ScopedTestDisplay
{
public:
    explicit ScopedTestDisplay (juce::Rectangle<int> totalArea, juce::Rectangle<int> userArea = {})
    {
        juce::Displays::Display display {};
        display.isMain = true;
        display.totalArea = totalArea;
        display.userArea = userArea.isEmpty() ? totalArea : userArea;
        display.topLeftPhysical = totalArea.getTopLeft();
        display.scale = 1.0;
        display.dpi = 96.0;
        list().swapWith (saved);
        list().add (display);
    }

    ~ScopedTestDisplay() { list().swapWith (saved); }

    ScopedTestDisplay (const ScopedTestDisplay&) = delete;
    ScopedTestDisplay& operator= (const ScopedTestDisplay&) = delete;

private:
    // The desktop hands its list out as const; the list itself is an ordinary member.
    static juce::Array<juce::Displays::Display>& list()
    {
        return const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays()).displays;
    }

    juce::Array<juce::Displays::Display> saved;
};
} // namespace testsupport
