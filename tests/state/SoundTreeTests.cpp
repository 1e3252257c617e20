/*
 * Checks how a Sound is turned into a juce::ValueTree and read back, how a snapshot becomes a
 * workspace tree, and how the older sound hash is made up. Sound::toValueTree gives one Params
 * child followed by the two slots, and fromValueTree reads slots by type and side. The helpers
 * build input by hand, so the reading rules can be tried on trees of other shapes. A ValueTree is
 * a handle to shared data, which is why some checks are about copies.
 */
#include "state/StateDocument.h"

#include <gtest/gtest.h>

namespace
{
    juce::ValueTree slotTree (std::initializer_list<std::pair<const char*, juce::var>> props)
    {
        juce::ValueTree t ("Slot");

        for (auto& [k, v] : props)
            t.setProperty (k, v, nullptr);

        return t;
    }

    Sound soundWithParams()
    {
        Sound s;
        s.params = juce::ValueTree ("PARAMS");
        s.params.setProperty ("ampOn", true, nullptr);
        juce::ValueTree p ("PARAM");
        p.setProperty ("id", "gain", nullptr);
        p.setProperty ("value", 3.5, nullptr);
        s.params.appendChild (p, nullptr);
        return s;
    }
}

TEST (SoundTree, EmptySlotsHoldOnlySideStatusAndTrim)
{
    const auto tree = Sound::toValueTree (Sound {});

    ASSERT_EQ (tree.getNumChildren(), 3);
    EXPECT_TRUE (tree.getChild (0).hasType ("Params"));
    // A default Sound has no parameters to copy, but its Params child is still written, so the
    // slots keep indices 1 and 2.
    EXPECT_EQ (tree.getChild (0).getNumChildren(), 0);

    for (int i = 1; i <= 2; ++i)
    {
        const auto slot = tree.getChild (i);
        ASSERT_EQ (slot.getNumProperties(), 3);
        EXPECT_EQ (slot.getPropertyName (0).toString(), "side");
        EXPECT_EQ (slot["side"].toString(), i == 1 ? "A" : "B");
        EXPECT_EQ (slot["status"].toString(), "empty");
        EXPECT_EQ ((double) slot["trim"], 1.0);
    }
}

TEST (SoundTree, RoundTripKeepsTheRecordAndCopiesTheParameters)
{
    auto s = soundWithParams();
    s.slotA = { SlotRef::Ready, true, "Cab 01.wav", "Cab 01.wav", {}, 0.25f };
    s.slotB = { SlotRef::Missing, false, "ir-1f", "My Cab.wav", "/home/u/My Cab.wav", 0.3f };

    const auto tree = Sound::toValueTree (s);
    const auto slotB = tree.getChild (2);
    EXPECT_EQ (slotB["status"].toString(), "missing");
    EXPECT_EQ (slotB["path"].toString(), "/home/u/My Cab.wav");
    EXPECT_FALSE (tree.getChild (1).hasProperty ("path"));

    // The tree holds a copy: changing the sound afterwards does not reach it.
    s.params.setProperty ("ampOn", false, nullptr);
    EXPECT_TRUE ((bool) tree.getChild (0).getChild (0)["ampOn"]);

    const auto back = Sound::fromValueTree (tree);
    EXPECT_TRUE ((bool) back.params["ampOn"]);
    EXPECT_EQ (back.params.getNumChildren(), 1);
    // getProperty returns a reference into the node's own storage. Two handles to one node would
    // give the same address, so different addresses show that reading made its own copy.
    EXPECT_NE (&back.params.getChild (0).getProperty ("id"), &tree.getChild (0).getChild (0).getChild (0).getProperty ("id"));

    for (auto [a, b] : { std::pair (&s.slotA, &back.slotA), std::pair (&s.slotB, &back.slotB) })
    {
        EXPECT_EQ (a->status, b->status);
        EXPECT_EQ (a->bundled, b->bundled);
        EXPECT_EQ (a->id, b->id);
        EXPECT_EQ (a->name, b->name);
        EXPECT_EQ (a->path, b->path);
        // Exact equality holds even for 0.3f: a float widened to double for the tree narrows back
        // to the same float.
        EXPECT_EQ (a->trim, b->trim);
    }
}

