#include <gtest/gtest.h>

#include "appkit/FileChooserWindow.h"
#include "appkit/FilePicker.h"
#include "support/AccentPixels.h"
#include "support/MessagePump.h"
#include "support/ScopedTestDisplay.h"

#include <X11/Xlib.h>
#undef KeyPress   // X11's event number, not the framework's class

#include <optional>
#include <sys/stat.h>
#include <unistd.h>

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

    // Left clicks on a place of a component, handed to the window as the windowing system
    // does: the component under the mouse gets them, and the keyboard focus moves as a
    // click moves it. Two clicks in a row are a double click.
    void click (juce::Component& target, juce::Point<int> at, int clicks = 1)
    {
        auto* peer = window->getPeer();
        ASSERT_NE (peer, nullptr);
        const auto where = peer->globalToLocal (target.localPointToGlobal (at).toFloat());
        auto time = juce::Time::currentTimeMillis();
        for (int n = 0; n < clicks; ++n)
            for (const int buttons : { (int) juce::ModifierKeys::leftButtonModifier, 0 })
                peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, where, juce::ModifierKeys (buttons),
                                        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                        time += 20);
        testsupport::pumpPendingMessages();
    }

    void clickRow (const juce::String& name, int clicks = 1)
    {
        auto& list = window->fileList();
        const auto row = list.rowOf (name);
        ASSERT_GE (row, 0) << name;
        click (list, list.getRowPosition (row, true).getCentre(), clicks);
    }

    juce::Button& button (const juce::String& text)
    {
        juce::Button* found = nullptr;
        std::function<void (juce::Component&)> search = [&] (juce::Component& c) {
            if (auto* b = dynamic_cast<juce::Button*> (&c); b != nullptr && b->getButtonText() == text)
                found = b;
            for (auto* child : c.getChildren())
                search (*child);
        };
        search (*window);
        if (found == nullptr)
            throw std::runtime_error ("no such button");
        return *found;
    }

    void clickButton (const juce::String& text)
    {
        auto& b = button (text);
        click (b, b.getLocalBounds().getCentre());
    }
};

// Whether the dialog shows that text (in its message, read out by a label over the box).
bool shows (juce::Component& dialog, const juce::String& text)
{
    for (auto* child : dialog.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText().contains (text))
            return true;
    return false;
}
} // namespace

using testing_support::accentPixels;

