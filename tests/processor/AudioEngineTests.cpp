#include <gtest/gtest.h>

#include "processor/AudioEngine.h"
#include "support/AllocationCounter.h"

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
// A stereo (or wider) block of audio owned by the test.
struct Block
{
    Block (int channels, int samples) : data ((size_t) channels, std::vector<float> ((size_t) samples, 0.0f))
    {
        for (auto& c : data)
            pointers.push_back (c.data());
    }

    void fill (float value)
    {
        for (auto& c : data)
            std::fill (c.begin(), c.end(), value);
    }

    void fillSine (double frequency, double rate, int offset = 0)
    {
        for (size_t c = 0; c < data.size(); ++c)
            for (size_t i = 0; i < data[c].size(); ++i)
                data[c][i] = (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * (double) (i + (size_t) offset) / rate + (double) c));
    }

    float* const* channels() { return pointers.data(); }
    int numChannels() const { return (int) data.size(); }
    int numSamples() const { return (int) data[0].size(); }

    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
};

struct AudioEngineTest : ::testing::Test
{
    std::unique_ptr<AudioEngine> engine = std::make_unique<AudioEngine>();
    DspSettings settings;

    AudioEngineTest()
    {
        settings.fx.fxOn = false;
        settings.amp.ampOn = false;
    }

    void prepare (double rate = 48000.0, int block = 512, int channels = 2)
    {
        engine->prepare (rate, block, channels, settings);
    }

    void run (Block& block)
    {
        engine->process (block.channels(), block.numChannels(), block.numSamples(), settings, false);
    }

    // Runs a constant signal for numSamples in blocks of blockSize and returns the last block.
    Block runConstant (float value, int numSamples, int blockSize = 512)
    {
        Block block (2, blockSize);
        for (int done = 0; done < numSamples; done += blockSize)
        {
            block.fill (value);
            run (block);
        }
        return block;
    }
};
} // namespace

TEST_F (AudioEngineTest, PreparationSetsTheSharedFadeLengths)
{
    struct Case { double rate; int ramp, fade, restart, drain, slotFade; };
    const Case cases[] = {
        { 48000.0, 1440, 960, 240, 4800, 2400 },
        { 44100.0, 1323, 882, 221, 4410, 2205 },
        { 8000.0, 240, 160, 40, 800, 400 },
        { 384000.0, 11520, 7680, 1920, 38400, 19200 },
    };

    for (const auto& c : cases)
    {
        prepare (c.rate);
        EXPECT_EQ (engine->outputGainRamp.length, c.ramp) << c.rate;
        EXPECT_EQ (engine->delayMixRamp.length, c.ramp) << c.rate;
        EXPECT_EQ (engine->ampFadeLength, c.fade) << c.rate;
        EXPECT_EQ (engine->fxRampLength, c.fade) << c.rate;
        EXPECT_EQ (engine->effectRampLength, c.fade) << c.rate;
        EXPECT_EQ (engine->widthLength, c.fade) << c.rate;
        EXPECT_EQ (engine->slotFadeRampA.length, c.slotFade) << c.rate; // as long as an IR crossfade
        EXPECT_EQ (engine->slotFadeRampB.length, c.slotFade) << c.rate;
        EXPECT_EQ (engine->restartFadeLength, c.restart) << c.rate;
        EXPECT_EQ (engine->drainSilenceNeeded, c.drain) << c.rate;
        EXPECT_EQ (engine->drainThreshold, 1e-6f);
        EXPECT_EQ (engine->preparedBlockSize(), 512);
        EXPECT_EQ (engine->preparedChannels(), 2);
    }
}

