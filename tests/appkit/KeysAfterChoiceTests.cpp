#include <gtest/gtest.h>

#include "appkit/Dialog.h"
#include "appkit/KeysAfterChoice.h"
#include "desktop/DesktopConnection.h"
#include "support/MessagePump.h"

using namespace quillstrand::appkit;

namespace
{
bool displayAnswers()
{
    return quillstrand::desktop::DesktopConnection::get() != nullptr;
}

/** The program's window: its content takes every key it gets, as the editor's shortcuts do. */
struct MainWindow
{
    struct Content : juce::Component
    {
        Content()
        {
            setWantsKeyboardFocus (true);
            setSize (400, 300);
        }
        bool keyPressed (const juce::KeyPress& key) override
        {
            keys << (key.isKeyCode (juce::KeyPress::returnKey) ? juce::String ("\n") : juce::String::charToString (key.getTextCharacter()));
            return true;
        }
        juce::String keys;
    };

    MainWindow()
    {
        window.setContentNonOwned (&content, true);
        window.setTopLeftPosition (60, 60);
        window.setVisible (true);
        testsupport::pumpMessagesUntil ([this] { return content.isShowing(); });
        content.grabKeyboardFocus();
    }

    Content content;
    KeysAfterChoice keysAfterChoice { content };
    juce::DocumentWindow window { "Main", juce::Colours::black, 0 };
};

/** A menu as the framework's is: a window of its own, modal, that a button going up on it
    closes with a choice, and whose callback acts on the choice at the framework's next turn. */
struct Menu : juce::Component
{
    Menu()
    {
        setBounds (120, 120, 160, 120);
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
    }
    void mouseUp (const juce::MouseEvent&) override { exitModalState (1); }

    // A left click in the middle, handed to the window as the windowing system does.
    void click()
    {
        const juce::Point<float> at (80.0f, 60.0f);
        const auto time = juce::Time::currentTimeMillis();
        for (const int buttons : { (int) juce::ModifierKeys::leftButtonModifier, 0 })
            getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys (buttons),
                                         juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                         time + (buttons == 0 ? 20 : 0));
    }
};

juce::KeyPress typed (juce::juce_wchar c)
{
    return c == '\n' ? juce::KeyPress (juce::KeyPress::returnKey) : juce::KeyPress ((int) c, juce::ModifierKeys(), c);
}
} // namespace

// A name and Return typed at once after the click on a menu item, before the framework acts
// on the choice: the keys that reach the menu's window (which still has the X focus) and those
// that reach the main window (whose shortcuts would take them) all go to the dialog the choice
// opens, in order; where the choice opens nothing, to the main window, in order, after it.
TEST (KeysAfterChoice, KeysTypedRightAfterAChoiceGoWhereTheChoiceLeadsInOrder)
{
    if (! displayAnswers())
        GTEST_SKIP() << "needs an X display";

    const juce::String keys ("Take 7\n");
    const struct
    {
        bool opensDialog;
        int throughMenu;   // how many of the keys first reach the menu's window
    } cases[] = { { true, 0 }, { true, 3 }, { true, 7 }, { false, 0 }, { false, 4 } };
    for (const auto& c : cases)
    {
        MainWindow main;
        Menu menu;
        std::unique_ptr<Dialog> dialog;
        int result = -1;
        menu.enterModalState (false, juce::ModalCallbackFunction::create ([&] (int) {
            if (! c.opensDialog)
                return;
            dialog = std::make_unique<Dialog> ("Save preset", "Preset name:", juce::MessageBoxIconType::NoIcon);
            dialog->addTextEditor ("name", "Default (copy 1)");
            dialog->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
            dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
            dialog->enterModalState (true, juce::ModalCallbackFunction::create ([&] (int r) { result = r; }), false);
        }));

        menu.click();
        ASSERT_FALSE (menu.isCurrentlyModal());
        for (int i = 0; i < keys.length(); ++i)
            (i < c.throughMenu ? menu.getPeer() : main.window.getPeer())->handleKeyPress (typed (keys[i]));

        const auto what = juce::String (c.opensDialog ? "dialog, " : "nothing, ") + juce::String (c.throughMenu) + " through the menu";
        if (c.opensDialog)
        {
            EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return result != -1; }, 2000)) << what;
            EXPECT_EQ (result, 1) << what;
            ASSERT_NE (dialog, nullptr);
            EXPECT_EQ (dialog->getTextEditorContents ("name"), "Take 7") << what;
            EXPECT_EQ (main.content.keys, "") << what;
        }
        else
        {
            testsupport::pumpMessagesUntil ([&] { return ! main.keysAfterChoice.isHolding(); }, 2000);
            testsupport::pumpPendingMessages();
            EXPECT_EQ (main.content.keys, keys) << what;
        }
        EXPECT_FALSE (main.keysAfterChoice.isHolding()) << what;
    }
}
