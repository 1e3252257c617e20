/*
 * Drives the processor through the calls a host makes and reads its members directly to see what
 * those calls changed. Parameter changes go through the notifying path, so the listeners, flags
 * and cached values behind them are exercised as well. Processors in one process share a
 * preferences object, and the settings, the home folder and the wrapper type outlast a single
 * test. Tests that touch them therefore put them back or set a known value first.
 */
#include <gtest/gtest.h>

#include "processor/TarnwellAudioProcessor.h"

#include <cmath>
#include <thread>

namespace
{
// Takes a value in real units, such as dB or seconds, and normalises it, because
// setValueNotifyingHost expects 0 to 1. The assertion is fatal only inside this helper: an unknown
// id is reported and not dereferenced, but the calling test carries on.
void setParameter (TarnwellAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Turns the whole parameter state into text, so that two snapshots can be compared with a single
// equality check.
juce::String stateXml (TarnwellAudioProcessor& p)
{
    return p.parameters.copyState().toXmlString();
}
} // namespace

TEST (Processor, ConstructsHeadlessWithItsDefaults)
{
    TarnwellAudioProcessor p;

    EXPECT_EQ (p.getName(), "Halvorne");
    EXPECT_EQ (p.getParameters().size(), tarnwell::kParamCount);
    EXPECT_EQ (p.parameters.state.getType().toString(), "PARAMS");
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (p.getBypassParameter(), p.parameters.getParameter ("bypass"));
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), juce::String());
    EXPECT_EQ (p.getLatencySamples(), 0);
    // The object must start on a 64-byte boundary; the address modulo 64 is zero only then.
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (&p) % 64, 0u);

    // Members as construction leaves them.
    EXPECT_EQ (p.sampleRate, 44100.0);
    EXPECT_FALSE (p.nonRealtime.load());
    EXPECT_FALSE (p.prepared.load());
    EXPECT_FALSE (p.editorPresent.load());
    EXPECT_EQ (p.pendingReverbMode, -1);
    EXPECT_EQ (p.pendingReverbDecay, 2.0f);
    EXPECT_EQ (p.curveDebounce, 0);
    EXPECT_TRUE (p.softStartArmed);
    EXPECT_EQ (p.softStartGain, 1.0f);
    EXPECT_EQ (p.softStartStep, 0.0f);
    EXPECT_EQ (p.loopHostRate, 48000.0);
    EXPECT_EQ (p.loopFileRate, 48000.0);
    EXPECT_EQ (p.loopPosition, 0.0);
    EXPECT_FALSE (p.loopPlaying.load());
    EXPECT_EQ (p.loopFile, juce::File());
    EXPECT_EQ (p.tempo.load(), 120.0);
    EXPECT_EQ (p.tempoInUse.load(), 120.0);
    EXPECT_EQ (p.lastTransportState, -1);
    EXPECT_EQ (p.loadStats.stageCount.load(), 7);
    EXPECT_EQ (p.curveChangeCount.load(), 0);
    EXPECT_GE (p.registerChangeCount.load(), 1); // the default sound resets the registers
    EXPECT_GE (p.irListChangeCount.load(), 1); // the default sound loads like any preset
    EXPECT_EQ (p.reverbMode.load(), 0);
    EXPECT_TRUE (p.presetIsFactory);
    EXPECT_EQ (p.presetMeta.schemaVersion, 1);
    EXPECT_TRUE (p.legacyFingerprint.isEmpty());
    EXPECT_GE (p.formatManager.getNumKnownFormats(), 3);
    EXPECT_NE (p.preferences, nullptr);

    // Every row of the table has its raw value, in table order.
    for (int row = 0; row < tarnwell::kParamCount; ++row)
        EXPECT_EQ (p.rawParameterValues[(size_t) row], p.parameters.getRawParameterValue (tarnwell::kParamSpecs[row].id));
    EXPECT_EQ (p.trimOnValues[1], p.parameters.getRawParameterValue ("trimOnB"));
    EXPECT_NE (p.revDecayValue, nullptr);
}

