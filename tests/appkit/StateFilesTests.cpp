#include <gtest/gtest.h>

#include "appkit/StateFiles.h"
#include "processor/TarnwellAudioProcessor.h"
#include "support/MessagePump.h"
#include "support/ScopedTestDisplay.h"
#include "support/TestWav.h"

#include <sys/stat.h>
#include <unistd.h>

using quillstrand::appkit::StateFiles;

namespace
{
/** A processor whose whole state is a few bytes. */
struct BytesProcessor : juce::AudioProcessor
{
    juce::MemoryBlock state;

    const juce::String getName() const override { return "Bytes"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& out) override { out = state; }
    void setStateInformation (const void* data, int size) override { state.replaceAll (data, (size_t) size); }
};

struct StateFilesFixture : ::testing::Test
{
    juce::TemporaryFile scratch { "state" };
    juce::File root = scratch.getFile();
    BytesProcessor processor;
    juce::PropertySet settings;
    StateFiles files { [this] { return &processor; }, &settings };
    juce::StringArray told;                  // "title: text" of each notice
    std::function<void()> afterNotice;       // what closing the last notice runs

    void SetUp() override
    {
        ASSERT_TRUE (root.createDirectory());
        files.desktopChoosers = false;
        files.notify = [this] (const juce::String& title, const juce::String& text, std::function<void()> then) {
            told.add (title + ": " + text);
            afterNotice = std::move (then);
        };
        processor.state.replaceAll ("take one", 8);
    }
    void TearDown() override { root.deleteRecursively(); }

    static juce::File home() { return juce::File::getSpecialLocation (juce::File::userHomeDirectory); }
};

// The test HOME is a fresh folder with no Documents in it, as on a new account.
struct ChooserStart : StateFilesFixture
{
    juce::File documents = home().getChildFile ("Documents");

    void SetUp() override
    {
        StateFilesFixture::SetUp();
        ASSERT_FALSE (documents.exists());
    }
    void TearDown() override
    {
        documents.deleteRecursively();
        StateFilesFixture::TearDown();
    }
};
} // namespace

TEST_F (StateFilesFixture, SavedStateLoadsBackAndTheFileIsRemembered)
{
    const auto file = root.getChildFile ("live.state");
    ASSERT_TRUE (files.saveTo (file));
    EXPECT_EQ (settings.getValue ("lastStateFile"), file.getFullPathName());

    processor.state.replaceAll ("changed!", 8);
    ASSERT_TRUE (files.loadFrom (file));
    EXPECT_EQ (processor.state.toString(), "take one");
    EXPECT_TRUE (told.isEmpty());
}

TEST_F (StateFilesFixture, FailuresNameTheFileAndWhyAndChangeNothing)
{
    // A save into a folder that is a file; loads of a folder, of a pipe (which must not
    // block), of an empty file and of bytes the processor refuses.
    const auto blocker = root.getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    EXPECT_FALSE (files.saveTo (blocker.getChildFile ("live.state")));

    const auto pipe = root.getChildFile ("pipe");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto empty = root.getChildFile ("Empty");
    ASSERT_TRUE (empty.create());
    EXPECT_FALSE (files.loadFrom (root));
    EXPECT_FALSE (files.loadFrom (pipe));
    EXPECT_FALSE (files.loadFrom (empty));
    files.restore = [] (juce::AudioProcessor&, const juce::MemoryBlock&) -> std::optional<LoadError> {
        LoadError error;
        error.error = "Missing";
        error.path = "sound";
        error.line = 3;
        error.column = 1;
        return error;
    };
    EXPECT_FALSE (files.loadFrom (blocker));

    ASSERT_EQ (told.size(), 5);
    EXPECT_TRUE (told[0].startsWith ("State not saved: Could not write " + blocker.getChildFile ("live.state").getFullPathName() + ": "))
        << told[0];
    EXPECT_EQ (told[1], "State not loaded: " + root.getFileName() + ": it is not a regular file");
    EXPECT_EQ (told[2], "State not loaded: pipe: it is not a regular file");
    EXPECT_EQ (told[3], "State not loaded: Empty: the file is empty");
    EXPECT_EQ (told[4], "State not loaded: blocker: Missing at line 3, column 1 (sound)");
    EXPECT_EQ (processor.state.toString(), "take one");
    EXPECT_TRUE (settings.getValue ("lastStateFile").isEmpty());
}

