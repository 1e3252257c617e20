#include <gtest/gtest.h>

#include "convolution/FactoryIrs.h"
#include "processor/TarnwellAudioProcessor.h"

TEST (DefaultSound, NewProcessorStartsWithTheFallbackSound)
{
    TarnwellAudioProcessor p;

    const auto& slotA = p.slotRefs[0];
    EXPECT_EQ (slotA.status, SlotRef::Ready);
    EXPECT_TRUE (slotA.bundled);
    EXPECT_EQ (slotA.id, kDefaultIrFile);
    EXPECT_EQ (slotA.name, kDefaultIrFile);
    EXPECT_TRUE (slotA.path.isEmpty());
    EXPECT_TRUE (p.slotReady[0].load());

    EXPECT_EQ (p.slotRefs[1].status, SlotRef::Empty);
    EXPECT_FALSE (p.slotReady[1].load());

    EXPECT_GT (p.parameters.getRawParameterValue ("hpfOnA")->load(), 0.5f);
    EXPECT_TRUE (p.isHeadTrimOn());
    EXPECT_FALSE (p.isTwoIrs());
    EXPECT_FALSE (p.isAmpOn());
    EXPECT_FALSE (p.isFxOn());

    // The IR's length, not the placeholder second, is the tail.
    EXPECT_NE (p.irTailSeconds.load(), 1.0);

    EXPECT_EQ (p.presetMeta.name, "Default");
    EXPECT_TRUE (p.presetIsFactory);
    EXPECT_EQ (p.baselineText, p.currentSoundText());
    EXPECT_FALSE (p.history.canUndo());
    EXPECT_EQ (p.history.savedCount, p.history.changeCount);
}

TEST (DefaultSound, LoadingItAgainForgetsTheRegistersAndUndoSteps)
{
    TarnwellAudioProcessor p;
    p.parameters.getParameter ("gain")->setValueNotifyingHost (0.9f);
    p.history.commit();
    p.history.copyRegister (0, 2);
    ASSERT_TRUE (p.history.canUndo());

    p.loadDefaultPreset();

    EXPECT_FALSE (p.history.canUndo());
    EXPECT_FALSE (p.history.hasStored (2));
    EXPECT_EQ (p.history.active, 0);
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("gain")->load(), 0.0f);
    EXPECT_EQ (p.baselineText, p.currentSoundText());
}
