/*
 * Checks the step that turns the parameter tree's raw floats into the DspSettings snapshot.
 * RawValues holds one atomic per row; a test starts from the defaults, overrides a few rows, and
 * capture() runs fillDspSettings over the pointers. Discrete, amp and effect values come out
 * bounded or defaulted, while gains, the mix and finite filter frequencies keep whatever they were
 * given. The delay time is also tested on its own, from a note choice and a tempo.
 */
#include <gtest/gtest.h>

#include "processor/DspSettings.h"
#include "processor/Parameters.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

using namespace tarnwell;

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Raw parameter values as the parameter tree holds them, starting at the defaults.
struct RawValues
{
    std::array<std::atomic<float>, numParamRows> values;
    // Each pointer aims at the element of `values` with the same index, so this object must
    // outlive whatever reads through them. The atomics make the struct non-copyable, so no copy
    // can hold pointers into another object.
    std::array<const std::atomic<float>*, numParamRows> pointers;

    RawValues()
    {
        for (int i = 0; i < numParamRows; ++i)
        {
            values[(size_t) i].store (kParamSpecs[i].defaultValue);
            pointers[(size_t) i] = &values[(size_t) i];
        }
    }

    void set (ParamRow row, float v) { values[(size_t) row].store (v); }

    DspSettings capture (const DspFlags& flags = {}) const
    {
        DspSettings s;
        fillDspSettings (s, pointers.data(), flags);
        return s;
    }
};
} // namespace

TEST (DspSettings, RowsMatchTheParameterTable)
{
    // Equal lengths don't prove equal order, so the ids of sample rows are compared as well: a row
    // inserted into only one of the two shifts those after it.
    static_assert (numParamRows == kParamCount);
    const std::pair<ParamRow, const char*> rows[] = {
        { rowInputGain, "inputGain" }, { rowMixAB, "mixAB" }, { rowGain, "gain" },
        { rowTubeType, "tubeType" }, { rowHpfFreqA, "hpfFreqA" }, { rowMuteA, "muteA" },
        { rowHpfOnB, "hpfOnB" }, { rowMuteB, "muteB" }, { rowDelayTime, "delayTime" },
        { rowFxPos, "fxPos" }, { rowRevDecay, "revDecay" }, { rowLpfSlopeB, "lpfSlopeB" },
    };
    for (const auto& [row, id] : rows)
        EXPECT_STREQ (kParamSpecs[row].id, id);
}

TEST (DspSettings, DefaultsGiveTheDefaultSnapshot)
{
    RawValues raw;
    const auto s = raw.capture ({ true, false, true, true, false, true });

    EXPECT_EQ (s.inputGainDb, 0.0f);
    EXPECT_EQ (s.mix, 0.0f);
    EXPECT_FALSE (s.bypass);
    EXPECT_TRUE (s.slotAReady);
    EXPECT_FALSE (s.slotBReady);
    EXPECT_TRUE (s.twoIrs);
    EXPECT_FALSE (s.monoInput);
    EXPECT_TRUE (s.amp.ampOn);
    EXPECT_TRUE (s.amp.nonRealtime);
    EXPECT_EQ (s.amp.tubeType, 1);
    EXPECT_EQ (s.amp.supply, 3);
    EXPECT_EQ (s.amp.bandwidth, 3);
    EXPECT_TRUE (s.fx.fxPost);
    EXPECT_TRUE (s.fx.revOn);
    EXPECT_FLOAT_EQ (s.fx.chorusAmount, 0.5f);
    // One quarter note at 120 bpm: 60000 / 120 = 500 ms.
    EXPECT_FLOAT_EQ (s.fx.delayMs, 500.0f);
    EXPECT_FLOAT_EQ (s.fx.delayRepeats, 0.35f);
    EXPECT_FLOAT_EQ (s.fx.revMix, 0.2f);
    EXPECT_EQ (s.fx.revDecay, 2.0f);
    EXPECT_EQ (s.slotA.hpfFreq, 80.0f);
    EXPECT_EQ (s.slotB.lpfSlope, 1);
    EXPECT_EQ (s.slotB.level, 1.0f);
}

