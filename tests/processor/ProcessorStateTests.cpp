/*
 * Checks how the processor keeps its live state in step: the parameters, the flags and per-mode
 * decays stored as properties beside them, and the atomic copies of those. The tests change one
 * side, by a parameter, a setter, a raw property write or an applied history sound, and check that
 * the others follow. The last ones save and restore whole sessions several times and demand that
 * no value moves. gtest builds a new fixture, and so a new processor, for each TEST_F, so no state
 * passes between tests.
 */
#include <gtest/gtest.h>

#include "processor/TarnwellAudioProcessor.h"
#include "state/Sound.h"
#include "support/ExactValues.h"

#include <cmath>
#include <string>
#include <thread>

namespace
{
class ProcessorState : public ::testing::Test
{
protected:
    void set (const char* id, float value)
    {
        auto* parameter = p.parameters.getParameter (id);
        // ASSERT leaves only this helper and not the calling test, but it keeps the null pointer
        // of an unknown id from being used.
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    float raw (const char* id) { return p.parameters.getRawParameterValue (id)->load(); }
    juce::var property (const char* name) { return p.parameters.state.getProperty (name); }

    TarnwellAudioProcessor p;
};
} // namespace

TEST_F (ProcessorState, PropertiesStartWithTheirDefaultsInOrder)
{
    struct Expected { const char* name; juce::var value; };
    // Some decays are floats widened to double: 0.8f becomes 0.800000011920929 and 2.6f becomes
    // 2.5999999046325684. A plain 0.8 here would not compare equal, while 2.0 and 3.5 are the same
    // in both types.
    const Expected expected[] = {
        { "ampOn", false }, { "stateVersion", 1 }, { "powerAmpVersion", 2 }, { "headTrim", true },
        { "inputSource", 0 }, { "twoIRs", false }, { "fxOn", false },
        { "revDecayPlate", 2.0 }, { "revDecayHall", 3.5 }, { "revDecayAmbience", 0.800000011920929 },
        { "revDecayRoom", 1.2999999523162842 }, { "revDecayModulated", 3.0 }, { "revDecaySpring", 2.5999999046325684 },
    };
    const auto& state = p.parameters.state;
    ASSERT_GE (state.getNumProperties(), (int) std::size (expected));
    for (int i = 0; i < (int) std::size (expected); ++i)
    {
        SCOPED_TRACE (expected[i].name);
        // Read by index, so the order is checked along with the names. Further properties may
        // follow the listed ones.
        EXPECT_EQ (state.getPropertyName (i).toString(), juce::String (expected[i].name));
        EXPECT_TRUE (state.getProperty (expected[i].name) == expected[i].value)
            << state.getProperty (expected[i].name).toString().toStdString();
    }

    EXPECT_TRUE (p.isHeadTrimOn());
    EXPECT_FALSE (p.isAmpOn());
    EXPECT_FALSE (p.isTwoIrs());
    EXPECT_FALSE (p.isFxOn());
    EXPECT_EQ (p.getInputSource(), 0);
    for (int mode = 0; mode < 6; ++mode)
        EXPECT_EQ (p.modeDecays[(size_t) mode].load(), tarnwell::kDecayDefaults[mode]);
}

TEST_F (ProcessorState, SettersWriteThePropertyAndTheCachedCopy)
{
    p.setAmpOn (true);
    EXPECT_TRUE (p.isAmpOn());
    EXPECT_TRUE (p.cachedAmpOn.load());
    // The reported latency has to follow the amp: 31 samples while it is on, none once it is off.
    EXPECT_EQ (p.getLatencySamples(), 31);
    p.setAmpOn (false);
    EXPECT_EQ (p.getLatencySamples(), 0);

    p.curveRequest.store (false);
    p.setTwoIrs (true);
    EXPECT_TRUE (p.isTwoIrs());
    EXPECT_TRUE (p.cachedTwoIrs.load());
    EXPECT_TRUE (p.curveRequest.load());

    p.setFxOn (true);
    EXPECT_TRUE (p.isFxOn());
    EXPECT_TRUE (p.cachedFxOn.load());

    // Head trim marks both slots for re-application even when it does not change.
    p.trimDirtyA.store (false);
    p.trimDirtyB.store (false);
    p.setHeadTrim (p.isHeadTrimOn());
    EXPECT_TRUE (p.trimDirtyA.load());
    EXPECT_TRUE (p.trimDirtyB.load());
}

TEST_F (ProcessorState, PropertyReadsFallBackAndClamp)
{
    // Written past the setter, so the reader itself has to limit 7 to 2 and -3 to 0.
    p.parameters.state.setProperty ("inputSource", 7, nullptr);
    EXPECT_EQ (p.getInputSource(), 2);
    p.parameters.state.setProperty ("inputSource", -3, nullptr);
    EXPECT_EQ (p.getInputSource(), 0);

    p.parameters.state.removeProperty ("headTrim", nullptr);
    EXPECT_TRUE (p.isHeadTrimOn());
    p.parameters.state.removeProperty ("ampOn", nullptr);
    EXPECT_FALSE (p.isAmpOn());

    struct Case { juce::var stored; float expected; };
    // Finite decays are held between 0.25 and 10, so 20 gives 10 and 0 gives 0.25. NaN and
    // infinity are not clamped but take the mode's default, 3.5 for mode 1, as a missing property
    // does.
    const Case cases[] = {
        { 20.0, 10.0f }, { 0.1, 0.25f }, { 0.0, 0.25f }, { 4.5, 4.5f },
        { std::numeric_limits<double>::quiet_NaN(), 3.5f }, { std::numeric_limits<double>::infinity(), 3.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored.toString());
        p.parameters.state.setProperty ("revDecayHall", c.stored, nullptr);
        EXPECT_FLOAT_EQ (p.storedDecayForMode (1), c.expected);
    }
    p.parameters.state.removeProperty ("revDecayHall", nullptr);
    EXPECT_FLOAT_EQ (p.storedDecayForMode (1), 3.5f);
}

TEST_F (ProcessorState, ModeChangesRecallAndDecayChangesStore)
{
    // The modes share the one revDecay parameter, and each mode's own value sits in a property and
    // in modeDecays. Selecting Hall brings back 3.5, the edit to 5 is stored for Hall alone, and
    // after a visit to Plate with its 2 the 5 returns.
    set ("revMode", 1.0f);
    EXPECT_EQ (p.reverbMode.load(), 1);
    EXPECT_NEAR (raw ("revDecay"), 3.5f, 1e-4f);

    set ("revDecay", 5.0f);
    EXPECT_NEAR ((double) property ("revDecayHall"), 5.0, 1e-5);
    EXPECT_NEAR (p.modeDecays[1].load(), 5.0f, 1e-5f);
    EXPECT_NEAR ((double) property ("revDecayPlate"), 2.0, 1e-6) << "other modes keep theirs";

    set ("revMode", 0.0f);
    EXPECT_EQ (p.reverbMode.load(), 0);
    EXPECT_NEAR (raw ("revDecay"), 2.0f, 1e-4f);

    set ("revMode", 1.0f);
    EXPECT_NEAR (raw ("revDecay"), 5.0f, 1e-4f);
}

TEST_F (ProcessorState, DecayChangesOffTheMessageThreadWaitForTheTimer)
{
    // A ValueTree must not be written from two threads at once, so a change from this thread only
    // raises a flag and leaves the property to the timer. Joining first means that the checks
    // below do not race with it.
    std::thread host ([this] { set ("revDecay", 6.0f); });
    host.join();

    EXPECT_TRUE (p.decaySyncPending.load());
    EXPECT_NEAR ((double) property ("revDecayPlate"), 2.0, 1e-6);

    p.timerCallback();
    EXPECT_FALSE (p.decaySyncPending.load());
    EXPECT_NEAR ((double) property ("revDecayPlate"), 6.0, 1e-5);
    EXPECT_NEAR (p.modeDecays[0].load(), 6.0f, 1e-5f);
}

TEST_F (ProcessorState, HistoryCallbacksOnlyCount)
{
    const int sound = p.soundChangeCount.load();
    const int history = p.historyChangeCount.load();
    const int registers = p.registerChangeCount.load();

    using Reason = quillstrand::appkit::CompareHistory::Reason;
    for (auto reason : { Reason::Select, Reason::Undo, Reason::Redo, Reason::Paste, Reason::Restore })
        p.history.onChange (reason);
    p.history.onChanged();
    p.history.onRegisterCount (1, 4);

    EXPECT_EQ (p.soundChangeCount.load(), sound + 5);
    EXPECT_EQ (p.historyChangeCount.load(), history + 5);
    EXPECT_EQ (p.registerChangeCount.load(), registers + 1);
}

TEST_F (ProcessorState, ApplyingASoundReplacesParametersWithoutDecaySync)
{
    Sound sound;
    sound.params = p.parameters.copyState();
    // A ValueTree is a handle to shared data, so edits to params land in sound.params too.
    // copyState gave a separate tree, so the live parameters stay as they are until apply.
    auto params = sound.params;
    ASSERT_TRUE (params.isValid());

    // A sound whose mode is Hall but whose decay still shows 2 s: the memory must not learn 2 s for Hall.
    for (auto child : params)
    {
        if (child.getProperty ("id") == "revMode")
            child.setProperty ("value", 1.0f, nullptr);
        if (child.getProperty ("id") == "gain")
            child.setProperty ("value", -9.0f, nullptr);
    }
    params.setProperty ("revDecayHall", 4.0, nullptr);
    params.setProperty ("ampOn", true, nullptr);
    params.setProperty ("inputSource", 2, nullptr);
    juce::ValueTree unknown ("PARAM");
    unknown.setProperty ("id", "noSuchParameter", nullptr);
    unknown.setProperty ("value", 1.0f, nullptr);
    params.appendChild (unknown, nullptr);

    // Set as if a change from another thread were still waiting. Apply has to drop it, or the next
    // timer call could store the shown 2 s as Hall's decay.
    p.decaySyncPending.store (true);
    p.legacyFingerprint = {};
    p.history.apply (Sound::toValueTree (sound));

    EXPECT_FLOAT_EQ (raw ("gain"), -9.0f);
    EXPECT_EQ (p.reverbMode.load(), 1);
    EXPECT_NEAR (raw ("revDecay"), 2.0f, 1e-5f) << "the applied decay stays as stored";
    EXPECT_NEAR ((double) p.parameters.state.getProperty ("revDecayHall"), 4.0, 1e-9);
    EXPECT_FLOAT_EQ (p.modeDecays[1].load(), 4.0f);
    EXPECT_FALSE (p.decaySyncPending.load());
    EXPECT_FALSE (p.parameters.state.getChildWithProperty ("id", "noSuchParameter").isValid());
    EXPECT_FALSE (p.legacyFingerprint.isEmpty());
    EXPECT_TRUE (p.cachedAmpOn.load());
    EXPECT_EQ (p.cachedInputSource.load(), 2);
    EXPECT_EQ (p.getLatencySamples(), 31);

    // A second change keeps the first fingerprint.
    p.legacyFingerprint = "kept";
    p.history.apply (Sound::toValueTree (sound));
    EXPECT_EQ (p.legacyFingerprint, "kept");
}

TEST_F (ProcessorState, ASoundWithoutParametersStillRefreshesFlags)
{
    const auto before = p.parameters.copyState().toXmlString();
    p.parameters.state.setProperty ("fxOn", true, nullptr);   // written without the setter
    // With no parameters in the sound, apply leaves the live values alone yet still reads the
    // flags again, which is how the raw write to fxOn reaches its cached copy.
    p.history.apply (juce::ValueTree ("Sound"));
    EXPECT_TRUE (p.cachedFxOn.load());
    // Put back so that the XML comparison shows whether apply altered anything else.
    p.parameters.state.setProperty ("fxOn", false, nullptr);
    EXPECT_EQ (p.parameters.copyState().toXmlString(), before);
}

namespace
{
// The state document of a processor whose live sound holds the cases' values and whose
// register II holds the sound it started with.
std::string sessionWithValues (TarnwellAudioProcessor& p, const std::vector<exactvalues::Case>& cases)
{
    auto document = p.buildStateDocument (false);
    auto plain = document.sound;
    // Copying the sound copies only the handle to its tree. Without createCopy ahead of the write
    // below, the exact values would turn up in register II as well.
    plain.params = document.sound.params.createCopy();
    exactvalues::write (document.sound.params, cases);
    document.session->registers[1] = plain;
    return StateDocument::writeToml (document, true);
}

// Every parameter's raw value, in table order.
std::vector<float> rawValues (const TarnwellAudioProcessor& p)
{
    std::vector<float> values;
    for (auto* value : p.rawParameterValues)
        values.push_back (value->load());
    return values;
}
} // namespace

TEST_F (ProcessorState, StoredValuesComeBackBitForBitThroughRestoresAndRegisterSwitches)
{
    const auto cases = exactvalues::table (p.parameters);
    auto text = sessionWithValues (p, cases);

    // Each start is a new processor, restoring what the last one saved.
    for (int start = 1; start <= 3; ++start)
    {
        SCOPED_TRACE ("start " + std::to_string (start));
        TarnwellAudioProcessor q;
        q.setStateInformation (text.data(), (int) text.size());
        exactvalues::expectKept (q.parameters, cases, "restore");

        // Register II loads other values, so coming back must bring the exact ones out of the
        // register and not leave them over from the restore.
        q.selectRegister (1);
        q.selectRegister (0);
        exactvalues::expectKept (q.parameters, cases, "register switch");

        juce::MemoryBlock saved;
        q.getStateInformation (saved);
        // The next start reads this text, so a loss in any save is carried on and found.
        text = saved.toString().toStdString();
    }
}

// Sessions made as a user makes them: every continuous control dragged (any position) or
// typed with one or two decimals, the sound made the saved one. Each start restores what
// the last one saved: the sound is unmodified and not one value has moved.
TEST (ExactSessions, ASavedSoundStartsUnmodifiedAndUnmovedThreeTimes)
{
    // One generator serves all sessions, so a failing session repeats only when the ones before it
    // have run too.
    juce::Random random (20261217);
    for (int session = 0; session < 12; ++session)
    {
        SCOPED_TRACE ("session " + std::to_string (session));
        auto p = std::make_unique<TarnwellAudioProcessor>();
        const int decimals = session % 3;   // 0: dragged, else typed with 1 or 2 decimals
        for (const auto& spec : tarnwell::kParamSpecs)
        {
            if (spec.kind != tarnwell::ParamKind::Float)
                continue;
            auto* parameter = p->parameters.getParameter (spec.id);
            float position = random.nextFloat();
            if (decimals > 0)
            {
                const double scale = std::pow (10.0, decimals);
                // Rounds in the parameter's own units: for a range of 0 to 10 and one decimal,
                // position 0.1234 is 1.234, which scales to 12.34, rounds to 12 and gives 1.2.
                const double typed = std::round ((spec.minimum + position * (spec.maximum - spec.minimum)) * scale) / scale;
                position = parameter->convertTo0to1 ((float) typed);
            }
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (position);
            parameter->endChangeGesture();
        }
        p->settleBaseline();
        const auto made = rawValues (*p);

        for (int start = 1; start <= 3; ++start)
        {
            juce::MemoryBlock saved;
            p->getStateInformation (saved);
            p = std::make_unique<TarnwellAudioProcessor>();
            p->setStateInformation (saved.getData(), (int) saved.getSize());

            EXPECT_EQ (p->currentSoundText(), p->baselineText) << "modified after start " << start;
            const auto restored = rawValues (*p);
            // Compared with the values first made and not with the last restore, so slow drift
            // cannot slip through. The rows match because rawValues follows the table's order.
            for (int row = 0; row < tarnwell::kParamCount; ++row)
                EXPECT_EQ (exactvalues::exactText (restored[(size_t) row]), exactvalues::exactText (made[(size_t) row]))
                    << tarnwell::kParamSpecs[row].id << " after start " << start;
        }
    }
}