// What the user does, then Return, is what the chooser returns: a file in the folder shown,
// a name to save under (its extension added, whatever dots it holds), a file clicked in
// the list with a name typed over it, the folder shown for an empty field where folders may
// be chosen. A folder named, or "..", is entered in every chooser and the next name taken
// in it.
TEST_F (FileChoosers, ReturnOpensOrSavesWhatWasTyped)
{
    struct Case
    {
        const char* what;
        int flags;
        const char* start;
        const char* clicked;   // a row of the list clicked before the keys
        const char* keys;
        const char* expected;
    };
    const Case cases[] = {
        { "an IR typed", kIrFlags, "", "", "Room.wav\n", "Room.wav" },
        { "an IR in a folder below", kIrFlags, "", "", "sub/Deep.wav\n", "sub/Deep.wav" },
        { "an IR clicked", kIrFlags, "", "Other.wav", "\n", "Other.wav" },
        { "an IR clicked, then another typed", kIrFlags, "", "Other.wav", "Room.wav\n", "Room.wav" },
        { "a folder clicked, entered, then chosen", kIrFlags, "", "sub", "\n\n", "sub" },
        { "a folder typed is entered, then chosen", kIrFlags, "", "", "sub\n\n", "sub" },
        { "\"..\" typed is entered", kIrFlags, "sub", "", "..\n\n", "" },
        { "nothing typed", kIrFlags, "", "", "\n", "" },
        { "a folder, then a name in it", kImportFlags, "", "", "sub\nDeep.wav\n", "sub/Deep.wav" },
        { "\"..\", then a name there", kImportFlags, "sub", "", "..\nRoom.wav\n", "Room.wav" },
        { "a name to save under", kExportFlags, "My Preset.halvorne", "", "Take 1\n", "Take 1.halvorne" },
        { "a file clicked, then a name typed", kExportFlags, "My Preset.halvorne", "Kept.halvorne", "Fresh\n", "Fresh.halvorne" },
        { "a dot and a space", kExportFlags, "My Preset.halvorne", "", "Mr. Crunch\n", "Mr. Crunch.halvorne" },
        { "a version number", kExportFlags, "My Preset.halvorne", "", "Lead v1.5\n", "Lead v1.5.halvorne" },
        { "dots between words", kExportFlags, "My Preset.halvorne", "", "Bass 2.0 DI\n", "Bass 2.0 DI.halvorne" },
        { "the extension typed", kExportFlags, "My Preset.halvorne", "", "Take.halvorne\n", "Take.halvorne" },
        { "the extension in capitals", kExportFlags, "My Preset.halvorne", "", "Loud.HALVORNE\n", "Loud.HALVORNE" },
        { "a folder, then a name to save in it", kExportFlags, "My Preset.halvorne", "", "sub\nLow\n", "sub/Low.halvorne" },
        { "a name starting with a tilde", kExportFlags, "My Preset.halvorne", "", "~Draft\n", "~Draft.halvorne" },
    };
    for (const auto& c : cases)
    {
        result.reset();
        open (c.flags, juce::String (c.start).isEmpty() ? folder : folder.getChildFile (c.start),
              c.flags == kExportFlags ? "*.halvorne" : "*.wav");
        if (*c.clicked != 0)
            clickRow (c.clicked);
        type (*window, c.keys);
        ASSERT_TRUE (answered()) << c.what;
        EXPECT_EQ (*result, juce::String (c.expected).isEmpty() ? folder : juce::File (folder.getFullPathName() + "/" + c.expected))
            << c.what;
        EXPECT_FALSE (window->isVisible()) << c.what;
    }
}

// A file clicked is named in the field selected, whatever was typed before, so that the
// next key replaces it; a folder clicked while saving leaves the name to save under.
TEST_F (FileChoosers, AClickedFileIsNamedReadyToBeTypedOver)
{
    open (kExportFlags, folder.getChildFile ("My Preset.halvorne"), "*.halvorne");
    type (*window, "Draft");
    clickRow ("Kept.halvorne");
    EXPECT_EQ (window->nameField().getText(), "Kept.halvorne");
    EXPECT_EQ (window->nameField().getHighlightedRegion(), juce::Range<int> (0, 13));
    clickRow ("sub");
    EXPECT_EQ (window->nameField().getText(), "Kept.halvorne");
}

// Folders first, then files, each in the order people read names; a hidden file is never
// listed, nor a file the chooser does not show.
TEST_F (FileChoosers, TheListHasFoldersFirstInReadingOrder)
{
    for (auto* name : { "IR 10.wav", "IR 2.wav", "Crème brûlée.wav", "Ünï Rööm.wav", "apple.wav", ".hidden.wav",
                        "notes.txt" })
        folder.getChildFile (name).replaceWithText ("x");
    for (auto* name : { "Zeta", "alpha", ".config" })
        folder.getChildFile (name).createDirectory();

    open (kIrFlags, folder);
    juce::StringArray listed;
    for (const auto& entry : window->fileList().listing().entries)
        listed.add (entry.name);
    EXPECT_EQ (listed.joinIntoString (" | "),
               "alpha | sub | Zeta | apple.wav | Crème brûlée.wav | IR 2.wav | IR 10.wav | Other.wav | Room.wav | Ünï Rööm.wav");
}