TEST_F (AudioEngineTest, PreparationStartsEffectsAndGainsWhereTheSettingsAre)
{
    settings.fx.fxOn = true;
    settings.fx.delayOn = true;
    settings.fx.revOn = true;
    settings.outputGainDb = -6.0f;
    prepare();
    EXPECT_EQ (engine->fxRampPosition, 960); // fully in, no fade on the first block
    EXPECT_EQ (engine->delayOutRamp, 960);
    EXPECT_EQ (engine->reverbOutRamp, 960);
    EXPECT_EQ (engine->reverbInRamp, 960);
    EXPECT_NEAR (engine->outputGainRamp.current, 0.501187f, 1e-5f);
    EXPECT_FALSE (engine->outputGainRamp.isRamping());
    EXPECT_EQ (engine->wetRamp.current, 1.0f);

    settings.bypass = true;
    prepare();
    EXPECT_EQ (engine->fxRampPosition, 0); // bypassed: the first block is already dry
    EXPECT_EQ (engine->reverbOutRamp, 0);
    EXPECT_EQ (engine->wetRamp.current, 0.0f);
    EXPECT_EQ (engine->outputGainRamp.current, 1.0f);
    EXPECT_EQ (engine->currentInputGain, 1.0f);
}

TEST (AudioEngineTargets, SlotMixAndWetTruthTable)
{
    struct Case { bool twoIrs, bReady, muteA, muteB, bypass; float mix, wet; };
    const Case cases[] = {
        // two IRs off: slot I only, mutes and mix do nothing
        { false, true, false, false, false, 0.0f, 1.0f },
        { false, true, true, true, false, 0.0f, 1.0f },
        { false, false, true, false, false, 0.0f, 1.0f },
        // two IRs on
        { true, true, false, false, false, 0.3f, 1.0f },  // the mix
        { true, true, true, false, false, 1.0f, 1.0f },   // slot I muted: slot II only
        { true, true, false, true, false, 0.0f, 1.0f },   // slot II muted: slot I only
        { true, true, true, true, false, 1.0f, 0.0f },    // both muted: the uncabineted signal
        { true, false, true, false, false, 0.0f, 0.0f },  // slot I muted, slot II empty
        { true, false, false, false, false, 0.0f, 1.0f },
        // bypass: dry, whatever else
        { true, true, false, false, true, 0.3f, 0.0f },
    };

    for (const auto& c : cases)
    {
        DspSettings s;
        s.twoIrs = c.twoIrs;
        s.slotBReady = c.bReady;
        s.slotA.mute = c.muteA;
        s.slotB.mute = c.muteB;
        s.bypass = c.bypass;
        s.mix = 0.3f;
        EXPECT_EQ (AudioEngine::slotMixTarget (s), c.mix) << c.twoIrs << c.bReady << c.muteA << c.muteB << c.bypass;
        EXPECT_EQ (AudioEngine::wetTarget (s), c.wet) << c.twoIrs << c.bReady << c.muteA << c.muteB << c.bypass;
    }

    // The mix comes unchecked from the parameter; the chain keeps it a balance.
    DspSettings s;
    s.twoIrs = s.slotBReady = true;
    for (auto [mix, target] : { std::pair { 2.5f, 1.0f }, { -1.0f, 0.0f }, { std::nanf (""), 0.0f },
                                { std::numeric_limits<float>::infinity(), 0.0f } })
    {
        s.mix = mix;
        EXPECT_EQ (AudioEngine::slotMixTarget (s), target) << mix;
    }
}

TEST_F (AudioEngineTest, InputGainIsAStraightLineAcrossTheChunk)
{
    prepare();
    settings.inputGainDb = -6.0f;
    Block block (2, 512);
    block.fill (1.0f);
    run (block);

    const float target = std::pow (10.0f, -0.3f);
    EXPECT_EQ (block.data[0][0], 1.0f);
    EXPECT_NEAR (block.data[1][256], 1.0f + 0.5f * (target - 1.0f), 1e-6f);
    EXPECT_NEAR (block.data[0][511], 1.0f + (511.0f / 512.0f) * (target - 1.0f), 1e-6f);
    EXPECT_GT (block.data[0][511], target); // the target is reached at the next chunk's start

    block.fill (1.0f);
    run (block);
    EXPECT_NEAR (block.data[0][0], 0.5012f, 1e-4f);
    EXPECT_NEAR (engine->peakIn.load(), 0.5012f, 1e-4f);
}

