#include <gtest/gtest.h>

#include "appkit/StateFiles.h"

#include <sys/stat.h>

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
    juce::StringArray told;

    void SetUp() override
    {
        ASSERT_TRUE (root.createDirectory());
        files.notify = [this] (const juce::String& title, const juce::String&) { told.add (title); };
        processor.state.replaceAll ("take one", 8);
    }
    void TearDown() override { root.deleteRecursively(); }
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

TEST_F (StateFilesFixture, FailuresAreToldAndChangeNothing)
{
    // A save into a folder that is a file; loads of a folder and of a pipe, which must
    // not block.
    const auto blocker = root.getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    EXPECT_FALSE (files.saveTo (blocker.getChildFile ("live.state")));

    const auto pipe = root.getChildFile ("pipe");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE (files.loadFrom (root));
    EXPECT_FALSE (files.loadFrom (pipe));

    EXPECT_EQ (told, juce::StringArray ({ "Error whilst saving", "Error whilst loading", "Error whilst loading" }));
    EXPECT_EQ (processor.state.toString(), "take one");
}
