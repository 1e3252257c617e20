/*
 * Checks the readers that turn old saved state into the current structures: flat slot properties
 * into a SlotRef, trims and IR ids inside value trees, and preset metadata from JSON text. The
 * tree conversions work in place, so those tests build a tree, call the function and read the same
 * handle back. The metadata tests look at the value that presetMetaFromJson returns, where refused
 * text shows up as default fields and not as an error.
 */
#include <gtest/gtest.h>

#include "state/LegacyState.h"

namespace
{
// Uses the property names that the trim conversion and the id remapping look up. The null argument
// of setProperty means that no undo manager records the change.
juce::ValueTree slotTree (bool bundled, const juce::String& status, const juce::String& ref, double trim)
{
    juce::ValueTree slot ("Slot");
    slot.setProperty ("bundled", bundled, nullptr);
    slot.setProperty ("status", status, nullptr);
    slot.setProperty ("ref", ref, nullptr);
    slot.setProperty ("trim", trim, nullptr);
    return slot;
}
} // namespace

// The flag in each row picks the property prefix, "a" or "b", and the default for a missing Loaded
// property: a lone aRef gives a Ready slot, while a lone bRef gives a default SlotRef.
TEST (LegacyState, SlotPropertiesBecomeSlotReferences)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, juce::var>> properties;
        bool slotA;
        SlotRef expected;
    };
    // A user slot gets a path only if its reference is one: "ir-1f" leaves it empty, while the
    // backslash path is kept whole as id and path and cut to "Cab.wav" for the name.
    const Case cases[] = {
        { "A loads by default, bundled by default", { { "aRef", "ER02_Closed412_Edge.wav" } }, true,
          { SlotRef::Ready, true, "ER02_Closed412_Edge.wav", "ER02_Closed412_Edge.wav", {}, 1.0f } },
        { "B does not load by default", { { "bRef", "ER02_Closed412_Edge.wav" } }, false, {} },
        { "not loaded", { { "aLoaded", false }, { "aRef", "x.wav" } }, true, {} },
        { "no reference", { { "bLoaded", true } }, false, {} },
        { "a user id keeps its name", { { "bLoaded", true }, { "bRef", "ir-1f" }, { "bBundled", false }, { "bName", "Mine" }, { "bTrim", 0.5 } }, false,
          { SlotRef::Ready, false, "ir-1f", "Mine", {}, 0.5f } },
        { "a user id names itself", { { "aRef", "ir-1f" }, { "aBundled", false } }, true,
          { SlotRef::Ready, false, "ir-1f", "ir-1f", {}, 1.0f } },
        { "a path is named by its file", { { "aRef", "/irs/My Cab.wav" }, { "aBundled", false } }, true,
          { SlotRef::Ready, false, "/irs/My Cab.wav", "My Cab.wav", "/irs/My Cab.wav", 1.0f } },
        { "a path from another system", { { "aRef", "C:\\irs\\Cab.wav" }, { "aBundled", false } }, true,
          { SlotRef::Ready, false, "C:\\irs\\Cab.wav", "Cab.wav", "C:\\irs\\Cab.wav", 1.0f } },
    };
    for (const auto& c : cases)
    {
        juce::ValueTree ir ("IR");
        for (const auto& [name, value] : c.properties)
            ir.setProperty (name, value, nullptr);
        const auto slot = legacySlotFromProperties (ir, c.slotA);
        EXPECT_EQ (slot.status, c.expected.status) << c.what;
        EXPECT_EQ (slot.bundled, c.expected.bundled) << c.what;
        EXPECT_EQ (slot.id, c.expected.id) << c.what;
        EXPECT_EQ (slot.name, c.expected.name) << c.what;
        EXPECT_EQ (slot.path, c.expected.path) << c.what;
        EXPECT_EQ (slot.trim, c.expected.trim) << c.what;
    }

    const auto none = legacySoundFromTrees ({}, {});
    EXPECT_FALSE (none.params.isValid());
    EXPECT_TRUE (none.slotA.isEmpty() && none.slotB.isEmpty());
}