TEST_F (AudioEngineTest, OutputGainRampsOverThirtyMilliseconds)
{
    prepare();
    settings.outputGainDb = -120.0f; // at or below -100 dB: silence
    auto last = runConstant (1.0f, 1024);
    EXPECT_GT (last.data[0][511], 0.0f); // 1024 of 1440 samples into the ramp
    last = runConstant (1.0f, 512);
    EXPECT_EQ (last.data[0][511], 0.0f);
    EXPECT_EQ (last.data[1][511], 0.0f);

    // Gains that are not finite, or too large to be one, never turn into an
    // infinite signal: they count as silence.
    for (float db : { std::numeric_limits<float>::infinity(), 1.0e9f, std::nanf ("") })
    {
        settings.inputGainDb = db;
        settings.outputGainDb = db;
        last = runConstant (1.0f, 4096);
        EXPECT_EQ (last.data[0][511], 0.0f) << db;
        EXPECT_EQ (engine->peakIn.load(), 0.0f) << db;
    }
}

TEST_F (AudioEngineTest, NonFiniteInputBecomesSilence)
{
    prepare();
    Block block (2, 512);
    block.fillSine (440.0, 48000.0);
    block.data[0][10] = std::numeric_limits<float>::quiet_NaN();
    block.data[1][20] = std::numeric_limits<float>::infinity();
    block.data[0][30] = -std::numeric_limits<float>::infinity();
    run (block);

    EXPECT_EQ (block.data[0][10], 0.0f);
    EXPECT_EQ (block.data[1][20], 0.0f);
    EXPECT_EQ (block.data[0][30], 0.0f);
    for (const auto& c : block.data)
        for (float x : c)
            ASSERT_TRUE (std::isfinite (x));
}

TEST_F (AudioEngineTest, HugeFiniteInputIsHeldBelowTheCeiling)
{
    // Every stage that keeps state, with the longest reverb, before and after the cabinets.
    settings.amp.ampOn = true;
    settings.fx.fxOn = true;
    settings.fx.chorusOn = settings.fx.delayOn = settings.fx.revOn = true;
    settings.fx.revDecay = 10.0f;
    settings.fx.revMix = 1.0f;
    settings.fx.delayRepeats = 1.0f;

    const float huge[] = { 1.0e30f, std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), 1.0e10f };
    for (const bool bypass : { false, true })
        for (const bool post : { true, false })
            for (int mode = 0; mode < 6; mode += 5)
            {
                settings.bypass = bypass;
                settings.fx.fxPost = post;
                settings.fx.revMode = mode;
                prepare();

                // Loud blocks, then two seconds of silence for the tails to ring out in.
                Block block (2, 512);
                for (int k = 0; k < 8 + 188; ++k)
                {
                    if (k < 8)
                        block.fill (huge[k % 4] * (k % 2 == 0 ? 1.0f : -1.0f));
                    else
                        block.fill (0.0f);
                    run (block);
                    for (const auto& c : block.data)
                        for (float x : c)
                            ASSERT_TRUE (std::isfinite (x) && std::abs (x) < 1.0e6f)
                                << x << " bypass " << bypass << " post " << post << " mode " << mode << " block " << k;
                }
            }

    // Up to the ceiling a sample passes untouched.
    settings = {};
    settings.fx.fxOn = false;
    settings.amp.ampOn = false;
    settings.bypass = true;
    prepare();
    runConstant (999.0f, 4096);
    const auto last = runConstant (999.0f, 512);
    EXPECT_EQ (last.data[0][511], 999.0f);
    EXPECT_EQ (runConstant (5.0e36f, 512).data[1][511], 1000.0f);
}

TEST_F (AudioEngineTest, BypassSettlesIntoTheUntouchedPath)
{
    prepare();
    settings.outputGainDb = -6.0f;
    runConstant (0.5f, 2048);

    settings.bypass = true;
    auto last = runConstant (0.5f, 512);
    EXPECT_NE (last.data[0][0], 0.5f); // still ramping back to unity
    last = runConstant (0.5f, 1024);
    EXPECT_EQ (last.data[0][511], 0.5f);

    // Every ramp has settled: the chunk passes bit for bit and slot I is marked for clearing.
    Block block (2, 512);
    block.fillSine (100.0, 48000.0);
    const auto input = block.data;
    run (block);
    EXPECT_EQ (block.data, input);
    EXPECT_TRUE (engine->slotANeedsClear);
    EXPECT_FALSE (engine->slotBRunning);

    settings.bypass = false;
    run (block);
    EXPECT_FALSE (engine->slotANeedsClear);
}