TEST (Processor, TwoProcessorsShareOnePreferencesObject)
{
    // A weak pointer watches the object without keeping it alive, so the last check can tell
    // whether the two processors were its only owners.
    std::weak_ptr<tarnwell::AppPreferences> shared;
    {
        auto first = std::make_unique<TarnwellAudioProcessor>();
        TarnwellAudioProcessor second;
        EXPECT_EQ (first->preferences, second.preferences);
        shared = second.preferences;

        // Destroying the first processor must leave the object usable, since the second still
        // holds it.
        first.reset();
        ASSERT_FALSE (shared.expired());
        auto* settings = second.preferences->getUserSettings();
        ASSERT_NE (settings, nullptr);
        settings->setValue ("zoom", 125);
        EXPECT_EQ (settings->getIntValue ("zoom"), 125);
        // Removes the key again so that the test value does not stay in the settings.
        settings->removeValue ("zoom");
    }
    EXPECT_TRUE (shared.expired());
}

TEST (Processor, RecentUserIrsComeFromPreferencesCutToFifty)
{
    {
        // Holding a processor keeps the preferences object alive while the list is written.
        TarnwellAudioProcessor writer;
        juce::StringArray lines;
        for (int i = 0; i < 60; ++i)
        {
            lines.add ("/irs/cab" + juce::String (i) + ".wav");
            // Empty and whitespace-only lines alternate between the paths, giving 120 lines with
            // 60 paths. The reader must drop the blanks before it cuts to 50: cutting first would
            // leave only cab0 to cab24.
            lines.add (i % 2 == 0 ? "" : "   ");
        }
        // Saved, because every new processor's release checker reloads the file.
        auto* settings = writer.preferences->getUserSettings();
        settings->setValue ("userIRs", lines.joinIntoString ("\n"));
        settings->saveIfNeeded();

        TarnwellAudioProcessor reader;
        ASSERT_EQ (reader.recentUserIrs.size(), 50);
        EXPECT_EQ (reader.recentUserIrs[0], "/irs/cab0.wav");
        EXPECT_EQ (reader.recentUserIrs[49], "/irs/cab49.wav");

        // The removal is saved too, otherwise the 60 test paths would stay in the file for later
        // processors.
        settings->removeValue ("userIRs");
        settings->saveIfNeeded();
    }
}

TEST (Processor, BusLayouts)
{
    TarnwellAudioProcessor p;
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    struct Case { juce::AudioChannelSet in; juce::AudioChannelSet out; bool hasInput; bool supported; };
    const Case cases[] = {
        { stereo, stereo, true, true },
        { mono, mono, true, true },
        { mono, stereo, true, false },
        { stereo, mono, true, false },
        { {}, stereo, false, false },
        { juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1(), true, false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        // The case without input leaves the list of input buses empty, which differs from adding a
        // bus with no channels.
        if (c.hasInput)
            layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.supported)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (Processor, TailLengthAddsEffectsOnlyWhileTheyAreOn)
{
    TarnwellAudioProcessor p;
    p.irTailSeconds.store (1.25);
    setParameter (p, "revOn", 0.0f);
    // The tail without effects is the impulse response's 1.25 s plus a fixed 0.5 s.
    const double base = 1.25 + 0.5;
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), base);

    // Effect switches do nothing while the effects section is off.
    setParameter (p, "chorusOn", 1.0f);
    setParameter (p, "revOn", 1.0f);
    setParameter (p, "delayOn", 1.0f);
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), base);

    setParameter (p, "revOn", 0.0f);
    setParameter (p, "delayOn", 0.0f);
    p.setFxOn (true);
    // Of the three effects only the chorus is still switched on here, so the difference is its
    // share alone.
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds() - base, 0.07101265341043472);

    setParameter (p, "chorusOn", 0.0f);
    setParameter (p, "revOn", 1.0f);
    setParameter (p, "revDecay", 2.0f);
    // The reverb adds 2.5 times its decay plus 0.5 s: 2.5 * 2 + 0.5 = 5.5 s here, and 2.5 * 10 +
    // 0.5 = 25.5 s below. The tolerance allows for the decay's trip through a normalised float.
    EXPECT_NEAR (p.getTailLengthSeconds() - base, 5.5, 1e-5);
    setParameter (p, "revDecay", 10.0f);
    EXPECT_NEAR (p.getTailLengthSeconds() - base, 25.5, 1e-5);

    // A non-finite decay counts as 2 s.
    p.revDecayValue->store (std::numeric_limits<float>::quiet_NaN());
    EXPECT_NEAR (p.getTailLengthSeconds() - base, 5.5, 1e-9);

    // The delay's share follows its own tail but never exceeds 30 s.
    setParameter (p, "revOn", 0.0f);
    setParameter (p, "delayOn", 1.0f);
    p.engine.delay.setTime (500.0f);
    p.engine.delay.setFeedback (0.0f);
    EXPECT_NEAR (p.getTailLengthSeconds() - base, p.engine.delay.getTailSeconds(), 1e-6);
    EXPECT_GT (p.getTailLengthSeconds() - base, 0.4);
    // With full feedback the repeats do not die away, so this is the case where the 30 s limit
    // decides the result.
    p.engine.delay.setFeedback (1.0f);
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds() - base, 30.0);
}

