#include <gtest/gtest.h>

#include "appkit/FileChooserWindow.h"
#include "appkit/FilePicker.h"
#include "support/MessagePump.h"
#include "support/ScopedTestDisplay.h"

#include <X11/Xlib.h>
#undef KeyPress   // X11's event number, not the framework's class

#include <optional>

using quillstrand::appkit::FileChooserWindow;
using quillstrand::appkit::FilePicker;
using Browser = juce::FileBrowserComponent;

namespace
{
constexpr int kIrFlags = Browser::openMode | Browser::canSelectFiles | Browser::canSelectDirectories;
constexpr int kExportFlags = Browser::saveMode | Browser::canSelectFiles | Browser::warnAboutOverwriting;
constexpr int kImportFlags = Browser::openMode | Browser::canSelectFiles;

bool displayAnswers()
{
    auto* display = XOpenDisplay (nullptr);
    if (display != nullptr)
        XCloseDisplay (display);
    return display != nullptr;
}

// Keys as the window's peer hands them out: to the focused component of the window, or to
// the window itself where none inside it has the focus (the keys typed while the program's
// main window still had the X focus), each going up to the parents that do not take it.
void type (FileChooserWindow& window, const juce::String& keys)
{
    for (auto c : keys)
    {
        const auto key = c == '\n' ? juce::KeyPress (juce::KeyPress::returnKey)
                       : c == 27   ? juce::KeyPress (juce::KeyPress::escapeKey)
                                   : juce::KeyPress ((int) c, {}, c);
        auto* target = juce::Component::getCurrentlyFocusedComponent();
        if (target == nullptr || ! window.isParentOf (target))
            target = &window;
        for (; target != nullptr; target = target->getParentComponent())
            if (target->keyPressed (key))
                break;
        // The field answers Return and Escape through a message, before the next key comes.
        if (c == '\n' || c == 27)
            testsupport::pumpPendingMessages();
    }
}

// A folder holding two IRs and a folder of them, as a user's IR folder does, and a chooser
// opened on it that records what it returns.
struct FileChoosers : ::testing::Test
{
    juce::TemporaryFile scratch { "chooser" };
    juce::File folder = scratch.getFile();
    testsupport::ScopedTestDisplay screen { { 0, 0, 1920, 1080 } };
    std::unique_ptr<FileChooserWindow> window;
    std::optional<juce::File> result;

    void SetUp() override
    {
        folder.getChildFile ("sub").createDirectory();
        for (auto* name : { "Other.wav", "Room.wav", "sub/Deep.wav", "Kept.halvorne" })
            folder.getChildFile (name).replaceWithText ("x");
    }

    void TearDown() override
    {
        window.reset();
        testsupport::pumpPendingMessages();
        folder.deleteRecursively();
    }

    FileChooserWindow& open (int flags, const juce::File& start, const juce::String& wildcard = "*.wav")
    {
        window = std::make_unique<FileChooserWindow> ("Select an IR (or a folder of IRs)", start, wildcard, flags);
        window->launch ([this] (const juce::File& chosen) { result = chosen; });
        testsupport::pumpPendingMessages();
        return *window;
    }

    bool answered() { return testsupport::pumpMessagesUntil ([this] { return result.has_value(); }, 3000); }
};
} // namespace

// What the user types, then Return, is what the chooser returns: a file in the folder shown,
// a name to save under, a folder where folders may be chosen, the folder shown for an empty
// field there; a folder where only files may be chosen is entered and the next name is
// taken in it.
TEST_F (FileChoosers, ReturnOpensOrSavesWhatWasTyped)
{
    struct Case
    {
        const char* what;
        int flags;
        const char* start;
        const char* keys;
        const char* expected;
    };
    const Case cases[] = {
        { "an IR typed", kIrFlags, "", "Room.wav\n", "Room.wav" },
        { "an IR in a folder below", kIrFlags, "", "sub/Deep.wav\n", "sub/Deep.wav" },
        { "a folder typed", kIrFlags, "", "sub\n", "sub" },
        { "nothing typed", kIrFlags, "", "\n", "" },
        { "a name to save under", kExportFlags, "My Preset.halvorne", "Take 1\n", "Take 1" },
        { "a folder, then a name in it", kImportFlags, "", "sub\nDeep.wav\n", "sub/Deep.wav" },
    };
    for (const auto& c : cases)
    {
        result.reset();
        open (c.flags, juce::String (c.start).isEmpty() ? folder : folder.getChildFile (c.start));
        type (*window, c.keys);
        ASSERT_TRUE (answered()) << c.what;
        EXPECT_EQ (*result, juce::String (c.expected).isEmpty() ? folder : folder.getChildFile (c.expected)) << c.what;
        EXPECT_FALSE (window->isVisible()) << c.what;
    }
}