TEST_F (AudioEngineTest, SlotTwoRunsUntilTheMixIsBackOnSlotOne)
{
    settings.slotAReady = settings.slotBReady = true;
    settings.twoIrs = true;
    settings.mix = 1.0f;
    prepare();
    runConstant (0.1f, 512);
    EXPECT_TRUE (engine->slotBRunning);

    settings.twoIrs = false;
    runConstant (0.1f, 1024);
    EXPECT_TRUE (engine->slotBRunning); // 1024 of 1440 samples of the mix ramp
    runConstant (0.1f, 512);
    runConstant (0.1f, 512);
    EXPECT_FALSE (engine->slotBRunning);
    EXPECT_EQ (engine->slotMixRamp.current, 0.0f);
}

TEST_F (AudioEngineTest, EffectsPositionMovesOnlyWhileTheEffectsAreOut)
{
    settings.fx.fxOn = true;
    settings.fx.fxPost = true;
    prepare();

    settings.fx.fxPost = false; // "Post" to "Pre" while the effects run
    runConstant (0.1f, 512);
    EXPECT_EQ (engine->fxRampPosition, 960 - 512);
    EXPECT_TRUE (engine->fxPostLatched);
    runConstant (0.1f, 512);
    EXPECT_EQ (engine->fxRampPosition, 0); // faded out at the old place
    EXPECT_TRUE (engine->fxPostLatched);
    runConstant (0.1f, 512);
    EXPECT_FALSE (engine->fxPostLatched); // the latch moves at the next chunk
    EXPECT_EQ (engine->fxRampPosition, 512);
}

TEST_F (AudioEngineTest, TransportStartFadesClearsAndFadesBackIn)
{
    settings.fx.fxOn = true;
    settings.fx.delayOn = true;
    prepare();
    runConstant (0.2f, 1024);

    engine->noteTransportStart();
    EXPECT_EQ (engine->restartFadeOut, 240);
    EXPECT_EQ (engine->restartFadeIn, 240);

    runConstant (0.2f, 240, 240); // the block path cuts its chunk at the fade's end
    EXPECT_EQ (engine->restartFadeOut, 0);
    EXPECT_TRUE (engine->restartResetPending);

    runConstant (0.2f, 512);
    EXPECT_FALSE (engine->restartResetPending);
    EXPECT_EQ (engine->restartFadeIn, 240);

    // With the effects fully out, a start finishes at once.
    settings.fx.fxOn = false;
    runConstant (0.2f, 2048);
    engine->noteTransportStart();
    EXPECT_EQ (engine->restartFadeOut, 0);
    EXPECT_FALSE (engine->restartResetPending);
}

TEST_F (AudioEngineTest, AmpCrossfadesOnAndDisengagesWhenFadedOut)
{
    prepare();
    EXPECT_FALSE (engine->ampEngaged);

    settings.amp.ampOn = true;
    runConstant (0.1f, 512);
    EXPECT_TRUE (engine->ampEngaged);
    EXPECT_EQ (engine->ampFadePosition, 512);
    runConstant (0.1f, 512);
    EXPECT_EQ (engine->ampFadePosition, 960);

    settings.amp.ampOn = false;
    runConstant (0.1f, 1024);
    EXPECT_EQ (engine->ampFadePosition, 0);
    EXPECT_FALSE (engine->ampEngaged);
}

TEST_F (AudioEngineTest, MonoInputWidensOnlyWithEffectsAheadOfTheAmp)
{
    settings.monoInput = true;
    prepare();
    Block block (2, 512);
    block.fillSine (200.0, 48000.0);
    run (block);
    EXPECT_EQ (block.data[0], block.data[1]); // channel 0 alone, copied to channel 1
    EXPECT_EQ (engine->widthPosition, 0);

    settings.fx.fxOn = true;
    settings.fx.fxPost = false;
    block.fillSine (200.0, 48000.0);
    run (block);
    EXPECT_EQ (engine->widthPosition, 512);
    block.fillSine (200.0, 48000.0);
    run (block);
    EXPECT_EQ (engine->widthPosition, 960);
}

