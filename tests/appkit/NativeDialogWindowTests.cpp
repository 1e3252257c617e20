// Before the X11 headers, whose macros would rename its identifiers.
#include <gtest/gtest.h>

#include "appkit/NativeDialogWindow.h"

#include "desktop/ShownTestWindow.h"
#include "desktop/WindowManagerAtMap.h"
#include "support/MessagePump.h"

#include <memory>

// The framework's launched dialogs take the desktop's title bar once they are on the
// desktop, which makes a new window and maps it there and then: a window manager would take
// it for an ordinary window. This one is a dialog of its owner's from its first map,
// centred over the owner, and goes once its close button hides it.
TEST (NativeDialogWindow, ADialogOfItsOwnerFromItsFirstMap)
{
    testsupport::ShownTestWindow main;
    if (! main.hasDisplay())
        GTEST_SKIP() << "needs an X display";
    main.window.setBounds (100, 120, 700, 500);
    ASSERT_TRUE (main.show());
    testsupport::WindowManagerAtMap windowManager;

    auto content = std::make_unique<juce::Component>();
    content->setSize (300, 200);
    juce::Component::SafePointer<quillstrand::appkit::NativeDialogWindow> dialog (
        new quillstrand::appkit::NativeDialogWindow ("Settings", std::move (content), main.window, juce::Colours::grey, true));
    dialog->enterModalState (true, nullptr, true);
    const auto seen = windowManager.atMap ([&] { return (Window) (juce::pointer_sized_uint) dialog->getPeer()->getNativeHandle(); });
    ASSERT_TRUE (seen.has_value()) << "the dialog never asked to be mapped";
    EXPECT_EQ (seen->transientFor, main.native());
    EXPECT_EQ (seen->types, std::vector<Atom> { windowManager.atom ("_NET_WM_WINDOW_TYPE_DIALOG") });
    EXPECT_TRUE ((dialog->getPeer()->getStyleFlags() & juce::ComponentPeer::windowHasTitleBar) != 0);
    const auto centre = dialog->getBounds().getCentre(), wanted = main.window.getBounds().getCentre();
    EXPECT_LE (std::abs (centre.x - wanted.x), 1) << dialog->getBounds().toString();
    EXPECT_LE (std::abs (centre.y - wanted.y), 1) << dialog->getBounds().toString();

    dialog->closeButtonPressed();
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return dialog == nullptr; }));
}