TEST (SoundTree, ReadingSlotsFollowsSideStatusAndIdRules)
{
    struct Case
    {
        juce::ValueTree slot;
        bool fillsB;
        int status;
        float trim;
    };

    // "B" fills slot B, while "b" or no side fills slot A. "Ready" with a capital reads as empty,
    // and so does a ready slot with an empty ref; an empty slot also drops its trim, so 0.5 comes
    // back as 1.0. A trim of 1.7 passes unclamped.
    const Case cases[] = {
        { slotTree ({ { "side", "B" }, { "status", "ready" }, { "ref", "x.wav" }, { "bundled", true }, { "trim", 1.7 } }), true, SlotRef::Ready, 1.7f },
        { slotTree ({ { "side", "b" }, { "status", "ready" }, { "ref", "x.wav" } }), false, SlotRef::Ready, 1.0f },
        { slotTree ({ { "status", "ready" }, { "ref", "x.wav" } }), false, SlotRef::Ready, 1.0f },
        { slotTree ({ { "side", "B" }, { "status", "Ready" }, { "ref", "x.wav" }, { "trim", 0.5 } }), true, SlotRef::Empty, 1.0f },
        { slotTree ({ { "side", "B" }, { "status", "ready" }, { "ref", "" }, { "trim", 0.5 } }), true, SlotRef::Empty, 1.0f },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree sound ("Sound");
        sound.appendChild (c.slot, nullptr);
        const auto s = Sound::fromValueTree (sound);
        const auto& filled = c.fillsB ? s.slotB : s.slotA;

        EXPECT_FALSE (s.params.isValid());
        EXPECT_EQ (filled.status, c.status);
        EXPECT_EQ (filled.trim, c.trim);

        if (c.status == SlotRef::Empty)
            EXPECT_TRUE (filled.id.isEmpty());
    }

    // A later slot of the same side wins; other children are ignored.
    juce::ValueTree sound ("Sound");
    sound.appendChild (slotTree ({ { "side", "A" }, { "status", "ready" }, { "ref", "first" } }), nullptr);
    sound.appendChild (juce::ValueTree ("Other"), nullptr);
    sound.appendChild (slotTree ({ { "side", "A" }, { "status", "ready" }, { "ref", "second" } }), nullptr);
    EXPECT_EQ (Sound::fromValueTree (sound).slotA.id, "second");

    EXPECT_FALSE (Sound::fromValueTree (juce::ValueTree()).params.isValid());
}

TEST (SoundTree, WorkspaceFromSnapshotHoldsFourSnapsIncludingTheActiveOne)
{
    WorkspaceSnapshot snap;
    snap.live = soundWithParams();
    snap.active = 9;
    // The active index 9 is clamped to 3, so this is the active register. An empty Sound still
    // counts as stored, which is why snap 3 gets a child and the unset snaps 0 and 2 get none.
    snap.registers[3] = Sound {};
    snap.registers[1] = soundWithParams();

    const auto ws = makeWorkspaceTree (snap);
    EXPECT_EQ (ws.getNumProperties(), 1);
    EXPECT_EQ ((int) ws["active"], 3);
    EXPECT_EQ (ws.getChild (0).getType().toString(), "Live");
    EXPECT_TRUE (ws.getChild (0).getChild (0).hasType ("Sound"));

    const auto snaps = ws.getChild (1);
    ASSERT_EQ (snaps.getNumChildren(), 4);

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ ((int) snaps.getChild (i)["i"], i);
        EXPECT_EQ (snaps.getChild (i).getNumChildren(), (i == 1 || i == 3) ? 1 : 0);
    }
}

TEST (SoundTree, LegacyHashCoversParametersAndSlotSummaries)
{
    auto s = soundWithParams();
    const auto base = legacySoundHash (s);
    EXPECT_EQ (base, legacySoundHash (s));
    EXPECT_TRUE (base.containsOnly ("-0123456789"));

    // The hashed text is the parameter XML on one line, then a part for each slot. The B stands in
    // slot A's part, so it is not the side. The trim has four decimals, and another format would
    // change the hash of an unchanged sound.
    const juce::String expectedText = s.params.toXmlString (juce::XmlElement::TextFormat().singleLine())
                                    + "|B:c.wav:Cab:0.5000|empty";
    s.slotA = { SlotRef::Ready, true, "c.wav", "Cab", {}, 0.5f };
    EXPECT_EQ (legacySoundHash (s), juce::String (expectedText.hashCode64()));

    auto pathOnly = s;
    pathOnly.slotA.path = "/elsewhere";
    EXPECT_EQ (legacySoundHash (pathOnly), legacySoundHash (s));

    // Without parameters the XML part is empty, so the text starts with the first bar.
    Sound none;
    EXPECT_EQ (legacySoundHash (none), juce::String (juce::String ("|empty|empty").hashCode64()));
}