TEST_F (AudioEngineTest, SpectrumFramesEvery2048SamplesWhileTheEditorKeepsUp)
{
    prepare();
    engine->spectrumOn = true;

    runConstant (0.25f, 2048);
    EXPECT_FALSE (engine->spectrumTaps[1].ready.load()); // published on the next sample
    runConstant (0.25f, 512);
    ASSERT_TRUE (engine->spectrumTaps[0].ready.load());
    ASSERT_TRUE (engine->spectrumTaps[1].ready.load());
    EXPECT_EQ (engine->spectrumTaps[0].frame[100], 0.25f); // the mean of both channels
    EXPECT_EQ (engine->spectrumTaps[1].frame[2047], 0.25f);

    // An unread frame is kept; newer ones are dropped.
    runConstant (0.5f, 4096);
    EXPECT_EQ (engine->spectrumTaps[1].frame[100], 0.25f);
    engine->spectrumTaps[1].ready = false;
    runConstant (0.5f, 2048);
    EXPECT_TRUE (engine->spectrumTaps[1].ready.load());
    EXPECT_EQ (engine->spectrumTaps[1].frame[100], 0.5f);

    // Offline rendering feeds no tap.
    engine->spectrumTaps[0].ready = false;
    const int before = engine->spectrumTaps[0].writeIndex;
    Block block (2, 512);
    engine->process (block.channels(), 2, 512, settings, true);
    EXPECT_EQ (engine->spectrumTaps[0].writeIndex, before);
}

TEST_F (AudioEngineTest, RefusesWhatItWasNotPreparedFor)
{
    Block block (2, 64);
    block.fill (0.3f);

    // Not prepared: nothing is touched.
    run (block);
    EXPECT_EQ (block.data[0][5], 0.3f);

    // More samples than prepared: the chain splits them, every sample is processed.
    settings.outputGainDb = -120.0f;
    prepare (48000.0, 16);
    settings.outputGainDb = -120.0f;
    Block wide (2, 100);
    wide.fill (0.3f);
    run (wide);
    for (const auto& c : wide.data)
        for (float x : c)
            ASSERT_EQ (x, 0.0f);

    // More channels than prepared: the extra ones are left alone.
    Block many (4, 16);
    many.fill (0.3f);
    run (many);
    EXPECT_EQ (many.data[0][3], 0.0f);
    EXPECT_EQ (many.data[3][3], 0.3f);

    // Zero samples and a null table are harmless.
    engine->process (block.channels(), 2, 0, settings, false);
    engine->process (nullptr, 2, 16, settings, false);
}

TEST_F (AudioEngineTest, ProcessAllocatesNothingWithEveryStageOn)
{
    settings.amp.ampOn = true;
    settings.fx.fxOn = true;
    settings.fx.chorusOn = true;
    settings.fx.delayOn = true;
    settings.fx.revOn = true;
    settings.slotAReady = settings.slotBReady = true;
    settings.twoIrs = true;
    settings.mix = 0.5f;
    prepare (48000.0, 256);
    engine->spectrumOn = true;

    // Both slots hold an IR; a new one arrives part-way, so an IR switch runs too.
    std::vector<float> ir (4800);
    for (size_t i = 0; i < ir.size(); ++i)
        ir[i] = std::exp (-(float) i / 600.0f) * ((i % 3) == 0 ? 1.0f : -0.4f);
    const float* irChannels[] = { ir.data() };
    engine->slotA.setImpulseResponse (irChannels, 1, (int) ir.size(), 44100.0);
    engine->slotB.setImpulseResponse (irChannels, 1, (int) ir.size(), 48000.0);

    Block block (2, 256);
    size_t allocations = 0;
    for (int i = 0; i < 200; ++i)
    {
        if (i == 80)
            engine->slotA.setImpulseResponse (irChannels, 1, 2400, 48000.0); // message thread, not counted

        block.fillSine (110.0, 48000.0, i * 256);
        // Move through switches and positions so every fade runs.
        settings.fx.fxPost = (i / 50) % 2 == 0;
        settings.amp.ampOn = i < 150;
        settings.fx.revOn = i % 40 < 30;
        settings.monoInput = i > 100;
        settings.bypass = i > 170;
        settings.slotB.phase = i > 120;
        settings.slotAReady = i < 130 || i > 140; // slots cleared and loaded again fade out and in
        settings.slotBReady = i < 30 || i > 40;

        AllocationCounter::Scope scope;
        if (i == 60)
            engine->noteTransportStart();
        run (block);
        allocations += scope.finish();
    }
    EXPECT_EQ (allocations, 0u);
}