TEST (DspSettings, NonFiniteAndOutOfRangeValuesAreCleaned)
{
    RawValues raw;
    raw.set (rowTubeType, kNaN);
    // Infinity counts as broken, not as very large: drive falls back to its default 5, whereas the
    // finite 42 for presence is clamped to the upper bound 10.
    raw.set (rowTubeDrive, kInf);
    raw.set (rowTubeDepth, -3.0f);
    raw.set (rowPresence, 42.0f);
    raw.set (rowChorusDepth, kNaN);
    raw.set (rowDelayRepeats, 250.0f);
    raw.set (rowDelayMix, -kInf);
    raw.set (rowRevMode, 2.5f);  // halves round away from zero
    raw.set (rowRevDecay, kNaN);  // the mode's own default decay
    raw.set (rowRevMix, kNaN);
    raw.set (rowHpfSlopeA, 7.0f);
    raw.set (rowLpfSlopeA, kNaN);
    raw.set (rowBypass, kNaN);

    const auto s = raw.capture();
    EXPECT_EQ (s.amp.tubeType, 1);
    EXPECT_EQ (s.amp.drive, 5.0f);
    EXPECT_EQ (s.amp.depth, 0.0f);
    EXPECT_EQ (s.amp.presence, 10.0f);
    EXPECT_FLOAT_EQ (s.fx.chorusAmount, 0.5f);
    EXPECT_FLOAT_EQ (s.fx.delayRepeats, 1.0f);
    EXPECT_FLOAT_EQ (s.fx.delayMix, 0.15f);
    EXPECT_EQ (s.fx.revMode, 3);
    // The mode has to be settled before the decay. Here 2.5 rounds to mode 3, whose own default is
    // 1.3, not the 2.0 that the parameter table gives.
    EXPECT_FLOAT_EQ (s.fx.revDecay, 1.3f); // "Room"
    EXPECT_FLOAT_EQ (s.fx.revMix, 0.2f);
    EXPECT_EQ (s.slotA.hpfSlope, 3);
    EXPECT_EQ (s.slotA.lpfSlope, 1);
    EXPECT_FALSE (s.bypass);

    raw.set (rowRevDecay, 0.01f);
    EXPECT_EQ (raw.capture().fx.revDecay, 0.25f);
    raw.set (rowRevDecay, 60.0f);
    EXPECT_EQ (raw.capture().fx.revDecay, 10.0f);
}

TEST (DspSettings, GainsMixAndFiniteFilterFrequenciesPassUnchanged)
{
    RawValues raw;
    raw.set (rowInputGain, -150.0f);
    raw.set (rowGain, kNaN);
    // The mix is only scaled from percent, so 250 becomes 2.5 and not 1. Code reading these fields
    // gets no range guarantee, and for the gains not even a finite number.
    raw.set (rowMixAB, 250.0f);
    raw.set (rowHpfFreqB, 5.0f);
    raw.set (rowLpfFreqB, kInf);

    const auto s = raw.capture();
    EXPECT_EQ (s.inputGainDb, -150.0f);
    EXPECT_TRUE (std::isnan (s.outputGainDb));
    EXPECT_FLOAT_EQ (s.mix, 2.5f);
    EXPECT_EQ (s.slotB.hpfFreq, 5.0f);
    EXPECT_EQ (s.slotB.lpfFreq, 7000.0f); // a non-finite cutoff falls back to the parameter's default

    raw.set (rowHpfFreqB, kNaN);
    EXPECT_EQ (raw.capture().slotB.hpfFreq, 80.0f);

    // A missing value pointer reads as not finite.
    auto pointers = raw.pointers;
    pointers[rowTubeDrive] = nullptr;
    DspSettings t;
    fillDspSettings (t, pointers.data(), {});
    EXPECT_EQ (t.amp.drive, 5.0f);
}

TEST (DspSettings, DelayTimeFromNoteValueAndTempo)
{
    struct Case { float choice; double bpm; float ms; };
    // A whole note lasts 240000 / bpm ms. At 90 bpm that is 2666.67, a sixteenth is 166.67, and a
    // triplet takes two thirds of it, 111.11. A dot adds half: at 1000 bpm a half note is 120 ms
    // and the dotted one 180.
    const Case cases[] = {
        { 5.0f, 120.0, 500.0f },     // "1/4"
        { 5.0f, 0.0, 500.0f },       // no usable tempo: 120 bpm
        { 5.0f, std::nan (""), 500.0f },
        { 5.0f, -90.0, 500.0f },
        { 12.0f, 90.0, 111.111115f }, // "1/16T"
        { 0.0f, 60.0, 4000.0f },     // "1/1"
        { kNaN, 120.0, 500.0f },      // a broken choice gives "1/4"
        { 40.0f, 120.0, 1000.0f / 12.0f }, // clamped to "1/16T"
        { 1.0f, 1000.0, 180.0f },    // "1/2."
    };
    for (const auto& c : cases)
        EXPECT_NEAR (delayTimeMs (c.choice, c.bpm), c.ms, 1e-3f) << c.choice << " at " << c.bpm;
}