TEST (Processor, SetStateInformationIgnoresNullEmptyAndGarbage)
{
    TarnwellAudioProcessor p;
    setParameter (p, "gain", -6.0f);
    p.setAmpOn (true);
    const auto before = stateXml (p);
    // The change counters are compared as well as the state, since reloading an identical sound
    // would leave the XML equal but still count as a change.
    const int sound = p.soundChangeCount.load();
    const int irList = p.irListChangeCount.load();

    const char garbage[] = "\x01\x02not a document at all\xff\xfe";
    // Begins with the marker and length that JUCE puts before XML stored as binary, so it gets
    // past a check of the header and has to fail in the XML parser.
    const char badBinaryXml[] = "VC2!\x05\x00\x00\x00<<<>>";
    const char badToml[] = "schema = [1, 2\n[sound\n";
    p.setStateInformation (nullptr, 100);
    p.setStateInformation (garbage, 0);
    p.setStateInformation (garbage, -5);
    p.setStateInformation (garbage, (int) sizeof (garbage));
    // Subtracting one leaves out the zero that ends the string literal; the garbage call above
    // passes it along.
    p.setStateInformation (badBinaryXml, (int) sizeof (badBinaryXml) - 1);
    p.setStateInformation (badToml, (int) sizeof (badToml) - 1);

    EXPECT_EQ (stateXml (p), before);
    EXPECT_EQ (p.soundChangeCount.load(), sound);
    EXPECT_EQ (p.irListChangeCount.load(), irList);
    // The amp was switched on before the bad input, and its 31 samples of latency must survive; a
    // new processor reports 0.
    EXPECT_EQ (p.getLatencySamples(), 31);
}

TEST (Processor, StateSavedByOneProcessorRestoresInAnother)
{
    juce::MemoryBlock saved;
    {
        // The source is destroyed at the end of this block, so the second processor has only the
        // saved bytes to restore from.
        TarnwellAudioProcessor source;
        setParameter (source, "gain", -6.0f);
        setParameter (source, "revMode", 3.0f);
        source.setAmpOn (true);
        source.setFxOn (true);
        source.getStateInformation (saved);
    }
    ASSERT_GT (saved.getSize(), 0u);
    EXPECT_NE (saved[saved.getSize() - 1], 0) << "no terminating zero";

    TarnwellAudioProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_FLOAT_EQ (restored.parameters.getRawParameterValue ("gain")->load(), -6.0f);
    // The mode is held in a member of its own beside the parameter, so this shows that restoring
    // also carries the value over to it.
    EXPECT_EQ (restored.reverbMode.load(), 3);
    EXPECT_TRUE (restored.isAmpOn());
    EXPECT_TRUE (restored.cachedFxOn.load());
    EXPECT_EQ (restored.getLatencySamples(), 31);
}