// The same IR in both slots makes their outputs equal, so polarity, mutes and the
// mix can be checked on the signal itself.
TEST_F (AudioEngineTest, MixPolarityAndMutesOnTheSignal)
{
    settings.slotAReady = settings.slotBReady = true;
    settings.twoIrs = true;
    settings.mix = 0.5f;
    prepare();

    std::vector<float> ir (256, 0.0f);
    ir[0] = 1.0f;
    ir[3] = 0.5f;
    const float* channels[] = { ir.data() };
    engine->slotA.setImpulseResponse (channels, 1, (int) ir.size(), 48000.0);
    engine->slotB.setImpulseResponse (channels, 1, (int) ir.size(), 48000.0);

    // Runs long enough for the IR switch and every ramp to settle; returns the
    // last block and its input.
    auto settle = [this] (Block& input)
    {
        Block block (2, 512);
        for (int i = 0; i < 20; ++i)
        {
            block.fillSine (330.0, 48000.0, i * 512);
            input = block;
            run (block);
        }
        return block;
    };
    auto maxDifference = [] (const Block& a, const Block& b, float scaleB = 1.0f)
    {
        float d = 0.0f;
        for (size_t c = 0; c < a.data.size(); ++c)
            for (size_t i = 0; i < a.data[c].size(); ++i)
                d = std::max (d, std::abs (a.data[c][i] - scaleB * b.data[c][i]));
        return d;
    };

    Block input (2, 512);
    const auto blend = settle (input);
    EXPECT_GT (engine->slotA.loudnessGain, 0.0f);

    settings.twoIrs = false; // slot I alone
    const auto slotOne = settle (input);
    EXPECT_GT (maxDifference (slotOne, Block (2, 512)), 0.05f); // the cabinet is heard
    EXPECT_LT (maxDifference (blend, slotOne), 1e-4f); // equal cabinets: the blend is either one

    settings.slotA.phase = true; // slot I's polarity acts only with two IRs
    EXPECT_LT (maxDifference (settle (input), slotOne), 1e-6f);

    settings.twoIrs = true;
    settings.slotA.phase = false;
    settings.slotB.phase = true; // half and half in opposite polarity cancel
    const auto cancelled = settle (input);
    EXPECT_LT (maxDifference (cancelled, Block (2, 512)), 1e-4f);

    settings.slotB.phase = false;
    settings.slotA.mute = true; // slot II alone
    EXPECT_LT (maxDifference (settle (input), slotOne), 1e-4f);

    settings.slotB.mute = true; // both muted: the uncabineted signal
    EXPECT_LT (maxDifference (settle (input), input), 1e-6f);
}

