#include <gtest/gtest.h>

#include "desktop/ModalWindows.h"

#include "support/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

#include <memory>

using quillstrand::desktop::closeModalWindows;

namespace
{
bool displayAnswers()
{
    auto* display = XOpenDisplay (nullptr);
    if (display != nullptr)
        XCloseDisplay (display);
    return display != nullptr;
}

// What a settings dialog listens to, like the audio device manager.
struct Source : juce::ChangeBroadcaster
{
};

// A dialog's content that listens to a source for its whole life, as the framework's
// audio device selector does, and says when it is gone.
struct ListeningContent : juce::Component, juce::ChangeListener
{
    ListeningContent (Source& s, bool& gone) : source (s), deleted (gone)
    {
        source.addChangeListener (this);
        setSize (200, 100);
    }
    ~ListeningContent() override
    {
        source.removeChangeListener (this);
        deleted = true;
    }
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}

    Source& source;
    bool& deleted;
};
} // namespace

// The framework's dialogs and the menus their callbacks own go at once, before anything they
// listen to is deleted; a window owned elsewhere stays with its owner, no longer modal, and
// a window made modal afterwards works as before.
TEST (ModalWindows, CloseNowEveryKind)
{
    if (! displayAnswers())
        GTEST_SKIP() << "needs an X display";

    auto source = std::make_unique<Source>();
    bool contentGone = false;
    juce::DialogWindow::LaunchOptions dialog;
    dialog.content.setOwned (new ListeningContent (*source, contentGone));
    dialog.dialogTitle = "Settings";
    dialog.launchAsync();

    juce::PopupMenu menu;
    menu.addItem (1, "First");
    menu.showMenuAsync (juce::PopupMenu::Options());

    juce::Component kept;
    kept.setSize (100, 100);
    kept.addToDesktop (0);
    kept.enterModalState (false);

    const auto modalCount = [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents(); };
    const auto menuWindows = [] {
        int count = 0;
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            count += juce::Desktop::getInstance().getComponent (i)->getName() == "menu" ? 1 : 0;
        return count;
    };
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return modalCount() == 3; }, 5000)) << modalCount() << " modal windows";
    ASSERT_EQ (menuWindows(), 1);

    closeModalWindows();
    EXPECT_TRUE (contentGone) << "the dialog outlived the call";
    EXPECT_EQ (menuWindows(), 0);
    EXPECT_EQ (modalCount(), 0);
    EXPECT_FALSE (kept.isCurrentlyModal());
    EXPECT_TRUE (kept.isOnDesktop());
    source = nullptr;

    int result = -1;
    kept.enterModalState (false, juce::ModalCallbackFunction::create ([&] (int r) { result = r; }));
    EXPECT_TRUE (kept.isCurrentlyModal());
    kept.exitModalState (7);
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return result == 7; }, 5000));
}

// With nothing modal, or no modal manager yet, there is nothing to do.
TEST (ModalWindows, NothingOpenIsNothingToDo)
{
    closeModalWindows();
    closeModalWindows();
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}