TEST (Processor, ListenerRaisesTheRightFlags)
{
    TarnwellAudioProcessor p;

    struct Case { const char* id; float value; bool curve; bool trimA; bool trimB; };
    const Case cases[] = {
        { "trimOnA", 1.0f, false, true, false },
        { "trimOnB", 1.0f, false, false, true },
        { "hpfFreqB", 200.0f, true, false, false },
        { "mixAB", 40.0f, true, false, false },
        { "lpfSlopeA", 3.0f, true, false, false },
        { "muteB", 1.0f, true, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // The flags are cleared before every row; trimDirtyA raised by the first row could
        // otherwise make the second one fail.
        p.curveRequest.store (false);
        p.trimDirtyA.store (false);
        p.trimDirtyB.store (false);
        setParameter (p, c.id, c.value);
        EXPECT_EQ (p.curveRequest.load(), c.curve);
        EXPECT_EQ (p.trimDirtyA.load(), c.trimA);
        EXPECT_EQ (p.trimDirtyB.load(), c.trimB);
    }

    // Parameters nobody listens to raise nothing.
    p.curveRequest.store (false);
    setParameter (p, "gain", 3.0f);
    EXPECT_FALSE (p.curveRequest.load());
}

TEST (Processor, EditorMarksItsPresenceAndStopsTheLoop)
{
    TarnwellAudioProcessor p;
    // The preference at its default, whatever an earlier test left in the shared home.
    if (auto* settings = p.preferences->getUserSettings())
        settings->removeValue ("spectrumOn");
    p.curveRequest.store (false);
    // Pretends that a loop is playing partway through, so that closing the editor has something to
    // stop and rewind.
    p.loopPlaying.store (true);
    p.loopPosition = 1234.0;
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
        ASSERT_NE (editor, nullptr);
        EXPECT_TRUE (p.editorPresent.load());
        EXPECT_TRUE (p.curveRequest.load());
        EXPECT_TRUE (p.engine.spectrumOn.load()) << "the preference defaults to on";
        EXPECT_GT (editor->getWidth(), 0);
        EXPECT_GT (editor->getHeight(), 0);
    }
    // The editor was deleted at the end of the block above, so these checks see what its
    // destruction leaves behind: the spectrum is off and the loop is stopped at position zero.
    EXPECT_FALSE (p.editorPresent.load());
    EXPECT_FALSE (p.engine.spectrumOn.load());
    EXPECT_FALSE (p.loopPlaying.load());
    EXPECT_EQ (p.loopPosition, 0.0);
}

TEST (Processor, LoopListsAreFilledOnlyInTheStandaloneApplication)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto root = home.getChildFile ("samples").getChildFile ("Halvorne");
    ASSERT_TRUE (root.getChildFile ("bass").createDirectory());
    // create() makes empty files, so the lists below must be built from file names and folders
    // without needing readable audio. The file in the root counts as a guitar loop, the one in the
    // bass folder as a bass loop.
    ASSERT_TRUE (root.getChildFile ("clean.wav").create());
    ASSERT_TRUE (root.getChildFile ("bass").getChildFile ("fingers.flac").create());

    {
        // Tests run with no wrapper type, as a plug-in host shows it.
        TarnwellAudioProcessor hosted;
        EXPECT_FALSE (hosted.isStandalone);
        EXPECT_TRUE (hosted.guitarLoops.isEmpty());
        EXPECT_TRUE (hosted.bassLoops.isEmpty());
    }
    {
        // The type has to be set before construction, because the processor takes it over as it is
        // built; it is reset straight afterwards so that later processors are not standalone.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        TarnwellAudioProcessor standalone;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

        EXPECT_TRUE (standalone.isStandalone);
        ASSERT_EQ (standalone.guitarLoops.size(), 1);
        EXPECT_EQ (standalone.guitarLoops[0].getFileName(), "clean.wav");
        ASSERT_EQ (standalone.bassLoops.size(), 1);
        EXPECT_EQ (standalone.bassLoops[0].getFileName(), "fingers.flac");
    }
    home.getChildFile ("samples").deleteRecursively();
}