TEST_F (AudioEngineTest, SwitchedOffReverbDrainsInTheBackground)
{
    settings.fx.fxOn = true;
    settings.fx.revOn = true;
    settings.fx.revMix = 0.5f;
    settings.fx.revDecay = 1.0f;
    prepare();

    Block block (2, 512);
    block.fillSine (500.0, 48000.0);
    run (block); // a burst into the reverb
    for (int i = 0; i < 4; ++i)
    {
        block.fill (0.0f);
        run (block);
    }
    EXPECT_TRUE (engine->reverbDraining);

    settings.fx.revOn = false;
    block.fill (0.0f);
    run (block);
    block.fill (0.0f);
    run (block);
    EXPECT_EQ (engine->reverbOutRamp, 0); // the wet part has faded out over 20 ms
    EXPECT_EQ (block.data[0][511], 0.0f);
    EXPECT_TRUE (engine->reverbDraining); // the bank rings on, unheard

    // Switched on again while it drains: the remaining tail is heard again.
    settings.fx.revOn = true;
    block.fill (0.0f);
    run (block);
    EXPECT_GT (std::abs (block.data[0][400]) + std::abs (block.data[1][400]), 1e-6f);

    // Switched off for good: draining ends once the tail stays below 1e-6 for 100 ms.
    settings.fx.revOn = false;
    int blocks = 0;
    while (engine->reverbDraining && blocks < 2000)
    {
        block.fill (0.0f);
        run (block);
        ++blocks;
    }
    EXPECT_FALSE (engine->reverbDraining);
    EXPECT_GE (blocks * 512, 4800);
}

namespace
{
// Two different decaying IRs, so that a cabinet never sounds like the dry signal or like the other.
std::vector<float> cabinetIr (int shape)
{
    std::vector<float> ir (4800);
    for (size_t i = 0; i < ir.size(); ++i)
    {
        const float t = (float) i;
        ir[i] = shape == 0 ? std::exp (-t / 600.0f) * ((i % 3) == 0 ? 1.0f : -0.4f)
                           : std::exp (-t / 300.0f) * std::cos (0.3f * t);
    }
    return ir;
}

// The largest sample-to-sample step of a stream, over every channel.
struct StepMeter
{
    void feed (const Block& block)
    {
        for (int c = 0; c < 2; ++c)
            for (float x : block.data[(size_t) c])
            {
                if (primed)
                    largest = std::max (largest, std::abs (x - last[c]));
                last[c] = x;
            }
        primed = true;
    }

    float last[2] {};
    bool primed = false;
    float largest = 0.0f;
};
} // namespace

// A steady sine while a slot is loaded or cleared: the largest step around the switch stays
// near the steady signal's, as it does when one IR replaces another.
TEST_F (AudioEngineTest, LoadingOrClearingASlotDoesNotClick)
{
    enum Change { LoadA, ClearA, LoadB, ClearB, ReplaceA };
    struct Case { const char* name; bool aReady, bReady, twoIrs; Change change; bool clearAFirst = false; };
    const Case cases[] = {
        { "IR to IR in slot I", true, false, false, ReplaceA },
        { "clear slot I alone", true, false, false, ClearA },
        { "load empty slot I alone", false, false, false, LoadA },
        { "load slot I again after a clear", true, false, false, LoadA, true },
        { "clear slot I, II ready", true, true, true, ClearA },
        { "load slot I, II ready", false, true, true, LoadA },
        { "clear slot II, I ready", true, true, true, ClearB },
        { "load slot II, I ready", true, false, true, LoadB },
        { "clear slot II, I empty", false, true, true, ClearB },
        { "load slot II, I empty", false, false, true, LoadB },
    };

    const auto irOne = cabinetIr (0), irTwo = cabinetIr (1);
    const float* one[] = { irOne.data() };
    const float* two[] = { irTwo.data() };
    constexpr int kBlock = 256, kQuarterSecond = 12000 / kBlock;

    for (const auto& c : cases)
    {
        engine = std::make_unique<AudioEngine>();
        settings.slotAReady = c.aReady;
        settings.slotBReady = c.bReady;
        settings.twoIrs = c.twoIrs;
        settings.mix = 0.5f;
        prepare (48000.0, kBlock);
        if (c.aReady)
            engine->slotA.setImpulseResponse (one, 1, (int) irOne.size(), 48000.0);
        if (c.bReady)
            engine->slotB.setImpulseResponse (two, 1, (int) irTwo.size(), 48000.0);

        Block block (2, kBlock);
        int position = 0;
        auto runQuarter = [&] (StepMeter* meter)
        {
            for (int i = 0; i < kQuarterSecond; ++i, position += kBlock)
            {
                block.fillSine (220.0, 48000.0, position);
                run (block);
                if (meter != nullptr)
                    meter->feed (block);
            }
        };

        StepMeter before, around, after;
        runQuarter (nullptr);
        if (c.clearAFirst)
        {
            settings.slotAReady = false;
            runQuarter (nullptr);
        }
        runQuarter (&before);

        switch (c.change)
        {
            case LoadA:    engine->slotA.setImpulseResponse (two, 1, (int) irTwo.size(), 48000.0); settings.slotAReady = true; break;
            case ReplaceA: engine->slotA.setImpulseResponse (two, 1, (int) irTwo.size(), 48000.0); break;
            case ClearA:   settings.slotAReady = false; break;
            case LoadB:    engine->slotB.setImpulseResponse (one, 1, (int) irOne.size(), 48000.0); settings.slotBReady = true; break;
            case ClearB:   settings.slotBReady = false; break;
        }
        around.feed (block); // the step into the first block after the change counts
        runQuarter (&around);
        runQuarter (nullptr);
        runQuarter (&after);

        const float steady = std::max (before.largest, after.largest);
        ASSERT_GT (steady, 0.005f) << c.name;
        EXPECT_LT (around.largest, 1.25f * steady) << c.name << ": " << around.largest / steady << " times the steady step";

        // With both slots empty the fade has ended exactly on the dry signal.
        if (! settings.slotAReady && ! settings.slotBReady)
        {
            Block input (2, kBlock);
            input.fillSine (220.0, 48000.0, position - kBlock);
            EXPECT_EQ (block.data, input.data) << c.name;
        }
    }
}

