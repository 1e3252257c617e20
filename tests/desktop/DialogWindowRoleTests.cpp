// Before the X11 headers, whose macros would rename its identifiers.
#include <gtest/gtest.h>

#include "desktop/DialogWindowRole.h"

#include "desktop/ShownTestWindow.h"
#include "desktop/WindowManagerAtMap.h"
#include "support/MessagePump.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <functional>
#include <memory>
#include <vector>

using quillstrand::desktop::DialogWindowRole;

namespace
{
Window nativeOf (const juce::Component& window)
{
    return (Window) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();
}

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
    testsupport::WindowManagerAtMap windowManager;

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
    testsupport::WindowManagerAtMap windowManager;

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
    testsupport::WindowManagerAtMap windowManager;

    RoleDialog dialog;
    dialog.setVisible (true);
    const auto seen = windowManager.atMap ([&] { return nativeOf (dialog); });
    ASSERT_TRUE (seen.has_value()) << "the dialog never asked to be mapped";
    EXPECT_EQ (dialog.role.ownerWindow(), nullptr);
    EXPECT_EQ (seen->transientFor, (Window) None);
    EXPECT_EQ (seen->types, std::vector<Atom> { windowManager.atom ("_NET_WM_WINDOW_TYPE_DIALOG") });
}
