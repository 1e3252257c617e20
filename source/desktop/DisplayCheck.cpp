/*
 * Tells why the X display is out of reach, keeping the wording apart from the trial connection
 * that feeds it.
 */
#include "desktop/DisplayCheck.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace quillstrand::desktop
{

juce::String DisplayCheck::problem (const char* displayVariable, bool opened)
{
    if (displayVariable == nullptr || *displayVariable == 0)
        return "no display: DISPLAY is not set";
    if (! opened)
        return "cannot open display \"" + juce::String::fromUTF8 (displayVariable) + "\"";
    return {};
}

juce::String DisplayCheck::problemNow()
{
    const char* variable = std::getenv ("DISPLAY");
    // No connection is tried here; the false passed on goes unread, since problem() tests the
    // variable first.
    if (variable == nullptr || *variable == 0)
        return problem (variable, false);

    auto* display = XOpenDisplay (variable);
    if (display != nullptr)
        XCloseDisplay (display);
    return problem (variable, display != nullptr);
}

} // namespace quillstrand::desktop
