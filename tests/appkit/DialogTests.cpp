#include <gtest/gtest.h>

#include "appkit/Dialog.h"
#include "desktop/DesktopConnection.h"
#include "support/AccentPixels.h"
#include "support/MessagePump.h"

using namespace quillstrand::appkit;

namespace
{
bool displayAnswers()
{
    return quillstrand::desktop::DesktopConnection::get() != nullptr;
}

/** The delete confirmation or the save dialog, shown as the program shows them (modal, in
    a window of its own), with the result it closes with; -1 while it is open. */
struct ShownDialog
{
    explicit ShownDialog (bool withField)
        : dialog (withField ? "Save preset" : "Delete preset", withField ? "Preset name:" : "Delete \"Take 1\"?",
                  withField ? juce::MessageBoxIconType::NoIcon : juce::MessageBoxIconType::WarningIcon)
    {
        if (withField)
            dialog.addTextEditor ("name", "Take");
        dialog.addButton (withField ? "Save" : "Delete", 1, juce::KeyPress (juce::KeyPress::returnKey));
        dialog.addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
        dialog.enterModalState (true, juce::ModalCallbackFunction::create ([this] (int r) { result = r; }), false);
        testsupport::pumpMessagesUntil ([this] { return dialog.isShowing(); });
        // The field hears its first text late, through a message; a user types after that.
        testsupport::pumpPendingMessages();
    }

    ~ShownDialog()
    {
        // Its callback runs after the modal state ends, while the result is still there.
        if (dialog.isCurrentlyModal())
            dialog.exitModalState (0);
        testsupport::pumpPendingMessages();
    }

    juce::Button& button (const juce::String& text)
    {
        for (auto* child : dialog.getChildren())
            if (auto* b = dynamic_cast<juce::Button*> (child); b != nullptr && b->getButtonText() == text)
                return *b;
        throw std::runtime_error ("no such button");
    }

    // A key as the window's peer hands it on: to the focused component, then up its parents.
    void type (const juce::KeyPress& key) { dialog.getPeer()->handleKeyPress (key); }

    Dialog dialog;
    int result = -1;
};

const juce::KeyPress kSpace (juce::KeyPress::spaceKey, juce::ModifierKeys(), ' ');
const juce::KeyPress kReturn (juce::KeyPress::returnKey);

juce::KeyPress typed (juce::juce_wchar c)
{
    return juce::KeyPress ((int) c, juce::ModifierKeys(), c);
}

/** The program's window, which the dialog opens over and which had the keyboard before. */
struct MainWindow
{
    MainWindow()
    {
        content.setWantsKeyboardFocus (true);
        content.setSize (300, 200);
        window.setContentNonOwned (&content, true);
        window.setTopLeftPosition (60, 60);
        window.setVisible (true);
        testsupport::pumpMessagesUntil ([this] { return content.isShowing(); });
    }

    juce::Component content;
    juce::DocumentWindow window { "Main", juce::Colours::black, 0 };
};
} // namespace

using testing_support::accentPixels;

// Space presses the button with the keyboard focus, as Return does, whichever it is.
TEST (Dialog, SpacePressesTheFocusedButton)
{
    if (! displayAnswers())
        GTEST_SKIP() << "needs an X display";

    const struct
    {
        bool withField;
        const char* focused;
        int result;
    } cases[] = { { false, "Delete", 1 }, { false, "Cancel", 0 }, { true, "Save", 1 }, { true, "Cancel", 0 } };
    for (const auto& c : cases)
    {
        ShownDialog shown (c.withField);
        auto& button = shown.button (c.focused);
        button.grabKeyboardFocus();
        ASSERT_TRUE (button.hasKeyboardFocus (false)) << c.focused;

        shown.type (kSpace);
        EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return shown.result != -1; }, 2000)) << c.focused;
        EXPECT_EQ (shown.result, c.result) << c.focused;
    }
}

// In the name field Space is a character of the name, and the dialog stays open.
TEST (Dialog, SpaceInATextFieldIsTyped)
{
    if (! displayAnswers())
        GTEST_SKIP() << "needs an X display";

    ShownDialog shown (true);
    auto* field = shown.dialog.getTextEditor ("name");
    field->grabKeyboardFocus();
    field->moveCaretToEnd();
    ASSERT_TRUE (field->hasKeyboardFocus (false));

    shown.type (kSpace);
    testsupport::pumpPendingMessages();
    EXPECT_EQ (field->getText(), "Take ");
    EXPECT_EQ (shown.result, -1);
}

// The button Return and Space would press wears a ring in the accent colour; the others none.
TEST (Dialog, TheFocusedButtonAloneHasTheAccentRing)
{
    if (! displayAnswers())
        GTEST_SKIP() << "needs an X display";

    ShownDialog shown (false);
    auto& remove = shown.button ("Delete");
    auto& cancel = shown.button ("Cancel");
    for (auto* focused : { &cancel, &remove })
    {
        focused->grabKeyboardFocus();
        ASSERT_TRUE (focused->hasKeyboardFocus (false));
        auto& other = focused == &cancel ? remove : cancel;
        // A ring round the button, not a stray pixel or two.
        EXPECT_GT (accentPixels (*focused), 2 * (focused->getWidth() + focused->getHeight())) << focused->getButtonText();
        EXPECT_EQ (accentPixels (other), 0) << other.getButtonText();
    }
}

// Keys typed while the program's window still had the keyboard reach the dialog through it,
// and those the dialog's own window gets before its field has the focus reach the dialog
// itself: all go into the field, in the order typed, replacing the name proposed. The focus
// the field gets later selects none of them, and Return saves what was typed.
TEST (Dialog, KeysTypedBeforeTheFieldHasTheFocusGoIntoIt)
{
    if (! displayAnswers())
        GTEST_SKIP() << "needs an X display";

    const juce::String name ("Take 7");
    // How many keys reach the dialog through the main window before its own window gets the focus.
    for (const int early : { 1, 3, 6 })
    {
        MainWindow main;
        ShownDialog shown (true);
        auto* field = shown.dialog.getTextEditor ("name");
        main.content.grabKeyboardFocus();
        ASSERT_TRUE (main.content.hasKeyboardFocus (false));

        for (int i = 0; i < name.length(); ++i)
        {
            if (i == early)
                shown.dialog.getPeer()->handleFocusGain();
            auto* peer = i >= early ? shown.dialog.getPeer() : main.window.getPeer();
            peer->handleKeyPress (typed (name[i]));
        }
        EXPECT_EQ (field->getText(), name) << "early keys: " << early;
        shown.dialog.getPeer()->handleKeyPress (kReturn);
        EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return shown.result != -1; }, 2000)) << early;
        EXPECT_EQ (shown.result, 1) << early;
        EXPECT_EQ (field->getText(), name) << "early keys: " << early;
    }
}