// A factory trim becomes trim times old length over 9600, capped at 1: 0.1 with length 53369 gives
// about 0.556, while 1.0 would give 5.56, is capped back to 1.0 and so reports no change. A slot
// whose status is "missing" is converted too, an empty one is not.
TEST (LegacyState, FactoryTrimsAreConvertedFromTheOldLengths)
{
    struct Case { const char* what; juce::ValueTree slot; bool changed; double trim; };
    const Case cases[] = {
        { "factory IR 02 at 0.1", slotTree (true, "ready", "ER02_Closed412_Edge.wav", 0.1), true, (float) (53369 * 0.1 / 9600.0) },
        { "capped at 1", slotTree (true, "ready", "ER02_Closed412_Edge.wav", 1.0), false, 1.0 },
        { "factory IR 15 (the last in the table)", slotTree (true, "missing", "TS05_Open210_Cap.wav", 0.05), true, (float) (61234 * 0.05 / 9600.0) },
        { "a factory IR that was always short", slotTree (true, "ready", "TS06_Open210_Edge.wav", 0.1), false, 0.1 },
        { "a user IR", slotTree (false, "ready", "ER02_Closed412_Edge.wav", 0.1), false, 0.1 },
        { "an empty slot", slotTree (true, "empty", "ER02_Closed412_Edge.wav", 0.1), false, 0.1 },
    };
    // The loop variable is a copy, but a copied ValueTree refers to the same node, so the
    // conversion writes into the table's tree. Each row has a tree of its own.
    for (auto c : cases)
    {
        EXPECT_EQ (migrateBundledIrTrims (c.slot), c.changed) << c.what;
        EXPECT_FLOAT_EQ ((float) (double) c.slot.getProperty ("trim"), (float) c.trim) << c.what;
    }
    EXPECT_NEAR (53369 * 0.1 / 9600.0, 0.556, 1e-3);

    // Every slot of a whole workspace, however deep.
    juce::ValueTree workspace ("Workspace"), live ("Live"), sound ("Sound"), snaps ("Snaps"), snap ("Snap"), other ("Sound");
    sound.appendChild (slotTree (true, "ready", "ER01_Closed412_Cap.wav", 0.1), nullptr);
    other.appendChild (slotTree (true, "ready", "ER09_Closed212_OffAxis.wav", 0.1), nullptr);
    live.appendChild (sound, nullptr);
    snap.appendChild (other, nullptr);
    snaps.appendChild (snap, nullptr);
    workspace.appendChild (live, nullptr);
    workspace.appendChild (snaps, nullptr);
    EXPECT_TRUE (migrateBundledIrTrims (workspace));
    // This handle still refers to the node inside the workspace, so the converted trim can be read
    // through it: 57420 * 0.1 / 9600 is about 0.598.
    EXPECT_FLOAT_EQ ((float) (double) other.getChild (0).getProperty ("trim"), (float) (57420 * 0.1 / 9600.0));
}

TEST (LegacyState, IdsAreRemappedOnlyInUserSlots)
{
    // The second entry is bait: its key equals a factory file name, so a remap that ignored the
    // bundled flag would turn that slot's id into "ir-wrong".
    const LegacyIrIdMap map { { "/irs/a.wav", "ir-a" }, { "ER01_Closed412_Cap.wav", "ir-wrong" } };

    Sound sound;
    sound.slotA = { SlotRef::Ready, false, "/irs/a.wav", "a.wav", "/irs/a.wav", 1.0f };
    sound.slotB = { SlotRef::Ready, true, "ER01_Closed412_Cap.wav", "ER01_Closed412_Cap.wav", {}, 1.0f };
    remapSoundIrIds (map, sound);
    EXPECT_EQ (sound.slotA.id, "ir-a");
    EXPECT_EQ (sound.slotB.id, "ER01_Closed412_Cap.wav");

    juce::ValueTree holder ("Sound");
    holder.appendChild (slotTree (false, "ready", "/irs/a.wav", 1.0), nullptr);
    holder.appendChild (slotTree (true, "ready", "ER01_Closed412_Cap.wav", 1.0), nullptr);
    holder.appendChild (slotTree (false, "ready", "/irs/unknown.wav", 1.0), nullptr);
    remapSlotTreeIrIds (map, holder);
    EXPECT_EQ (holder.getChild (0).getProperty ("ref").toString(), "ir-a");
    EXPECT_EQ (holder.getChild (1).getProperty ("ref").toString(), "ER01_Closed412_Cap.wav");
    EXPECT_EQ (holder.getChild (2).getProperty ("ref").toString(), "/irs/unknown.wav");
}

