#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
// Every processor reads and writes preferences under HOME: point it at a fresh
// scratch folder before anything runs, so tests never touch the user's own files
// and never see what an earlier run left behind.
class ScratchHome
{
public:
    ScratchHome()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "halvorne-test-home-XXXXXX").string();
        if (::mkdtemp (pattern.data()) == nullptr)
            return;
        folder = pattern;
        std::filesystem::create_directories (folder / ".config");
        ::setenv ("HOME", folder.c_str(), 1);
        ::setenv ("XDG_CONFIG_HOME", (folder / ".config").c_str(), 1);
    }

    ~ScratchHome()
    {
        std::error_code ignored;
        if (! folder.empty())
            std::filesystem::remove_all (folder, ignored);
    }

private:
    std::filesystem::path folder;
};

// A bare X server (a virtual display with no window manager) knows none of a desktop's
// window atoms until some client makes them. The framework only looks them up, once, when
// it first connects, whichever test that is; a window it makes later then names atom 0 and
// the server refuses it. So they are made before any test runs, and this connection stays
// open: a server left with no client resets and forgets them.
class DesktopAtoms
{
public:
    DesktopAtoms() : display (XOpenDisplay (nullptr))
    {
        if (display != nullptr)
            for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                      "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                                      "_NET_WM_STATE_HIDDEN" })
                XInternAtom (display, name, False);
    }

    ~DesktopAtoms()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    DesktopAtoms (const DesktopAtoms&) = delete;
    DesktopAtoms& operator= (const DesktopAtoms&) = delete;

private:
    Display* display;
};

// Xlib's own handler ends the process at the first X error, taking every later test's
// result with it. The error fails the test that is running instead (errors come back
// late, so it may be the one after the request's).
bool xErrorOutsideTests = false;

int failOnXError (Display* display, XErrorEvent* event)
{
    char text[128] = {}, request[64] = {};
    XGetErrorText (display, event->error_code, text, sizeof (text));
    const auto code = std::to_string ((int) event->request_code);
    XGetErrorDatabaseText (display, "XRequest", code.c_str(), code.c_str(), request, sizeof (request));
    const auto message = std::string ("X error: ") + text + " in request " + request + " (minor "
                       + std::to_string ((int) event->minor_code) + "), resource " + std::to_string (event->resourceid);
    if (::testing::UnitTest::GetInstance()->current_test_info() != nullptr)
    {
        ADD_FAILURE() << message;
    }
    else
    {
        std::fprintf (stderr, "%s\n", message.c_str());
        xErrorOutsideTests = true;
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    ScratchHome home;
    ::testing::InitGoogleTest (&argc, argv);
    const DesktopAtoms atoms;
    XSetErrorHandler (failOnXError);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        result = RUN_ALL_TESTS();
    }
    return result != 0 || xErrorOutsideTests ? 1 : 0;
}
