// Before the X11 headers, whose macros would rename its identifiers.
#include <gtest/gtest.h>

#include "appkit/NativeDialogWindow.h"

#include "desktop/DesktopWorkArea.h"
#include "desktop/ShownTestWindow.h"
#include "desktop/WindowManagerAtMap.h"
#include "support/MessagePump.h"
#include "support/ScopedTestDisplay.h"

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

// The audio settings grow as a device with inputs and outputs is chosen (from 253 to 505
// pixels high). The dialog is placed again as it was when it opened: centred over its owner
// where it fits, and whole inside the work area (here a 1366 x 768 screen with a bar along
// its bottom edge), not grown downwards from its old top edge.
TEST (NativeDialogWindow, AGrownDialogStaysInsideTheWorkAreaCentredOverItsOwner)
{
    using R = juce::Rectangle<int>;
    const testsupport::ScopedTestDisplay screen (R (0, 0, 1366, 768));
    const quillstrand::desktop::ScopedWorkAreaAnnouncement bar (R (0, 0, 1366, 748));
    const struct
    {
        const char* what;
        R owner;
        int height;   // the content's, after it changed
        R expected;
    } cases[] = {
        { "grown, over an owner in the middle", { 163, 74, 1040, 620 }, 505, { 433, 132, 500, 505 } },
        { "grown, over an owner low on the screen", { 163, 300, 1040, 620 }, 505, { 433, 243, 500, 505 } },
        { "grown, over an owner partly below the screen", { 163, 600, 1040, 620 }, 505, { 433, 243, 500, 505 } },
        { "shrunk again", { 163, 74, 1040, 620 }, 200, { 433, 284, 500, 200 } },
        { "taller than the work area", { 163, 74, 1040, 620 }, 760, { 0, 0, 500, 760 } },
    };
    for (const auto& c : cases)
    {
        juce::Component owner;
        owner.setBounds (c.owner);
        auto content = std::make_unique<juce::Component>();
        auto* grows = content.get();
        content->setSize (500, 253);
        quillstrand::appkit::NativeDialogWindow dialog ("Audio/MIDI Settings", std::move (content), owner, juce::Colours::grey, true);
        const auto opened = dialog.getBounds();
        EXPECT_TRUE (R (0, 0, 1366, 748).contains (opened)) << c.what << ": " << opened.toString();
        EXPECT_EQ (opened.getCentreX(), c.owner.getCentreX()) << c.what;

        grows->setSize (500, c.height);
        EXPECT_EQ (dialog.getBounds(), c.expected) << c.what << ": " << dialog.getBounds().toString();
    }
}
