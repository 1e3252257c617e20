/*
 * Pins down the sound a new processor starts with and shows that two other routes lead to it:
 * restoring fallbackSound() through the history, and loadDefaultPreset(). The shared checks come
 * in two layers, one for the sound itself and one that adds the preset's name, the saved baseline
 * and a clean history. The tests that restore a sound disturb the state first, so that a restore
 * doing nothing would fail.
 */
#include <gtest/gtest.h>

#include "convolution/FactoryIrs.h"
#include "processor/TarnwellAudioProcessor.h"
#include "state/Presets.h"

namespace
{
void expectPlainSound (TarnwellAudioProcessor& p)
{
    const auto& slotA = p.slotRefs[0];
    EXPECT_EQ (slotA.status, SlotRef::Ready);
    EXPECT_TRUE (slotA.bundled);
    EXPECT_EQ (slotA.id, kDefaultIrFile);
    EXPECT_TRUE (slotA.path.isEmpty());
    EXPECT_TRUE (p.slotReady[0].load());
    EXPECT_EQ (p.slotRefs[1].status, SlotRef::Empty);
    EXPECT_FALSE (p.slotReady[1].load());

    for (const auto& spec : tarnwell::kParamSpecs)
    {
        // hpfOnA is the one parameter whose value in this sound is set apart from its spec
        // default.
        const float expected = juce::String (spec.id) == "hpfOnA" ? 1.0f : spec.defaultValue;
        // The tolerance grows with the range: 0.0001 up to a maximum of 1, but 2 for a maximum of
        // 20000.
        EXPECT_NEAR (p.parameters.getRawParameterValue (spec.id)->load(), expected, 1e-4f * std::max (1.0f, spec.maximum)) << spec.id;
    }
    EXPECT_TRUE (p.isHeadTrimOn());
    EXPECT_FALSE (p.isTwoIrs());
    EXPECT_FALSE (p.isAmpOn());
    EXPECT_FALSE (p.isFxOn());
    EXPECT_EQ (p.getInputSource(), 0);
    for (int mode = 0; mode < tarnwell::kReverbModeCount; ++mode)
        EXPECT_NEAR (p.storedDecayForMode (mode), tarnwell::kDecayDefaults[mode], 1e-5f) << mode;
}

void expectDefaultSound (TarnwellAudioProcessor& p)
{
    // Equal saved and change counts, with nothing to undo, mean that the sound counts as
    // unmodified.
    expectPlainSound (p);
    EXPECT_EQ (p.presetMeta.name, "Default");
    EXPECT_TRUE (p.presetIsFactory);
    EXPECT_EQ (p.baselineText, p.currentSoundText());
    EXPECT_FALSE (p.history.canUndo());
    EXPECT_EQ (p.history.savedCount, p.history.changeCount);
}
} // namespace

TEST (DefaultSound, ANewProcessorStartsWithThePlainSound)
{
    TarnwellAudioProcessor p;
    expectDefaultSound (p);
    EXPECT_NE (p.irTailSeconds.load(), 1.0); // the IR's length, not the placeholder second
}

TEST (DefaultSound, TheDefaultPresetIsTheSoundBuiltWhenItIsMissing)
{
    TarnwellAudioProcessor p;
    p.parameters.getParameter ("gain")->setValueNotifyingHost (0.9f);

    WorkspaceSnapshot plain;
    plain.live = p.fallbackSound();
    p.history.restore (makeWorkspaceTree (plain));
    // Only the plain sound is checked, since restoring a snapshot is not loading the named preset.
    expectPlainSound (p);
}

TEST (DefaultSound, LoadingItAgainResetsEveryPartOfTheSoundAndTheHistory)
{
    TarnwellAudioProcessor p;
    for (auto* parameter : p.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue() < 0.5f ? 0.8f : 0.1f);
    // The input source and the decays are properties of the state tree, which the parameter loop
    // doesn't reach.
    p.parameters.state.setProperty ("inputSource", 2, nullptr);
    for (const auto* name : tarnwell::kDecayPropertyNames)
        p.parameters.state.setProperty (name, 7.0, nullptr);
    p.setTwoIrs (true);
    p.setAmpOn (true);
    p.setFxOn (true);
    p.setHeadTrim (false);
    p.presetMeta.name = "Changed";
    p.presetIsFactory = false;
    p.history.commit();
    p.history.copyRegister (0, 2);
    // Without an undo step here, the later check for an empty history would prove nothing.
    ASSERT_TRUE (p.history.canUndo());

    p.loadDefaultPreset();

    expectDefaultSound (p);
    EXPECT_FALSE (p.history.hasStored (2));
    EXPECT_EQ (p.history.active, 0);
}