// A name that names nothing to open leaves the chooser open, as its greyed Open does.
TEST_F (FileChoosers, ANameOfNothingToOpenKeepsTheChooserOpen)
{
    open (kImportFlags, folder);
    type (*window, "Missing.wav\n");
    testsupport::pumpPendingMessages();
    EXPECT_FALSE (result.has_value());
    EXPECT_TRUE (window->isCurrentlyModal (false));
    EXPECT_EQ (window->nameField().getText(), "Missing.wav");
}

// Escape, the window manager's close request and Cancel all close the chooser with no file;
// with the question about replacing a file open too.
TEST_F (FileChoosers, EscapeAndTheWindowManagersCloseCancel)
{
    const std::pair<const char*, std::function<void (FileChooserWindow&)>> ways[] = {
        { "Escape", [] (FileChooserWindow& w) { type (w, "\x1b"); } },
        { "Escape after a name", [] (FileChooserWindow& w) { type (w, "Room\x1b"); } },
        { "the window manager's close", [] (FileChooserWindow& w) { w.userTriedToCloseWindow(); } },
        { "the close over the replace question", [] (FileChooserWindow& w) {
              type (w, "Kept.halvorne\n");
              testsupport::pumpPendingMessages();
              ASSERT_NE (w.openQuestion(), nullptr);
              w.userTriedToCloseWindow();
          } },
    };
    for (const auto& [what, close] : ways)
    {
        result.reset();
        open (kExportFlags, folder.getChildFile ("My Preset.halvorne"));
        close (*window);
        ASSERT_TRUE (answered()) << what;
        EXPECT_EQ (*result, juce::File()) << what;
        EXPECT_FALSE (window->isVisible()) << what;
        EXPECT_EQ (window->openQuestion(), nullptr) << what;
    }
}

// Saving over a file asks first, in the program's own dialog: no keeps the chooser open,
// Replace returns the file.
TEST_F (FileChoosers, SavingOverAFileAsksFirst)
{
    open (kExportFlags, folder.getChildFile ("My Preset.halvorne"));
    type (*window, "Kept.halvorne\n");
    testsupport::pumpPendingMessages();
    auto* question = window->openQuestion();
    ASSERT_NE (question, nullptr);
    EXPECT_TRUE (dynamic_cast<quillstrand::appkit::Dialog*> (question) != nullptr);
    question->exitModalState (0);
    testsupport::pumpPendingMessages();
    EXPECT_FALSE (result.has_value());
    EXPECT_EQ (window->openQuestion(), nullptr);

    window->confirm();
    testsupport::pumpPendingMessages();
    ASSERT_NE (window->openQuestion(), nullptr);
    window->openQuestion()->exitModalState (1);
    ASSERT_TRUE (answered());
    EXPECT_EQ (*result, folder.getChildFile ("Kept.halvorne"));
}

// The list works as before: a file clicked in it fills the field and Return opens it; a
// file double-clicked opens; a folder double-clicked is entered.
TEST_F (FileChoosers, TheListStillChoosesAndEntersFolders)
{
    auto listRows = [this] {
        auto* list = dynamic_cast<juce::ListBox*> (window->browser().getDisplayComponent());
        return list != nullptr && list->getModel() != nullptr ? list->getModel()->getNumRows() : 0;
    };

    open (kIrFlags, folder);
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return listRows() == 3; }));
    window->browser().getDisplayComponent()->setSelectedFile (folder.getChildFile ("Room.wav"));
    EXPECT_EQ (window->nameField().getText(), "Room.wav");
    type (*window, "\n");
    ASSERT_TRUE (answered());
    EXPECT_EQ (*result, folder.getChildFile ("Room.wav"));

    result.reset();
    open (kIrFlags, folder);
    window->browser().getDisplayComponent()->sendDoubleClickMessage (folder.getChildFile ("sub"));
    EXPECT_EQ (window->browser().getRoot(), folder.getChildFile ("sub"));
    window->browser().getDisplayComponent()->sendDoubleClickMessage (folder.getChildFile ("sub/Deep.wav"));
    ASSERT_TRUE (answered());
    EXPECT_EQ (*result, folder.getChildFile ("sub/Deep.wav"));
}