// Where nothing can be opened or saved, the chooser says why and stays open for the name
// to be mended; what it said stays until the name is changed.
TEST_F (FileChoosers, ANameOfNothingToOpenIsSaidInTheChooser)
{
    struct Case
    {
        const char* what;
        int flags;
        const char* keys;
        const char* said;
    };
    const Case cases[] = {
        { "a file not there (import)", kImportFlags, "Missing.wav\n", "\"Missing.wav\" is not in this folder." },
        { "a file not there (IR)", kIrFlags, "Missing.wav\n", "\"Missing.wav\" is not in this folder." },
        { "a folder below not there", kIrFlags, "gone/Deep.wav\n", "\"gone/Deep.wav\" is not in this folder." },
        { "no name to open", kImportFlags, "\n", "Choose a file, or type its name." },
        { "no name to save", kExportFlags, "\n", "Type a name to save under." },
        { "a folder to save in not there", kExportFlags, "gone/Take\n", "There is no folder " },
    };
    for (const auto& c : cases)
    {
        open (c.flags, folder);
        window->nameField().clear();
        type (*window, c.keys);
        testsupport::pumpPendingMessages();
        EXPECT_FALSE (result.has_value()) << c.what;
        EXPECT_TRUE (window->isCurrentlyModal (false)) << c.what;
        EXPECT_TRUE (window->notice().startsWith (c.said)) << c.what << ": " << window->notice();
        // Tab or a click away from the field (which tells the browser, as a name changed would)
        // leaves it said.
        window->nameField().onFocusLost();
        testsupport::pumpPendingMessages();
        EXPECT_TRUE (window->notice().startsWith (c.said)) << c.what << ": " << window->notice();
        type (*window, "x");
        testsupport::pumpPendingMessages();
        EXPECT_EQ (window->notice(), "") << c.what;
    }
}

// A folder that cannot be read says so in its list, and Open with an empty field does
// not choose it.
TEST_F (FileChoosers, AFolderThatCannotBeReadSaysSo)
{
    const auto locked = folder.getChildFile ("locked");
    locked.createDirectory();
    locked.getChildFile ("In.wav").replaceWithText ("x");
    chmod (locked.getFullPathName().toRawUTF8(), 0);
    if (access (locked.getFullPathName().toRawUTF8(), R_OK) == 0)
    {
        chmod (locked.getFullPathName().toRawUTF8(), 0755);
        GTEST_SKIP() << "this user reads every folder";
    }

    open (kIrFlags, locked);
    EXPECT_TRUE (window->fileList().listing().error.isNotEmpty());
    type (*window, "\n");
    testsupport::pumpPendingMessages();
    EXPECT_FALSE (result.has_value());
    EXPECT_EQ (window->notice(), "This folder cannot be read.");
    chmod (locked.getFullPathName().toRawUTF8(), 0755);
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
              type (w, "Kept\n");
              testsupport::pumpPendingMessages();
              ASSERT_NE (w.openQuestion(), nullptr);
              w.userTriedToCloseWindow();
          } },
    };
    for (const auto& [what, close] : ways)
    {
        result.reset();
        open (kExportFlags, folder.getChildFile ("My Preset.halvorne"), "*.halvorne");
        close (*window);
        ASSERT_TRUE (answered()) << what;
        EXPECT_EQ (*result, juce::File()) << what;
        EXPECT_FALSE (window->isVisible()) << what;
        EXPECT_EQ (window->openQuestion(), nullptr) << what;
    }
}