// Known keys fill named fields and unknown ones go to extra, for the whole object and for each
// object in irRefs. Odd values are not dropped: the tag 5 becomes "5", and the reference 7 becomes
// a default entry, which keeps the list at two.
TEST (LegacyState, MetadataComesFromItsJsonObject)
{
    const auto meta = presetMetaFromJson (R"({ "schemaVersion": 3, "name": "Lead", "author": "Ana", "description": "Bright",
        "tags": [ "rock", 5 ], "createdAt": "2019-01-01", "modifiedAt": "2019-02-01", "appVersion": "0.9",
        "irRefs": [ { "slot": "A", "id": "ir-1", "name": "Cab", "fallback": "ER01", "bundled": true, "gain": 2 }, 7 ],
        "colour": "red" })");
    EXPECT_EQ (meta.schemaVersion, 3);
    EXPECT_EQ (meta.name, "Lead");
    EXPECT_EQ (meta.author, "Ana");
    EXPECT_EQ (meta.description, "Bright");
    EXPECT_EQ (meta.tags, juce::StringArray ({ "rock", "5" }));
    EXPECT_EQ (meta.createdAt, "2019-01-01");
    EXPECT_EQ (meta.modifiedAt, "2019-02-01");
    EXPECT_EQ (meta.appVersion, "0.9");
    ASSERT_EQ (meta.irRefs.size(), 2u);
    EXPECT_EQ (meta.irRefs[0].slot, "A");
    EXPECT_EQ (meta.irRefs[0].fallback, "ER01");
    EXPECT_TRUE (meta.irRefs[0].bundled);
    EXPECT_EQ ((int) meta.irRefs[0].extra["gain"], 2);
    EXPECT_TRUE (meta.irRefs[1].id.isEmpty() && meta.irRefs[1].extra.isVoid()); // not an object
    EXPECT_EQ (meta.extra["colour"].toString(), "red");
    EXPECT_FALSE (meta.extra.hasProperty ("name"));

    // The last two texts are valid JSON but not objects, and they give the same defaults as text
    // that does not parse.
    for (const auto* text : { "", "not json", "[1, 2]", "\"text\"" })
    {
        const auto fallback = presetMetaFromJson (text);
        EXPECT_EQ (fallback.schemaVersion, 1) << text;
        EXPECT_TRUE (fallback.name.isEmpty() && fallback.extra.isVoid()) << text;
    }
    // 1e300 lies far outside int, where a plain conversion is undefined behaviour, so the value is
    // clamped.
    EXPECT_EQ (presetMetaFromJson (R"({ "schemaVersion": 1e300 })").schemaVersion, std::numeric_limits<int>::max());
}

TEST (LegacyState, DeeplyNestedMetadataIsRefusedBeforeItIsParsed)
{
    // The framework's parser recurses once per level: these would overflow the stack.
    const std::string deep (100000, '[');
    // The last: after a minus sign the parser takes any character for a digit, a quote
    // included, where a check of its grammar saw a string open and counted no more.
    for (const auto& text : { R"({ "name": "Deep", "x": )" + deep, R"({ "name": "Deep", "x": ['"', )" + deep,
                              R"({ "name": "Deep", "x": [-', )" + deep })
    {
        const auto meta = presetMetaFromJson (juce::String::fromUTF8 (text.data(), (int) text.size()));
        // The name stands before the nesting, so an empty name shows that the text was refused as
        // a whole and not read up to the point where it went too deep.
        EXPECT_TRUE (meta.name.isEmpty()) << text.substr (0, 30);
        EXPECT_EQ (meta.schemaVersion, 1);
    }

    // Nesting a real preset's metadata can hold still reads.
    const auto meta = presetMetaFromJson (R"({ "name": "Nested", "x": [ { "y": [ [ "]]]" ] ] } ] })");
    EXPECT_EQ (meta.name, "Nested");
    EXPECT_TRUE (meta.extra.hasProperty ("x"));
}

