/*
 * Exercises the steps that bring an older parameter tree up to date. Each step changes the tree in
 * place and returns whether it did; a property on the root, such as powerAmpVersion, makes a later
 * run skip it. Steps can feed one another: the power amp step rewrites the ampOn parameter from
 * which the amp flag is then taken. paramsWith builds the input and param reads the results back,
 * while migrateAll is checked on trees that need no change.
 */
#include "state/Migrations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace
{
    juce::ValueTree paramsWith (std::initializer_list<std::pair<const char*, double>> values)
    {
        juce::ValueTree tree ("PARAMS");

        for (auto [id, v] : values)
        {
            juce::ValueTree child ("PARAM");
            child.setProperty ("id", id, nullptr);
            child.setProperty ("value", v, nullptr);
            tree.appendChild (child, nullptr);
        }

        return tree;
    }

    float param (const juce::ValueTree& tree, const char* id)
    {
        for (const auto& c : tree)
            if (c["id"].toString() == id)
                return (float) (double) c["value"];

        // NaN equals nothing, itself included, so a missing parameter fails an equality check made
        // on the result.
        return std::nanf ("");
    }

    // The root property ampOn and the PARAM child with the id ampOn are separate values. The
    // presence of a root property marks a step as done, not its value: twoIRs and fxOn are false
    // here and still count.
    juce::ValueTree currentTree()
    {
        auto t = paramsWith ({ { "ampOn", 1 }, { "hpfSlopeA", 2 }, { "lpfSlopeA", 1 }, { "hpfSlopeB", 1 }, { "lpfSlopeB", 1 } });
        t.setProperty ("powerAmpVersion", 2, nullptr);
        t.setProperty ("ampOn", true, nullptr);
        t.setProperty ("twoIRs", false, nullptr);
        t.setProperty ("fxOn", false, nullptr);
        t.setProperty ("revDecayPlate", 2.0, nullptr);
        return t;
    }
}

TEST (Migrations, CurrentTreeIsLeftUnchanged)
{
    auto t = currentTree();
    // A deep copy is needed: plain assignment would give a second handle to the same tree, and the
    // comparison below could not fail.
    const auto before = t.createCopy();
    SlotRef ready;
    ready.status = SlotRef::Ready;

    EXPECT_FALSE (migratePowerAmp (t));
    EXPECT_FALSE (migrateAmpOn (t));
    EXPECT_FALSE (migrateTwoIrs (t, ready));
    EXPECT_FALSE (migrateFx (t));
    EXPECT_FALSE (migrateReverbDecays (t));
    EXPECT_FALSE (migrateFilterSlopes (t));
    EXPECT_FALSE (migrateAll (t, ready));
    EXPECT_TRUE (t.isEquivalentTo (before));

    juce::ValueTree invalid;
    EXPECT_FALSE (migrateAll (invalid, ready));
}

TEST (Migrations, PowerAmpThenAmpOn)
{
    struct Case
    {
        std::initializer_list<std::pair<const char*, double>> in;
        float ampOn, tubeType, tubeTopo, tubeDrive, tubeDepth;
        bool ampFlag;
    };

    // Old drive is divided by 36 and multiplied by 10, so 18 becomes 5 and 72 becomes 20, capped
    // at 10. Old depth is divided by 10, so 80 becomes 8 and 200 is capped at 10; a missing depth
    // becomes 5. Only the row with ampOn and ampMode both 1 ends with the amp on.
    const Case cases[] = {
        { { { "ampOn", 1 }, { "ampMode", 0 } },                     0, 1, 0, 18.0f / 36.0f * 10.0f, 5, false },
        { { { "ampOn", 1 }, { "ampMode", 1 } },                     1, 0, 0, 10.0f / 36.0f * 10.0f, 5, true },
        { { { "ampOn", 0 }, { "ampMode", 1 } },                     0, 1, 0, 5, 5, false },
        { { { "tubeType", 2.5 }, { "tubeDrive", 72 } },             0, 2, 0, 10, 5, false },
        { { { "tubeType", 3.5 }, { "tubeTopo", 1 }, { "tubeDepth", 80 } }, 0, 3, 1, 5, 8, false },
        { { { "tubeType", -2 }, { "tubeDepth", 200 } },             0, 0, 0, 5, 10, false },
    };

    for (const auto& c : cases)
    {
        auto t = paramsWith (c.in);
        // The order matters: in the first row this step turns the ampOn parameter from 1 to 0, and
        // the flag must be taken from the 0. The other way round, the flag would be true.
        EXPECT_TRUE (migratePowerAmp (t));
        EXPECT_TRUE (migrateAmpOn (t));

        EXPECT_EQ (param (t, "ampOn"), c.ampOn);
        EXPECT_EQ (param (t, "tubeType"), c.tubeType);
        EXPECT_EQ (param (t, "tubeTopo"), c.tubeTopo);
        EXPECT_FLOAT_EQ (param (t, "tubeDrive"), c.tubeDrive);
        EXPECT_FLOAT_EQ (param (t, "tubeDepth"), c.tubeDepth);
        EXPECT_EQ ((int) t["powerAmpVersion"], 2);
        EXPECT_EQ ((bool) t["ampOn"], c.ampFlag);
    }
}

TEST (Migrations, AmpOnWithoutPowerAmpStep)
{
    auto nan = paramsWith ({ { "ampOn", std::nan ("") } });
    EXPECT_TRUE (migrateAmpOn (nan));
    EXPECT_FALSE ((bool) nan["ampOn"]);

    auto none = paramsWith ({});
    EXPECT_TRUE (migrateAmpOn (none));
    // An absent property also reads as false, so its presence is checked separately.
    EXPECT_TRUE (none.hasProperty ("ampOn"));
    EXPECT_FALSE ((bool) none["ampOn"]);
}

