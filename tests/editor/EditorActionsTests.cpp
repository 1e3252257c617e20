/*
 * Drives the editor as a user would, through key presses, dropped files and the settings panel,
 * and reads the outcome from the processor and the stored preferences. Each test gets a new
 * processor and editor from the fixture, which first removes the saved window settings. Handlers
 * are called directly or notified synchronously, so the checks can follow at once without a
 * message loop.
 */
#include <gtest/gtest.h>

#include "editor/TarnwellAudioProcessorEditor.h"
#include "processor/TarnwellAudioProcessor.h"
#include "support/TestWav.h"

namespace
{
// A processor and its window in the scratch HOME.
struct ActionsFixture : ::testing::Test
{
    std::unique_ptr<TarnwellAudioProcessor> processor = std::make_unique<TarnwellAudioProcessor>();
    std::unique_ptr<TarnwellAudioProcessorEditor> editor;
    juce::TemporaryFile scratch { "drop" };

    void SetUp() override
    {
        // Tests share the scratch HOME when they run in one process.
        for (const auto* key : { "zoom", "windowLow", "spectrumOn" })
            settings().removeValue (key);
        // Built only after the keys are gone, so the editor cannot open with a zoom, height or
        // spectrum choice left by an earlier test.
        editor = std::make_unique<TarnwellAudioProcessorEditor> (*processor);
        // The temporary path becomes a folder, so a test can put files with names of its own in
        // it; TearDown therefore deletes it recursively.
        scratch.getFile().createDirectory();
    }

    void TearDown() override
    {
        // The editor was built on a reference to the processor and must go first. Where a test has
        // already closed it, this reset does nothing.
        editor.reset();
        processor.reset();
        scratch.getFile().deleteRecursively();
        presetsDirectory().deleteRecursively();
    }

    // Gain is read and set here as the normalised 0 to 1 value, not in the parameter's own units.
    float gain() const { return processor->parameters.getParameter ("gain")->getValue(); }
    void setGain (float v) { processor->parameters.getParameter ("gain")->setValueNotifyingHost (v); }

    juce::PropertiesFile& settings() { return *processor->preferences->getUserSettings(); }
};
} // namespace

TEST_F (ActionsFixture, KeysSwitchRegistersAndUndo)
{
    setGain (0.2f);
    processor->history.commit();
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('2')));
    EXPECT_EQ (processor->history.active, 1);
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('1')));

    setGain (0.7f);
    processor->history.commit();
    // The step before 0.7 is the 0.2 committed ahead of the switch, so going to the second
    // register and back must not cost the first its undo history.
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_NEAR (gain(), 0.2f, 1e-4f);

    EXPECT_FALSE (editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));   // not full screen
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));    // no DI loops here
}

TEST_F (ActionsFixture, DroppedFilesLoadPresetsFirstAndIrsIntoSlotOne)
{
    setGain (0.35f);
    ASSERT_TRUE (editor->isInterestedInFileDrag ({ "/x/Any.halvorne" }));
    juce::File preset = scratch.getFile().getChildFile ("Dropped.halvorne");
    ASSERT_TRUE (savePresetToFile (*processor, preset));

    const auto ir = scratch.getFile().getChildFile ("Cab.wav");
    // One sample at 1 and 479 at zero: a unit impulse lasting 10 ms at 48 kHz.
    const auto bytes = wavBytes (testBuffer (1, 480, [] (int, int i) { return i == 0 ? 1.0f : 0.0f; }), 48000.0, 24);
    ASSERT_TRUE (ir.replaceWithData (bytes.getData(), bytes.getSize()));

    // The preset was saved at 0.35, so moving the gain away first makes its return proof that the
    // drop loaded the file.
    setGain (0.9f);
    // The IR is listed first on purpose: the preset must win by its kind, not by its place in the
    // list.
    editor->filesDropped ({ ir.getFullPathName(), preset.getFullPathName() }, 900, 300);
    EXPECT_NEAR (gain(), 0.35f, 1e-4f);
    EXPECT_NE (processor->slotRefs[0].path, ir.getFullPathName());   // the preset won

    editor->filesDropped ({ ir.getFullPathName() }, 900, 300);   // one IR shown: slot I, wherever it lands
    EXPECT_EQ (processor->slotRefs[0].path, ir.getFullPathName());
    EXPECT_EQ (processor->recentUserIrs[0], ir.getFullPathName());
}

TEST_F (ActionsFixture, SettingsChangeTheProcessorAndThePreferences)
{
    auto panel = editor->makeSettingsPanel();
    EXPECT_EQ (panel->headTrimToggle.getToggleState(), processor->isHeadTrimOn());

    // Combo box ids start at 1, because 0 means no selection, so id 2 stands for input source 1.
    // The state property, the getter and the cached atomic must all agree on it.
    panel->inputBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ ((int) processor->parameters.state.getProperty ("inputSource"), 1);
    EXPECT_EQ (processor->getInputSource(), 1);
    EXPECT_EQ (processor->cachedInputSource.load(), 1);

    const auto trim = processor->isHeadTrimOn();
    panel->headTrimToggle.setToggleState (! trim, juce::sendNotificationSync);
    EXPECT_EQ (processor->isHeadTrimOn(), ! trim);

    panel->spectrumToggle.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (editor->isSpectrumShown());
    EXPECT_FALSE (processor->engine.spectrumOn.load());
    // The fallback is the opposite of the expected value, so a key that was never written fails
    // the check.
    EXPECT_FALSE (settings().getBoolValue ("spectrumOn", true));

    panel->lowButton.onClick();
    EXPECT_TRUE (editor->isLowWindow());
    EXPECT_EQ (editor->getHeight(), 492);
    EXPECT_TRUE (settings().getBoolValue ("windowLow", false));

    panel->zoomButtons[2].onClick();
    EXPECT_DOUBLE_EQ (editor->getUserZoom(), 1.25);
    EXPECT_EQ (settings().getIntValue ("zoom"), 125);

    // A call-out that outlives its window does nothing.
    editor.reset();
    panel->zoomButtons[0].onClick();
    panel->wideButton.onClick();
    panel->spectrumToggle.setToggleState (true, juce::sendNotificationSync);
    // Still the 125 stored by the third zoom button: the first one must not write its own step
    // once the editor is gone.
    EXPECT_EQ (settings().getIntValue ("zoom"), 125);
}

TEST_F (ActionsFixture, ZoomStepsFollowTheWindow)
{
    const auto steps = editor->zoomSteps();
    EXPECT_TRUE (steps.current[1]);   // 100 % at 1040 x 585
    EXPECT_FALSE (steps.current[0]);
    EXPECT_FALSE (steps.low);
    for (bool fits : steps.fits)
        EXPECT_TRUE (fits);           // no display known: every step is offered
}
