// Before the X11 headers, whose macros would rename its identifiers.
#include <gtest/gtest.h>

#include "desktop/DialogWindowRole.h"

#include "desktop/ShownTestWindow.h"
#include "support/MessagePump.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <vector>

using quillstrand::desktop::DialogWindowRole;

namespace
{
Window nativeOf (const juce::Component& window)
{
    return (Window) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();
}

int ignoreErrors (Display*, XErrorEvent*) { return 0; }

/** Stands in for a window manager: takes the map requests of new windows, reads what a
    window manager reads of each at that moment (its owner and its window type), then maps
    it, and lets configure requests through. Only where no window manager runs. */
class StandInWindowManager
{
public:
    struct Seen
    {
        Window transientFor = None;
        std::vector<Atom> types;
    };

    StandInWindowManager() : display (XOpenDisplay (nullptr))
    {
        if (display == nullptr)
            return;
        const auto previous = XSetErrorHandler (ignoreErrors);
        XSelectInput (display, DefaultRootWindow (display), SubstructureRedirectMask);
        XSync (display, False);
        XSetErrorHandler (previous);
    }

    ~StandInWindowManager()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    StandInWindowManager (const StandInWindowManager&) = delete;
    StandInWindowManager& operator= (const StandInWindowManager&) = delete;

    /** What the window showed at its map request, once it made one (up to 5 s). */
    std::optional<Seen> atMap (const std::function<Window()>& window)
    {
        std::optional<Seen> found;
        testsupport::pumpMessagesUntil (
            [&] {
                handleRequests();
                if (const auto it = seen.find (window()); it != seen.end())
                    found = it->second;
                return found.has_value();
            },
            5000);
        return found;
    }

    Atom atom (const char* name) const { return XInternAtom (display, name, False); }

private:
    void handleRequests()
    {
        // A window may be gone by the time its request is answered, as with any window manager.
        const auto previous = XSetErrorHandler (ignoreErrors);
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);
            if (event.type == MapRequest)
            {
                seen[event.xmaprequest.window] = read (event.xmaprequest.window);
                XMapWindow (display, event.xmaprequest.window);
            }
            else if (event.type == ConfigureRequest)
            {
                const auto& request = event.xconfigurerequest;
                XWindowChanges changes { request.x, request.y, request.width, request.height, request.border_width,
                                         request.above, request.detail };
                XConfigureWindow (display, request.window, (unsigned int) request.value_mask, &changes);
            }
        }
        XSync (display, False);
        XSetErrorHandler (previous);
    }

    Seen read (Window window) const
    {
        Seen result;
        if (const auto owner = items (window, XA_WM_TRANSIENT_FOR, XA_WINDOW); ! owner.empty())
            result.transientFor = (Window) owner.front();
        for (auto type : items (window, atom ("_NET_WM_WINDOW_TYPE"), XA_ATOM))
            result.types.push_back ((Atom) type);
        return result;
    }

    std::vector<long> items (Window window, Atom property, Atom type) const
    {
        std::vector<long> values;
        Atom actualType = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty (display, window, property, 0, 8, False, type, &actualType, &format, &count, &remaining,
                                &data)
                == Success
            && actualType == type && format == 32)
            values.assign ((const long*) data, (const long*) data + count);
        if (data != nullptr)
            XFree (data);
        return values;
    }

    Display* display;
    std::map<Window, Seen> seen;
};

/** A dialog window of the program's kind, with its role; on the desktop (with its peer)
    from the start, as the framework's top-level windows are. */
struct RoleDialog : juce::DocumentWindow
{
    explicit RoleDialog (juce::Component* owner = nullptr)
        : juce::DocumentWindow ("Dialog", juce::Colours::grey, juce::DocumentWindow::closeButton), role (*this, owner)
    {
        setBounds (300, 300, 200, 120);
    }

    DialogWindowRole role;
};

/** A modal window the program opens over its main window, like the IR chooser. */
struct ModalWindow : juce::DocumentWindow
{
    ModalWindow() : juce::DocumentWindow ("Modal", juce::Colours::grey, juce::DocumentWindow::closeButton)
    {
        setBounds (200, 200, 300, 200);
        enterModalState (false);
    }
};
} // namespace

// What the window manager reads of a dialog window as it maps, which is when a tiling one
// decides whether it floats: the dialog type, and the main window as its owner.
TEST (DialogWindowRole, TellsTheWindowManagerBeforeTheMap)
{
    testsupport::ShownTestWindow main;
    if (! main.hasDisplay())
        GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE (main.show());
    StandInWindowManager windowManager;

    RoleDialog dialog;
    dialog.setVisible (true);
    const auto seen = windowManager.atMap ([&] { return nativeOf (dialog); });
    ASSERT_TRUE (seen.has_value()) << "the dialog never asked to be mapped";
    EXPECT_EQ (seen->transientFor, main.native());
    EXPECT_EQ (seen->types, std::vector<Atom> { windowManager.atom ("_NET_WM_WINDOW_TYPE_DIALOG") });
}