// The program's own state writer refuses a WAV and an empty file by name, and the sound
// and everything else of the state stay as they were.
TEST (StateFilesLoad, AFileThatHoldsNoStateIsToldAndLeavesTheSound)
{
    const juce::TemporaryFile scratch { "nostate" };
    const auto folder = scratch.getFile();
    ASSERT_TRUE (folder.createDirectory());
    const auto wav = folder.getChildFile ("Room.wav");
    const auto wavData = wavBytes (testBuffer (1, 480, [] (int, int i) { return i == 0 ? 0.5f : 0.0f; }), 48000.0, 24);
    ASSERT_TRUE (wav.replaceWithData (wavData.getData(), wavData.getSize()));
    const auto legacyLooking = folder.getChildFile ("Other.bin");
    ASSERT_TRUE (legacyLooking.replaceWithData ("VC2!\x04\0\0\0<a/>", 12));

    TarnwellAudioProcessor processor;
    processor.parameters.getParameter ("gain")->setValueNotifyingHost (0.3f);
    juce::MemoryBlock before;
    processor.getStateInformation (before);
    const auto saved = folder.getChildFile ("Saved state");

    juce::PropertySet settings;
    StateFiles files { [&processor] { return &processor; }, &settings };
    files.restore = [] (juce::AudioProcessor& p, const juce::MemoryBlock& data) {
        return dynamic_cast<TarnwellAudioProcessor&> (p).restoreState (data.getData(), data.getSize());
    };
    juce::StringArray told;
    files.notify = [&told] (const juce::String& title, const juce::String& text, std::function<void()>) { told.add (title + ": " + text); };
    ASSERT_TRUE (files.saveTo (saved));

    EXPECT_FALSE (files.loadFrom (wav));
    EXPECT_FALSE (files.loadFrom (legacyLooking));
    EXPECT_EQ (told, juce::StringArray ({ "State not loaded: Room.wav: not a saved state",
                                          "State not loaded: Other.bin: not a saved state" }));
    juce::MemoryBlock after;
    processor.getStateInformation (after);
    EXPECT_TRUE (after == before);
    EXPECT_EQ (settings.getValue ("lastStateFile"), saved.getFullPathName());

    // A real state still loads through the same way.
    processor.parameters.getParameter ("gain")->setValueNotifyingHost (0.8f);
    EXPECT_TRUE (files.loadFrom (saved));
    EXPECT_FLOAT_EQ (processor.parameters.getParameter ("gain")->getValue(), 0.3f);
    EXPECT_EQ (told.size(), 2);
    folder.deleteRecursively();
}

TEST_F (ChooserStart, OpensInAFolderThatIsThereAndProposesAStateName)
{
    const auto proposed = home().getChildFile (StateFiles::kProposedName);
    EXPECT_EQ (files.chooserStart (true), proposed);
    EXPECT_EQ (files.chooserStart (false), home());

    // A save of the old days left a file where the Documents folder belongs: never proposed.
    settings.setValue ("lastStateFile", documents.getFullPathName());
    EXPECT_EQ (files.chooserStart (true), proposed);
    EXPECT_EQ (files.chooserStart (false), home());

    // A last file whose folder has gone: Documents, now that it is a folder.
    ASSERT_TRUE (documents.createDirectory());
    settings.setValue ("lastStateFile", root.getChildFile ("gone/live.state").getFullPathName());
    EXPECT_EQ (files.chooserStart (true), documents.getChildFile (StateFiles::kProposedName));
    EXPECT_EQ (files.chooserStart (false), documents);

    // The last file in its folder, proposed by its own name, even when it is not there now.
    const juce::File last (root.getFullPathName() + "/~gig. 2.0");
    settings.setValue ("lastStateFile", last.getFullPathName());
    EXPECT_EQ (files.chooserStart (true), last);
    EXPECT_EQ (files.chooserStart (false), root);
    ASSERT_TRUE (last.replaceWithText ("x"));
    EXPECT_EQ (files.chooserStart (false), last);
}

