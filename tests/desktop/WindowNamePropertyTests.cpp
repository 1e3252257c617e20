// Before the X11 headers, whose macros would rename its identifiers.
#include <gtest/gtest.h>

#include "desktop/WindowNameProperty.h"

#include "desktop/ShownTestWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

using quillstrand::desktop::WindowNameProperty;

namespace
{
// A window's name property as a window list reads it: UTF-8 text, or "(none)".
juce::String readName (Display* display, Window window, const char* property)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    juce::String text ("(none)");
    if (XGetWindowProperty (display, window, XInternAtom (display, property, False), 0, 1024, False,
                            XInternAtom (display, "UTF8_STRING", False), &type, &format, &items, &remaining, &data) == Success
        && type == XInternAtom (display, "UTF8_STRING", False) && format == 8 && data != nullptr)
        text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) items);
    if (data != nullptr)
        XFree (data);
    return text;
}
} // namespace

// The title as the desktop's tools read it, in UTF-8, from the window's first showing, after
// a change of title and after its native window is made again.
TEST (WindowNameProperty, TheToolsReadTheTitleAsItIsNow)
{
    testsupport::ShownTestWindow shown;
    if (! shown.hasDisplay())
        GTEST_SKIP() << "needs an X display";

    const auto title = juce::String::fromUTF8 ("Morrowgate Halvorne \xc3\xa9t\xc3\xa9 \xe2\x80\x94 A");
    shown.window.setName (title);
    WindowNameProperty name;
    name.follow (&shown.window);
    ASSERT_TRUE (shown.show());
    // After a round trip on the framework's connection its requests have all reached the server.
    const auto now = [&] (const char* property)
    {
        shown.window.getPeer()->isMinimised();
        return readName (shown.tool, shown.native(), property);
    };
    EXPECT_EQ (now ("_NET_WM_NAME"), title);
    EXPECT_EQ (now ("_NET_WM_ICON_NAME"), title);

    shown.window.setName ("Second");
    EXPECT_EQ (now ("_NET_WM_NAME"), "Second");
    EXPECT_EQ (now ("_NET_WM_ICON_NAME"), "Second");

    shown.window.removeFromDesktop();
    shown.window.addToDesktop();
    EXPECT_EQ (now ("_NET_WM_NAME"), "Second");

    name.follow (nullptr);
    shown.window.setName ("Not followed");
    EXPECT_EQ (now ("_NET_WM_NAME"), "Second");
}