// A slot cleared and faded out starts again from silence: while it fades in, the new IR is
// heard alone. The IRs are single taps at distinct delays, so the old one would show as an
// echo at its own delay.
TEST_F (AudioEngineTest, SlotLoadedAgainAfterAClearFadesInWithTheNewIrAlone)
{
    constexpr int kBlock = 256, kOldDelay = 1000, kNewDelay = 1900, kLength = 3072;
    std::vector<float> oldIr (2000, 0.0f), newIr (2000, 0.0f);
    oldIr[kOldDelay] = 1.0f;
    newIr[kNewDelay] = 1.0f;
    const float* oldChannels[] = { oldIr.data() };
    const float* newChannels[] = { newIr.data() };

    for (const bool slotTwo : { false, true })
    {
        SCOPED_TRACE (slotTwo ? "slot II" : "slot I");
        engine = std::make_unique<AudioEngine>();
        auto& slot = slotTwo ? engine->slotB : engine->slotA;
        bool& ready = slotTwo ? settings.slotBReady : settings.slotAReady;
        settings.slotAReady = settings.slotBReady = false;
        settings.twoIrs = slotTwo;
        settings.mix = slotTwo ? 1.0f : 0.0f; // only the slot under test is heard
        ready = true;
        prepare (48000.0, kBlock);
        slot.setImpulseResponse (oldChannels, 1, (int) oldIr.size(), 48000.0);
        runConstant (0.0f, 12000, kBlock);
        const float tap = slot.loudnessGain; // both IRs are normalised alike

        ready = false; // cleared: fades out and stops
        runConstant (0.0f, 12000, kBlock);

        slot.setImpulseResponse (newChannels, 1, (int) newIr.size(), 48000.0);
        ready = true;
        std::vector<float> heard;
        Block block (2, kBlock);
        for (int done = 0; done < kLength; done += kBlock)
        {
            block.fill (0.0f);
            if (done == 0)
                block.data[0][0] = block.data[1][0] = 1.0f;
            run (block);
            heard.insert (heard.end(), block.data[0].begin(), block.data[0].end());
        }

        // The click passes dry at the start of the fade; the new IR's echo comes in at part of
        // its level; nothing else is heard, least of all the old IR's echo.
        EXPECT_NEAR (heard[0], 1.0f, 1e-3f);
        EXPECT_GT (heard[kNewDelay], 0.2f * tap);
        EXPECT_LT (heard[kNewDelay], tap);
        for (int i = 1; i < kLength; ++i)
            if (i != kNewDelay)
                ASSERT_NEAR (heard[(size_t) i], 0.0f, 1e-4f * tap) << "sample " << i;
    }
}