// The framework focuses a window that wants the focus as it turns modal, and again when
// the window manager hands it the X focus with nothing inside it focused before: the
// framework's own chooser box keeps that focus, away from its field, while this window
// gives it to the field. A component the user clicked keeps the focus through the window
// losing and regaining it.
TEST_F (FileChoosers, TheFieldHoldsTheFocusWhateverFocusesTheWindow)
{
    if (! displayAnswers())
        GTEST_SKIP() << "needs an X display";

    auto focusFromWindowManager = [] (juce::Component& w) {
        juce::Component::unfocusAllComponents();
        w.getPeer()->handleFocusLoss();
        w.getPeer()->handleFocusGain();
        testsupport::pumpPendingMessages();
    };

    {
        juce::WildcardFileFilter filter ("*.wav", "*", {});
        Browser browser (kIrFlags, folder, &filter, nullptr);
        juce::FileChooserDialogBox box ("Framework's", {}, browser, false, juce::Colours::grey);
        box.centreWithDefaultSize();
        box.enterModalState (true, nullptr, false);
        ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return box.getPeer() != nullptr && box.getPeer()->isFocused(); }));
        focusFromWindowManager (box);
        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), &box);   // the cause
        box.exitModalState (0);
        testsupport::pumpPendingMessages();
    }

    open (kIrFlags, folder);
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return window->getPeer() != nullptr && window->getPeer()->isFocused(); }));
    EXPECT_TRUE (window->nameField().hasKeyboardFocus (false)) << "as it turns modal";

    focusFromWindowManager (*window);
    EXPECT_TRUE (window->nameField().hasKeyboardFocus (false)) << "from the window manager";

    window->grabKeyboardFocus();
    EXPECT_TRUE (window->nameField().hasKeyboardFocus (false)) << "grabbed by the window";

    auto* listBox = dynamic_cast<juce::ListBox*> (window->browser().getDisplayComponent());
    ASSERT_NE (listBox, nullptr);
    listBox->grabKeyboardFocus();
    window->getPeer()->handleFocusLoss();
    window->getPeer()->handleFocusGain();
    EXPECT_TRUE (listBox->hasKeyboardFocus (false)) << "the list the user clicked";

    type (*window, "Room.wav\n");
    ASSERT_TRUE (answered());
    EXPECT_EQ (*result, folder.getChildFile ("Room.wav"));
}

// Keys that reached the field before its window had the focus stay when the focus comes:
// the next key adds to them instead of replacing them.
TEST_F (FileChoosers, KeysTypedBeforeTheFocusCameStay)
{
    if (! displayAnswers())
        GTEST_SKIP() << "needs an X display";

    open (kExportFlags, folder.getChildFile ("My Preset.halvorne"));
    juce::Component::unfocusAllComponents();
    window->getPeer()->handleFocusLoss();
    type (*window, "Ta");
    window->getPeer()->handleFocusGain();
    type (*window, "ke 1\n");
    ASSERT_TRUE (answered());
    EXPECT_EQ (*result, folder.getChildFile ("Take 1"));
}

// A picker deleted with its window open never calls back; one left alone returns what its
// window chose and lets the closed window go.
TEST_F (FileChoosers, APickerDeletedWhileOpenNeverCallsBack)
{
    bool called = false;
    auto picker = std::make_unique<FilePicker> ("Import preset", folder, "*.halvorne");
    picker->launchAsync (kImportFlags, [&] (const juce::File&) { called = true; });
    testsupport::pumpPendingMessages();
    ASSERT_NE (picker->window(), nullptr);
    picker.reset();
    testsupport::pumpPendingMessages();
    EXPECT_FALSE (called);

    picker = std::make_unique<FilePicker> ("Import preset", folder, "*.halvorne");
    picker->launchAsync (kImportFlags, [&] (const juce::File& f) { result = f; });
    testsupport::pumpPendingMessages();
    ASSERT_NE (picker->window(), nullptr);
    type (*picker->window(), "Kept.halvorne\n");
    ASSERT_TRUE (answered());
    EXPECT_EQ (*result, folder.getChildFile ("Kept.halvorne"));
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return picker->window() == nullptr; }));
}
