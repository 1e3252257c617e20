#include <gtest/gtest.h>

#include "processor/TarnwellAudioProcessor.h"
#include "support/AllocationCounter.h"

#include <cmath>
#include <limits>
#include <memory>
#include <optional>

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

std::unique_ptr<TarnwellAudioProcessor> makeProcessor (bool standalone)
{
    const auto type = standalone ? juce::AudioProcessor::wrapperType_Standalone : juce::AudioProcessor::wrapperType_VST3;
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = type;
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    auto p = std::make_unique<TarnwellAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;
    p->stopTimer(); // the tests drive the timer by hand
    return p;
}

void setParam (TarnwellAudioProcessor& p, const char* id, float value)
{
    p.parameters.getRawParameterValue (id)->store (value);
}

// The chain reduced to gains and routing: no amp, no effects, no cabinets.
void makePlain (TarnwellAudioProcessor& p)
{
    p.cachedAmpOn = false;
    p.cachedFxOn = false;
    p.cachedTwoIrs = false;
    p.cachedInputSource = 0;
    p.slotReady[0] = false;
    p.slotReady[1] = false;
    setParam (p, "inputGain", 0.0f);
    setParam (p, "gain", 0.0f);
    setParam (p, "bypass", 0.0f);
}

// Every stage switched on.
void makeFull (TarnwellAudioProcessor& p)
{
    p.cachedAmpOn = true;
    p.cachedFxOn = true;
    p.cachedTwoIrs = true;
    p.slotReady[0] = true;
    p.slotReady[1] = true;
    setParam (p, "mixAB", 50.0f);
    setParam (p, "chorusOn", 1.0f);
    setParam (p, "delayOn", 1.0f);
    setParam (p, "revOn", 1.0f);
    setParam (p, "hpfOnA", 1.0f);
    setParam (p, "lpfOnB", 1.0f);
}

void fillSine (juce::AudioBuffer<float>& buffer, double frequency, double rate, int offset = 0)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, (float) (0.4 * std::sin (juce::MathConstants<double>::twoPi * frequency * (i + offset) / rate + c)));
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}

struct FakePlayHead : juce::AudioPlayHead
{
    std::optional<PositionInfo> position;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (position)
            return *position;
        return {};
    }

    void set (std::optional<double> bpm, bool playing)
    {
        PositionInfo info;
        if (bpm)
            info.setBpm (*bpm);
        info.setIsPlaying (playing);
        position = info;
    }
};

// Prepares and then takes the slots out again: preparing re-applies any IR the
// default sound loaded, and these tests want the bare chain.
void preparePlain (TarnwellAudioProcessor& p, double rate, int block)
{
    p.prepareToPlay (rate, block);
    p.slotReady[0] = false;
    p.slotReady[1] = false;
}

// A decaying IR of the given length as WAV bytes, the way IRs reach the slots.
juce::MemoryBlock decayingIrWav (int length, double rate)
{
    juce::AudioBuffer<float> ir (1, length);
    for (int i = 0; i < length; ++i)
        ir.setSample (0, i, (float) (std::exp (-i / 2000.0) * (i % 2 == 0 ? 1.0 : -0.5)));

    juce::MemoryBlock bytes;
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::MemoryOutputStream (bytes, false), rate, 1, 24, {}, 0));
        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer (ir, 0, length);
    } // the writer finishes the file into bytes
    return bytes;
}

juce::MidiBuffer midi;
} // namespace