TEST_F (ChooserStart, TheChooserShowsTheStartAndAFolderPlaceIsNeverWritten)
{
    const testsupport::ScopedTestDisplay screen ({ 0, 0, 1920, 1080 });
    files.askToSave();
    auto* window = files.openChooser() != nullptr ? files.openChooser()->window() : nullptr;
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->browser().getRoot(), home());
    EXPECT_EQ (window->nameField().getText(), StateFiles::kProposedName);

    // Typed over with the Documents folder's name: refused, nothing made, the chooser back
    // at that name once the notice is read.
    window->nameField().setText ("Documents");
    window->confirm();
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([this] { return ! told.isEmpty(); }));
    EXPECT_EQ (told[0], "State not saved: " + documents.getFullPathName() + ": this name is kept for a folder. Choose another name.");
    EXPECT_FALSE (documents.exists());
    ASSERT_TRUE (afterNotice != nullptr);
    afterNotice();
    window = files.openChooser()->window();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->browser().getRoot(), home());
    EXPECT_EQ (window->nameField().getText(), "Documents");
    window->cancel();
    testsupport::pumpPendingMessages();

    for (const auto* name : { "Music", "Desktop", "Downloads", ".config" })
        EXPECT_TRUE (StateFiles::isFolderPlace (home().getChildFile (name))) << name;
    EXPECT_TRUE (StateFiles::isFolderPlace (home()));
    EXPECT_FALSE (StateFiles::isFolderPlace (home().getChildFile ("Documents state")));
    EXPECT_FALSE (StateFiles::isFolderPlace (documents.getChildFile ("Documents")));
}

// Where the folder takes no file, the notice names the file and why, and the chooser comes
// back at the name the user chose, to save elsewhere or under another name.
TEST_F (StateFilesFixture, ASaveThatFailsBringsTheChooserBackAtTheName)
{
    const testsupport::ScopedTestDisplay screen ({ 0, 0, 1920, 1080 });
    // Root writes into any folder whose mode forbids it; no one writes into /sys.
    auto folder = root.getChildFile ("read only");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0555), 0);
    if (::geteuid() == 0)
        folder = juce::File ("/sys");
    settings.setValue ("lastStateFile", folder.getChildFile ("Gig. 2").getFullPathName());

    files.askToSave();
    auto* window = files.openChooser()->window();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->nameField().getText(), "Gig. 2");
    window->nameField().setText ("Gig. 3");
    window->confirm();
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([this] { return ! told.isEmpty(); }));
    const auto target = folder.getChildFile ("Gig. 3");
    EXPECT_TRUE (told[0].startsWith ("State not saved: Could not write " + target.getFullPathName() + ": ")) << told[0];
    EXPECT_FALSE (target.exists());

    afterNotice();
    window = files.openChooser()->window();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->browser().getRoot(), folder);
    EXPECT_EQ (window->nameField().getText(), "Gig. 3");
    window->cancel();
    testsupport::pumpPendingMessages();
    EXPECT_EQ (told.size(), 1);
    EXPECT_EQ (settings.getValue ("lastStateFile"), folder.getChildFile ("Gig. 2").getFullPathName());
    ::chmod (root.getChildFile ("read only").getFullPathName().toRawUTF8(), 0755);
}