TEST (LegacyState, MetadataReadsBackWhatTheFrameworksWriterWrote)
{
    // The writer escapes a character beyond the first plane as a surrogate pair.
    const auto name = juce::String::fromUTF8 ("Amp \xF0\x9F\x8E\xB8 Caf\xC3\xA9");
    // The var made below shares ownership of this reference-counted object and frees it when that
    // statement ends, so the pointer must not be used afterwards.
    auto* object = new juce::DynamicObject();
    object->setProperty ("name", name);
    const auto text = juce::JSON::toString (juce::var (object));
    // U+1F3B8 minus 0x10000 is 0xF3B8: its upper bits, 0x3C, give d83c and its lower ten, 0x3B8,
    // give dfb8. Asserting the pair first proves that the reader is given escapes and not plain
    // UTF-8.
    ASSERT_TRUE (text.contains ("\\ud83c\\udfb8"));
    EXPECT_EQ (presetMetaFromJson (text).name, name);
}

TEST (LegacyState, MetadataWithABellKeepsItsTexts)
{
    // The writer escapes U+0007 as "\a", which JSON lacks; the name, author and tags went with it.
    const juce::String bell ("\a");
    auto* object = new juce::DynamicObject();
    object->setProperty ("name", "Ding" + bell);
    object->setProperty ("author", "Ana");
    object->setProperty ("tags", juce::StringArray (bell, "clean"));
    object->setProperty ("note" + bell, 1);
    const auto text = juce::JSON::toString (juce::var (object));
    // The text must hold a backslash followed by the letter a; otherwise the checks below would
    // pass without testing that escape.
    ASSERT_TRUE (text.contains ("Ding\\a"));

    const auto meta = presetMetaFromJson (text);
    EXPECT_EQ (meta.name, "Ding" + bell);
    EXPECT_EQ (meta.author, "Ana");
    EXPECT_EQ (meta.tags, juce::StringArray (bell, "clean"));
    EXPECT_EQ ((int) meta.extra.getProperty (juce::Identifier ("note" + bell), {}), 1);
}

TEST (LegacyState, MetadataWithAFloodOfDistinctKeysIsRefused)
{
    // Each new key would enter the framework's global pool of names, which shifts its
    // later entries to insert one.
    std::string text = R"({ "name": "Flood")";
    // Gives the distinct keys k119999 down to k100000. With equal digit counts, text order matches
    // number order, so in a sorted pool each new key goes ahead of the earlier ones, which moves
    // the most entries.
    for (int i = 20000; i-- > 0;)
        text += ", \"k" + std::to_string (100000 + i) + "\": 0";
    text += " }";
    const auto meta = presetMetaFromJson (juce::String::fromUTF8 (text.data(), (int) text.size()));
    EXPECT_TRUE (meta.name.isEmpty());
    EXPECT_TRUE (meta.extra.isVoid());
}

// The last three arguments are the lower bound, the upper bound and the fallback. Numbers are
// rounded and limited, so 1.6 gives 2 and 1e30 gives 3; NaN and an empty var give the fallback.
TEST (LegacyState, NumbersBecomeClampedIntegersWithoutOverflow)
{
    EXPECT_EQ (clampedLegacyInt (7, 0, 3, 0), 3);
    EXPECT_EQ (clampedLegacyInt (-2, 0, 3, 0), 0);
    EXPECT_EQ (clampedLegacyInt (1.6, 0, 3, 0), 2);
    EXPECT_EQ (clampedLegacyInt (1e30, 0, 3, 0), 3);
    EXPECT_EQ (clampedLegacyInt (std::numeric_limits<double>::quiet_NaN(), 0, 3, 1), 1);
    EXPECT_EQ (clampedLegacyInt (juce::var(), 0, 3, 2), 2);
}