TEST (BlockPath, ChunkLengths)
{
    struct Case { int remaining, block, countdown, expected; };
    const Case cases[] = {
        { 1000, 512, 0, 512 }, { 488, 512, 0, 488 },   // 1000 samples at a prepared 512
        { 512, 512, 100, 100 }, { 412, 512, 0, 412 },  // a transport fade-out ends a chunk
        { 50, 512, 100, 50 },
        { 7, 1, 0, 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (AudioEngine::nextChunkLength (c.remaining, c.block, c.countdown), c.expected)
            << c.remaining << " " << c.block << " " << c.countdown;
}

TEST (BlockPath, LongBlockIsRenderedInChunksWithPeaksOverAll)
{
    auto p = makeProcessor (true);
    makePlain (*p);
    setParam (*p, "gain", -120.0f);
    preparePlain (*p, 48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 1000);
    buffer.clear();
    for (int i = 0; i < 1000; ++i)
        buffer.setSample (0, i, i < 512 ? 0.9f : 0.5f);
    p->processBlock (buffer, midi);

    EXPECT_FLOAT_EQ (p->engine.peakIn.load(), 0.9f); // the larger of the two chunks' peaks
    EXPECT_EQ (p->engine.peakOut.load(), 0.0f);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (buffer.getSample (0, i), 0.0f) << i; // both chunks went through the chain
}

TEST (BlockPath, SoftStartBeginsAtTheFirstAudibleSample)
{
    for (double rate : { 48000.0, 44100.0 })
    {
        auto p = makeProcessor (true);
        makePlain (*p);
        preparePlain (*p, rate, 512);
        const float step = (float) (1.0 / (0.03 * rate));
        EXPECT_FLOAT_EQ (p->softStartStep, step);

        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        p->processBlock (buffer, midi);
        EXPECT_TRUE (p->softStartArmed); // silence leaves it waiting

        for (int i = 0; i < 512; ++i)
            buffer.setSample (0, i, i < 300 ? 5e-6f : 0.5f);
        buffer.clear (1, 0, 512);
        p->processBlock (buffer, midi);

        EXPECT_EQ (buffer.getSample (0, 299), 5e-6f); // below the threshold: unchanged
        EXPECT_EQ (buffer.getSample (0, 300), 0.0f);  // the ramp starts at 0 here
        EXPECT_FLOAT_EQ (buffer.getSample (0, 301), 0.5f * step);
        EXPECT_NEAR (buffer.getSample (0, 400), 0.5f * 100.0f * step, 1e-5f);
        EXPECT_FALSE (p->softStartArmed);

        const int rampLength = (int) std::ceil (1.0 / step);
        for (int done = 212; done < rampLength + 512; done += 512)
        {
            buffer.clear();
            for (int i = 0; i < 512; ++i)
                buffer.setSample (0, i, 0.5f);
            p->processBlock (buffer, midi);
        }
        EXPECT_EQ (p->softStartGain, 1.0f);
        EXPECT_EQ (buffer.getSample (0, 511), 0.5f);

        // A release arms it again.
        p->releaseResources();
        EXPECT_TRUE (p->softStartArmed);
    }
}

TEST (BlockPath, InputRoutingFeedsBothChannelsBeforeTheChain)
{
    struct Case { int source; int from; };
    for (const auto& c : { Case { 1, 0 }, Case { 2, 1 } })
    {
        auto p = makeProcessor (true);
        makePlain (*p);
        preparePlain (*p, 48000.0, 256);
        p->softStartArmed = false;
        p->cachedInputSource = c.source;

        juce::AudioBuffer<float> buffer (2, 256);
        fillSine (buffer, 300.0, 48000.0);
        juce::AudioBuffer<float> input (buffer);
        p->processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), input.getSample (c.from, i)) << c.source;
    }
}