// A slot whose file is missing still counts as in use and switches twoIRs on, unlike a default
// slot.
TEST (Migrations, TwoIrsFollowsSlotB)
{
    SlotRef empty, missing;
    missing.status = SlotRef::Missing;

    auto a = paramsWith ({});
    auto b = paramsWith ({});
    EXPECT_TRUE (migrateTwoIrs (a, empty));
    EXPECT_TRUE (migrateTwoIrs (b, missing));
    EXPECT_FALSE ((bool) a["twoIRs"]);
    EXPECT_TRUE ((bool) b["twoIRs"]);
}

// A row with a type also has revMix 150, which is capped at 100, and revPos 0, which becomes
// fxPos; without revPos, fxPos is 1. The old reverbOn is moved to fxOn and removed.
TEST (Migrations, FxFromLegacyReverb)
{
    struct Case { double revType; bool hasType; float revMode; };
    const Case cases[] = {
        { 1, true, 3 },     // Room
        { 0, true, 2 },     // Ambience
        { 2, true, 1 },     // Hall
        { 3, true, 0 },     // Plate
        { 4, true, 0 },     // Spring is not kept
        { 5, true, 0 },     // Modulated is not kept
        { 0.5, true, 3 },   // halves away from zero: Room
        { 1e30, true, 0 },  // clamped to Modulated, which is not kept
        { -1e30, true, 2 }, // clamped to Ambience
        { 0, false, 0 },    // absent: Plate
    };

    for (const auto& c : cases)
    {
        auto t = c.hasType ? paramsWith ({ { "revType", c.revType }, { "revMix", 150 }, { "revPos", 0 }, { "delayTime", 9 } })
                           : paramsWith ({ { "revMix", 40 } });
        t.setProperty ("reverbOn", true, nullptr);

        EXPECT_TRUE (migrateFx (t));
        EXPECT_FALSE (t.hasProperty ("reverbOn"));
        EXPECT_TRUE ((bool) t["fxOn"]);
        EXPECT_EQ (param (t, "revMode"), c.revMode) << c.revType;
        EXPECT_EQ (param (t, "revMix"), c.hasType ? 100.0f : 40.0f);
        EXPECT_EQ (param (t, "fxPos"), c.hasType ? 0.0f : 1.0f);
        EXPECT_EQ (param (t, "delayTime"), 5.0f);   // earlier values are overwritten
    }
}

TEST (Migrations, FxWithoutAnyMarkerGetsDefaults)
{
    auto t = paramsWith ({});
    EXPECT_TRUE (migrateFx (t));
    EXPECT_TRUE (t.hasProperty ("fxOn"));
    EXPECT_FALSE ((bool) t["fxOn"]);

    const std::pair<const char*, float> expected[] = {
        { "chorusOn", 0 }, { "chorusDepth", 50 }, { "delayOn", 0 }, { "delayTime", 5 }, { "delayRepeats", 35 },
        { "delayMix", 15 }, { "revOn", 1 }, { "revMode", 0 }, { "revMix", 20 }, { "fxPos", 1 },
    };

    ASSERT_EQ (t.getNumChildren(), 10);

    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ (t.getChild (i)["id"].toString(), expected[i].first);
        EXPECT_EQ ((float) (double) t.getChild (i)["value"], expected[i].second);
    }
}

TEST (Migrations, ReverbDecaysFromMode)
{
    // 2.5 rounds to 3 and takes the room decay of 1.3, while 9 gets the same 2.6 as mode 5. The
    // old revDecay of 7 is overwritten in each case.
    const std::pair<double, float> cases[] = { { 2, 0.8f }, { 0, 2.0f }, { 5, 2.6f }, { 9, 2.6f }, { 2.5, 1.3f },
                                               { 1e30, 2.6f }, { -1e30, 2.0f } };   // clamped before the conversion

    for (auto [mode, decay] : cases)
    {
        auto t = paramsWith ({ { "revMode", mode }, { "revDecay", 7 } });
        EXPECT_TRUE (migrateReverbDecays (t));
        EXPECT_EQ (param (t, "revDecay"), decay) << mode;
        // 0.8f widened to double is not the double 0.8, so the expected value takes the same route
        // for this exact comparison.
        EXPECT_EQ ((double) t["revDecayAmbience"], (double) 0.8f);
        EXPECT_EQ ((double) t["revDecayRoom"], (double) 1.3f);
        EXPECT_EQ ((double) t["revDecaySpring"], (double) 2.6f);
    }

    auto none = paramsWith ({});
    EXPECT_TRUE (migrateReverbDecays (none));
    EXPECT_EQ (param (none, "revDecay"), 2.0f);
}

TEST (Migrations, FilterSlopesAppendOnlyMissingOnes)
{
    // A slope of 0 still counts as present, so only lpfSlopeB is appended, with value 1. The
    // children themselves are the marker here, so the second run finds four and changes nothing.
    auto t = paramsWith ({ { "hpfSlopeA", 3 }, { "lpfSlopeA", 0 }, { "hpfSlopeB", 2 } });
    EXPECT_TRUE (migrateFilterSlopes (t));
    ASSERT_EQ (t.getNumChildren(), 4);
    EXPECT_EQ (t.getChild (3)["id"].toString(), "lpfSlopeB");
    EXPECT_EQ ((float) (double) t.getChild (3)["value"], 1.0f);
    EXPECT_EQ (param (t, "hpfSlopeA"), 3.0f);
    EXPECT_FALSE (migrateFilterSlopes (t));
}