// Saving over a file asks first, in the program's own dialog, about the file that would be
// written: no keeps the chooser open, Replace returns the file.
TEST_F (FileChoosers, SavingOverAFileAsksFirst)
{
    open (kExportFlags, folder.getChildFile ("My Preset.halvorne"), "*.halvorne");
    type (*window, "Kept\n");
    testsupport::pumpPendingMessages();
    auto* question = window->openQuestion();
    ASSERT_NE (question, nullptr);
    EXPECT_TRUE (dynamic_cast<quillstrand::appkit::Dialog*> (question) != nullptr);
    EXPECT_TRUE (shows (*question, "\"Kept.halvorne\" already exists"));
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

// New Folder makes the folder named and goes into it; a name that makes no folder is asked
// for again, saying why, and nothing is made of it.
TEST_F (FileChoosers, NewFolderMakesTheFolderNamedAndEntersIt)
{
    struct Case
    {
        const char* name;
        const char* askedAgain;   // what the question says the second time; empty where made
    };
    const Case cases[] = {
        { "Live", "" },
        { "", "A folder needs a name." },
        { "sub", "\"sub\" already exists here." },
        { "Live/Studio", "A folder's name cannot hold \"/\"." },
    };
    for (const auto& c : cases)
    {
        open (kExportFlags, folder.getChildFile ("My Preset.halvorne"), "*.halvorne");
        window->browser().setRoot (folder);
        clickButton ("New Folder");
        auto* question = window->openQuestion();
        ASSERT_NE (question, nullptr) << c.name;
        question->getTextEditor ("name")->setText (c.name);
        question->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        testsupport::pumpPendingMessages();

        if (*c.askedAgain == 0)
        {
            EXPECT_EQ (window->openQuestion(), nullptr) << c.name;
            EXPECT_TRUE (folder.getChildFile (c.name).isDirectory()) << c.name;
            EXPECT_EQ (window->browser().getRoot(), folder.getChildFile (c.name)) << c.name;
            folder.getChildFile (c.name).deleteRecursively();
            continue;
        }
        question = window->openQuestion();
        ASSERT_NE (question, nullptr) << c.name;
        EXPECT_TRUE (shows (*question, c.askedAgain)) << c.name;
        EXPECT_EQ (question->getTextEditorContents ("name"), c.name);
        EXPECT_EQ (window->browser().getRoot(), folder) << c.name;
        EXPECT_FALSE (folder.getChildFile ("LiveStudio").exists());
        question->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        testsupport::pumpPendingMessages();
        EXPECT_EQ (window->openQuestion(), nullptr) << c.name;
    }
}

// A file double-clicked opens; a folder double-clicked is entered.
TEST_F (FileChoosers, ADoubleClickOpensAFileOrEntersAFolder)
{
    open (kIrFlags, folder);
    clickRow ("sub", 2);
    EXPECT_EQ (window->browser().getRoot(), folder.getChildFile ("sub"));
    clickRow ("Deep.wav", 2);
    ASSERT_TRUE (answered());
    EXPECT_EQ (*result, folder.getChildFile ("sub/Deep.wav"));
}

// Space presses the button with the keyboard focus, which wears the dialogs' ring, and
// never goes into the name.
TEST_F (FileChoosers, SpacePressesTheFocusedButton)
{
    if (! displayAnswers())
        GTEST_SKIP() << "needs an X display";

    const struct
    {
        const char* button;
        const char* expected;   // the file chosen; empty where the chooser stays open
        bool cancelled;
    } cases[] = { { "Save", "My Preset.halvorne", false }, { "Cancel", "", true }, { "New Folder", "", false } };
    for (const auto& c : cases)
    {
        result.reset();
        open (kExportFlags, folder.getChildFile ("My Preset.halvorne"), "*.halvorne");
        ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return window->getPeer() != nullptr && window->getPeer()->isFocused(); }));
        auto& pressed = button (c.button);
        pressed.grabKeyboardFocus();
        ASSERT_TRUE (pressed.hasKeyboardFocus (false)) << c.button;
        EXPECT_GT (accentPixels (pressed), 2 * (pressed.getWidth() + pressed.getHeight())) << c.button;
        EXPECT_EQ (accentPixels (button ("Cancel" == juce::String (c.button) ? "Save" : "Cancel")), 0) << c.button;

        type (*window, " ");
        if (*c.expected != 0 || c.cancelled)
        {
            ASSERT_TRUE (answered()) << c.button;
            EXPECT_EQ (*result, c.cancelled ? juce::File() : folder.getChildFile (c.expected)) << c.button;
        }
        else
        {
            EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return window->openQuestion() != nullptr; }, 2000)) << c.button;
        }
        EXPECT_EQ (window->nameField().getText(), "My Preset.halvorne") << c.button;
    }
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

    auto* listBox = &window->fileList();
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

    open (kExportFlags, folder.getChildFile ("My Preset.halvorne"), "*.halvorne");
    juce::Component::unfocusAllComponents();
    window->getPeer()->handleFocusLoss();
    type (*window, "Ta");
    window->getPeer()->handleFocusGain();
    type (*window, "ke 1\n");
    ASSERT_TRUE (answered());
    EXPECT_EQ (*result, folder.getChildFile ("Take 1.halvorne"));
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