TEST (BlockPath, ForcedBypassReachesTheUntouchedInput)
{
    auto p = makeProcessor (true);
    makePlain (*p);
    setParam (*p, "gain", -24.0f);
    preparePlain (*p, 48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    for (int block = 0; block < 4; ++block) // past the 30 ms ramps and the soft start
    {
        fillSine (buffer, 200.0, 48000.0, block * 512);
        p->processBlockBypassed (buffer, midi);
    }

    fillSine (buffer, 200.0, 48000.0);
    juce::AudioBuffer<float> input (buffer);
    p->processBlockBypassed (buffer, midi);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (buffer.getSample (1, i), input.getSample (1, i));

    // The same block through processBlock with "bypass" off is attenuated again.
    for (int block = 0; block < 4; ++block)
        p->processBlock (buffer, midi);
    fillSine (buffer, 200.0, 48000.0);
    p->processBlock (buffer, midi);
    EXPECT_NEAR (buffer.getSample (1, 100), input.getSample (1, 100) * 0.0630957f, 1e-6f);
}

TEST (BlockPath, TempoFromTheHostOrTheApplication)
{
    struct Case { std::optional<double> bpm; bool hasPosition; double expected; };
    const Case cases[] = {
        { 140.0, true, 140.0 },
        { 0.0, true, 120.0 },
        { -60.0, true, 120.0 },
        { std::nan (""), true, 120.0 },
        { std::numeric_limits<double>::infinity(), true, 120.0 },
        { std::nullopt, true, 120.0 },
        { 140.0, false, 120.0 },
    };

    auto host = makeProcessor (false);
    makePlain (*host);
    preparePlain (*host, 48000.0, 128);
    FakePlayHead playHead;
    host->setPlayHead (&playHead);
    juce::AudioBuffer<float> buffer (2, 128);

    for (const auto& c : cases)
    {
        playHead.position.reset();
        if (c.hasPosition)
            playHead.set (c.bpm, false);
        host->processBlock (buffer, midi);
        EXPECT_EQ (host->tempoInUse.load(), c.expected);
    }
    host->setPlayHead (nullptr);
    host->processBlock (buffer, midi);
    EXPECT_EQ (host->tempoInUse.load(), 120.0);

    // The standalone application's own tempo drives the delay; a broken one means 120 bpm.
    auto app = makeProcessor (true);
    makePlain (*app);
    app->cachedFxOn = true;
    setParam (*app, "delayOn", 1.0f);
    setParam (*app, "delayTime", 12.0f); // "1/16T"
    preparePlain (*app, 48000.0, 128);
    app->tempo = 90.0;
    app->processBlock (buffer, midi);
    EXPECT_NEAR (app->engine.delay.getTime(), 111.111f, 1e-3f);

    app->tempo = 0.0;
    setParam (*app, "delayTime", 5.0f); // "1/4"
    app->processBlock (buffer, midi);
    EXPECT_EQ (app->tempoInUse.load(), 0.0);
    EXPECT_NEAR (app->engine.delay.getTime(), 500.0f, 1e-3f);
}

TEST (BlockPath, TransportStartIsAStopFollowedByPlay)
{
    auto p = makeProcessor (false);
    makePlain (*p);
    p->cachedFxOn = true; // effects in: a start fades them out and back in
    preparePlain (*p, 48000.0, 256);
    FakePlayHead playHead;
    p->setPlayHead (&playHead);
    juce::AudioBuffer<float> buffer (2, 256);

    playHead.set (120.0, true);
    p->processBlock (buffer, midi); // already playing at the first block: not a start
    EXPECT_EQ (p->engine.restartFadeIn, p->engine.restartFadeLength);
    EXPECT_EQ (p->lastTransportState, 1);

    playHead.set (120.0, false);
    p->processBlock (buffer, midi);
    playHead.set (120.0, true);
    p->processBlock (buffer, midi);

    // 240 samples of fade-out end one chunk; the tails were cleared and 16 samples
    // of the 240-sample fade-in have run in the second chunk.
    EXPECT_EQ (p->engine.restartFadeLength, 240);
    EXPECT_EQ (p->engine.restartFadeIn, 16);
    EXPECT_FALSE (p->engine.restartResetPending);

    preparePlain (*p, 48000.0, 256);
    EXPECT_EQ (p->lastTransportState, -1);
    p->setPlayHead (nullptr);
}

TEST (BlockPath, PendingReverbModePlaysItsRememberedDecay)
{
    int pendingMode = -1;
    float pendingDecay = 2.0f;
    auto decay = [&] (int mode, float d, int settled, float remembered)
    { return tarnwell::decayForPendingMode (mode, d, settled, remembered, pendingMode, pendingDecay); };

    // "Plate" to "Hall" while "revDecay" still shows Plate's 2 s.
    EXPECT_EQ (decay (1, 2.0f, 0, 3.5f), 3.5f);
    EXPECT_EQ (pendingMode, 1);
    EXPECT_EQ (decay (1, 2.0f, 0, 3.5f), 3.5f);
    // The user turns the decay: the parameter wins.
    EXPECT_EQ (decay (1, 4.0f, 0, 3.5f), 4.0f);
    // The sync has run: the mode is settled and nothing is pending.
    EXPECT_EQ (decay (1, 3.5f, 1, 3.5f), 3.5f);
    EXPECT_EQ (pendingMode, -1);
    // A remembered decay out of range is bounded; a broken one is not used.
    EXPECT_EQ (decay (2, 2.0f, 1, 40.0f), 10.0f);
    EXPECT_EQ (decay (3, 2.0f, 1, kNaN), 2.0f);
}

TEST (BlockPath, PrepareReleaseAndReset)
{
    auto p = makeProcessor (true);
    makePlain (*p);
    p->reset(); // before the first preparation: nothing to clear, nothing breaks

    preparePlain (*p, 48000.0, 480);
    EXPECT_TRUE (p->prepared.load());
    EXPECT_EQ (p->loadStats.sampleRate.load(), 48000.0);
    EXPECT_EQ (p->loadStats.blockSize.load(), 480);
    EXPECT_EQ (p->loopHostRate, 48000.0);
    EXPECT_EQ (p->engine.preparedBlockSize(), 480);

    p->releaseResources();
    EXPECT_FALSE (p->prepared.load());

    // A rate that is not positive: the statistics stand still, the loop plays at 48 kHz.
    preparePlain (*p, 0.0, 480);
    EXPECT_EQ (p->loadStats.sampleRate.load(), 0.0);
    EXPECT_EQ (p->loopHostRate, 48000.0);
    juce::AudioBuffer<float> buffer (2, 480);
    fillSine (buffer, 100.0, 48000.0);
    p->processBlock (buffer, midi);
    EXPECT_TRUE (allFinite (buffer));

    // Re-preparing at a new rate is allowed and re-primes everything.
    preparePlain (*p, 96000.0, 64);
    EXPECT_EQ (p->engine.outputGainRamp.length, 2880);
    p->reset();
}

TEST (BlockPath, TimerDebouncesTheResponseCurve)
{
    auto p = makeProcessor (true);
    makePlain (*p);
    preparePlain (*p, 48000.0, 512);
    p->editorPresent = false;
    p->timerCallback();
    p->timerCallback();
    p->timerCallback();

    p->curvePoints = { 1.0, 2.0 };
    const int before = p->curveChangeCount.load();

    // A request on every tick holds the rebuild back.
    for (int i = 0; i < 5; ++i)
    {
        p->curveRequest = true;
        p->timerCallback();
    }
    EXPECT_EQ (p->curveChangeCount.load(), before);

    p->timerCallback();
    EXPECT_EQ (p->curveChangeCount.load(), before);
    p->timerCallback(); // the second tick after the last request
    EXPECT_TRUE (p->curvePoints.empty());
    EXPECT_EQ (p->curveChangeCount.load(), before + 1);

    // Rebuilding an empty curve into an empty one changes nothing.
    p->curveRequest = true;
    for (int i = 0; i < 4; ++i)
        p->timerCallback();
    EXPECT_EQ (p->curveChangeCount.load(), before + 1);

    // Unprepared, the timer only syncs the reverb decay.
    p->releaseResources();
    p->curveRequest = true;
    p->timerCallback();
    EXPECT_TRUE (p->curveRequest.load());
}

TEST (BlockPath, OddSizesRatesAndLayoutsStayFinite)
{
    for (double rate : { 8000.0, 22050.0, 44100.0, 96000.0, 192000.0, 384000.0 })
    {
        auto p = makeProcessor (true);
        makeFull (*p);

        for (int prepared : { 1, 64, 2048 })
        {
            p->prepareToPlay (rate, prepared);

            for (int n : { 0, prepared, 3 * prepared + 7 })
            {
                juce::AudioBuffer<float> buffer (2, n);
                fillSine (buffer, 220.0, rate);
                p->processBlock (buffer, midi);
                ASSERT_TRUE (allFinite (buffer)) << rate << " " << prepared << " " << n;
            }
        }
    }

    // A mono bus, and a host buffer with more channels than the processor has.
    auto p = makeProcessor (true);
    makeFull (*p);
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (p->setBusesLayout (mono));
    p->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> monoBuffer (1, 256);
    fillSine (monoBuffer, 220.0, 48000.0);
    p->processBlock (monoBuffer, midi);
    EXPECT_TRUE (allFinite (monoBuffer));

    juce::AudioBuffer<float> wide (40, 256);
    fillSine (wide, 220.0, 48000.0);
    p->processBlock (wide, midi);
    EXPECT_TRUE (allFinite (wide));
}

TEST (BlockPath, ProcessBlockAllocatesNothingWithEveryStageOn)
{
    auto p = makeProcessor (true);
    const auto ir = decayingIrWav (24000, 44100.0);
    p->loadSlotIrFromMemory (ir.getData(), ir.getSize(), true, "a.wav");
    p->loadSlotIrFromMemory (ir.getData(), ir.getSize(), false, "b.wav");
    makeFull (*p);
    p->prepareToPlay (48000.0, 256);
    p->engine.spectrumOn = true;
    ASSERT_TRUE (p->slotReady[0].load() && p->slotReady[1].load());

    // A loop playing in place of the input.
    {
        juce::AudioBuffer<float> loop (1, 4410);
        for (int i = 0; i < loop.getNumSamples(); ++i)
            loop.setSample (0, i, 0.3f * std::sin (0.05f * (float) i));
        const juce::SpinLock::ScopedLockType lock (p->loopLock);
        p->loopBuffer = std::move (loop);
        p->loopFileRate = 44100.0;
    }

    juce::AudioBuffer<float> buffer (2, 256);
    juce::AudioBuffer<float> longBlock (2, 1000);
    juce::AudioBuffer<float> wide (40, 256);
    juce::AudioBuffer<float> empty (2, 0);

    auto* fxPos = p->parameters.getRawParameterValue ("fxPos");
    auto* revMode = p->parameters.getRawParameterValue ("revMode");

    AllocationCounter::Scope scope;
    for (int i = 0; i < 120; ++i)
    {
        fillSine (buffer, 110.0, 48000.0, i * 256);
        p->loopPlaying = i > 20 && i < 60;
        p->cachedInputSource = (i / 30) % 3;
        p->cachedAmpOn = i < 100;
        fxPos->store ((i / 40) % 2 == 0 ? 1.0f : 0.0f);
        revMode->store ((float) (i / 20 % 6));
        if (i % 25 == 24)
            p->processBlockBypassed (buffer, midi);
        else
            p->processBlock (buffer, midi);
    }
    p->processBlock (longBlock, midi);
    p->processBlock (wide, midi);
    p->processBlock (empty, midi);
    EXPECT_EQ (scope.finish(), 0u);
}


TEST (BlockPath, IrTailFollowsTheAppliedIr)
{
    auto p = makeProcessor (true);

    const auto bytes = decayingIrWav (9600, 48000.0); // 0.2 s
    p->loadSlotIrFromMemory (bytes.getData(), bytes.getSize(), true, "decay.wav");
    ASSERT_EQ (p->slotRefs[0].status, SlotRef::Ready);

    auto applied = [&p] { return p->engine.slotA.lastAppliedLength / p->engine.slotA.sourceRate; };

    // Preparing re-applies the IR at the new rate; the tail is the IR as applied.
    p->prepareToPlay (96000.0, 256);
    EXPECT_GT (applied(), 0.1);
    EXPECT_DOUBLE_EQ (p->irTailSeconds.load(), std::max (applied(), 0.01));

    // Trimming the tail shortens it at the next timer tick.
    const double untrimmed = p->irTailSeconds.load();
    setParam (*p, "trimOnA", 1.0f);
    p->slotRefs[0].trim = 0.25f;
    p->trimDirtyA = true;
    p->timerCallback();
    EXPECT_LT (p->irTailSeconds.load(), untrimmed);
    EXPECT_DOUBLE_EQ (p->irTailSeconds.load(), std::max (applied(), 0.01));
}