// Whose the dialog is, as the window manager hears it at the map: the window given (or
// the window a component given lies in), else the modal window it was opened over, else
// the main window; a menu open at the time is no window a dialog belongs to.
TEST (DialogWindowRole, OwnerRules)
{
    testsupport::ShownTestWindow main;
    if (! main.hasDisplay())
        GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE (main.show());
    StandInWindowManager windowManager;

    struct Case
    {
        const char* what;
        std::function<juce::Component*()> given;
        bool modalBelow, menuOpen;
        bool ownedByModal;
    };
    const Case cases[] = {
        { "nothing given: the main window", [] { return nullptr; }, false, false, false },
        { "a component inside the main window", [&] { return &main.content; }, false, false, false },
        { "the main window given over a modal one", [&] { return &main.window; }, true, false, false },
        { "opened over a modal window", [] { return nullptr; }, true, false, true },
        { "a menu open over the main window", [] { return nullptr; }, false, true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::unique_ptr<ModalWindow> modal;
        if (c.modalBelow)
        {
            modal = std::make_unique<ModalWindow>();
            ASSERT_TRUE (windowManager.atMap ([&] { return nativeOf (*modal); }).has_value());
        }
        if (c.menuOpen)
        {
            juce::PopupMenu menu;
            menu.addItem (1, "First");
            menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&main.content));
            ASSERT_TRUE (testsupport::pumpMessagesUntil (
                [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 1; }));
        }

        RoleDialog dialog (c.given());
        dialog.enterModalState (false);
        const auto seen = windowManager.atMap ([&] { return nativeOf (dialog); });
        ASSERT_TRUE (seen.has_value()) << "the dialog never asked to be mapped";

        const juce::Component* expected = c.ownedByModal ? static_cast<juce::Component*> (modal.get()) : &main.window;
        EXPECT_EQ (dialog.role.ownerWindow(), expected);
        EXPECT_EQ (seen->transientFor, nativeOf (*expected));

        dialog.exitModalState (0);
        juce::PopupMenu::dismissAllActiveMenus();
        if (modal != nullptr)
            modal->exitModalState (0);
        testsupport::pumpPendingMessages();
    }
}

// With no window of the program's showing, the window is still a dialog, owned by none.
TEST (DialogWindowRole, NoOwnerShowing)
{
    if (! testsupport::ShownTestWindow().hasDisplay())
        GTEST_SKIP() << "needs an X display";
    StandInWindowManager windowManager;

    RoleDialog dialog;
    dialog.setVisible (true);
    const auto seen = windowManager.atMap ([&] { return nativeOf (dialog); });
    ASSERT_TRUE (seen.has_value()) << "the dialog never asked to be mapped";
    EXPECT_EQ (dialog.role.ownerWindow(), nullptr);
    EXPECT_EQ (seen->transientFor, (Window) None);
    EXPECT_EQ (seen->types, std::vector<Atom> { windowManager.atom ("_NET_WM_WINDOW_TYPE_DIALOG") });
}

// A dialog the framework makes and deletes itself (as the audio settings dialog is) takes
// a role attached before its native title bar: the framework makes a new window for that
// and maps it at once, before the dialog even shows. The role goes with the window.
TEST (DialogWindowRole, AttachedToALaunchedDialog)
{
    testsupport::ShownTestWindow main;
    if (! main.hasDisplay())
        GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE (main.show());
    StandInWindowManager windowManager;

    juce::DialogWindow::LaunchOptions options;
    auto* content = new juce::Component();
    content->setSize (300, 200);
    options.content.setOwned (content);
    options.dialogTitle = "Settings";
    options.componentToCentreAround = &main.window;
    juce::Component::SafePointer<juce::DialogWindow> dialog (options.create());
    ASSERT_NE (dialog, nullptr);

    DialogWindowRole::attachTo (*dialog);
    dialog->setUsingNativeTitleBar (true);
    dialog->enterModalState (true, nullptr, true);
    const auto seen = windowManager.atMap ([&] { return nativeOf (*dialog); });
    ASSERT_TRUE (seen.has_value()) << "the dialog never asked to be mapped";
    EXPECT_EQ (seen->transientFor, main.native());
    EXPECT_EQ (seen->types, std::vector<Atom> { windowManager.atom ("_NET_WM_WINDOW_TYPE_DIALOG") });

    dialog->exitModalState (0);
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return dialog == nullptr; }));
}
