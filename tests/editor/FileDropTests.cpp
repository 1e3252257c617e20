/*
 * Checks how files dragged onto the editor are judged, chosen and loaded. The fixture fills a
 * scratch folder with names that differ in extension and in being a file or a folder, so paths are
 * tested against a real disk. The judging and choosing tests need no processor; the last one
 * writes a real WAV and follows it through a slot into the processor's state.
 */
#include <gtest/gtest.h>

#include "editor/FileDrop.h"
#include "editor/SlotComponent.h"
#include "processor/TarnwellAudioProcessor.h"
#include "support/TestWav.h"

namespace
{
struct DropFixture : ::testing::Test
{
    juce::TemporaryFile scratch { "drop" };
    juce::File root = scratch.getFile();

    void SetUp() override
    {
        root.createDirectory();
        // A trailing slash marks a folder to create. The rest hold a single "x", so the IRs
        // accepted below pass without containing audio.
        for (const auto* name : { "Cab.WAV", "Room.flac", "notes.txt", "folder.wav/" })
        {
            const juce::String n (name);
            if (n.endsWith ("/"))
                root.getChildFile (n.dropLastCharacters (1)).createDirectory();
            else
                root.getChildFile (n).replaceWithText ("x");
        }
    }

    // The folder has contents, which the temporary file's own cleanup would not remove.
    void TearDown() override { root.deleteRecursively(); }

    juce::String path (const char* name) const { return root.getChildFile (name).getFullPathName(); }
};
} // namespace

TEST_F (DropFixture, WhatADragOffers)
{
    struct Case { juce::StringArray paths; bool interesting; };
    const Case cases[] = {
        { { path ("Cab.WAV") }, true },                 // extension case ignored
        { { path ("Lead.HALVORNE") }, true },           // presets are tested on the name only
        { { path ("Old.tarnwell") }, true },
        { { path ("notes.txt") }, false },
        { { path ("folder.wav") }, false },             // a folder is not an IR
        { { path ("gone.wav") }, false },               // an IR must exist
        { { "relative.wav" }, false },
        { {}, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (tarnwell::drop::isInteresting (c.paths), c.interesting) << c.paths.joinIntoString (",");
}

TEST_F (DropFixture, APresetWinsOverIrs)
{
    // The preset stands second in the list and still wins, and the IR result stays empty.
    const auto both = tarnwell::drop::choose ({ path ("Cab.WAV"), path ("Lead.halvorne"), path ("Room.flac") });
    EXPECT_EQ (both.preset, root.getChildFile ("Lead.halvorne"));
    EXPECT_EQ (both.ir, juce::File());

    // The first usable IR in drag order is taken: notes.txt has the wrong type and gone.wav does
    // not exist, so Room.flac comes before Cab.WAV.
    const auto irs = tarnwell::drop::choose ({ path ("notes.txt"), path ("gone.wav"), path ("Room.flac"), path ("Cab.WAV") });
    EXPECT_EQ (irs.preset, juce::File());
    EXPECT_EQ (irs.ir, root.getChildFile ("Room.flac"));

    const auto none = tarnwell::drop::choose ({ path ("notes.txt") });
    EXPECT_EQ (none.ir, juce::File());
}

TEST_F (DropFixture, ADroppedIrJoinsTheRecentListAndLoads)
{
    const auto ir = root.getChildFile ("Dropped.wav");
    // The slot has to reach Ready, so this file needs real audio: a unit impulse, 480 samples or
    // 10 ms at 48 kHz.
    const auto bytes = wavBytes (testBuffer (1, 480, [] (int, int i) { return i == 0 ? 1.0f : 0.0f; }), 48000.0, 24);
    ASSERT_TRUE (ir.replaceWithData (bytes.getData(), bytes.getSize()));

    TarnwellAudioProcessor processor;
    SlotComponent slotA (processor, 0);
    slotA.onIrListChanged = [&slotA] { slotA.rebuildIRList(); };

    tarnwell::drop::loadIr (processor, slotA, ir);
    EXPECT_EQ (processor.recentUserIrs[0], ir.getFullPathName());
    EXPECT_EQ (processor.slotRefs[0].path, ir.getFullPathName());
    // Read straight after the call with no messages pumped, so the load has to be finished when
    // loadIr returns.
    EXPECT_EQ (processor.slotRefs[0].status, SlotRef::Ready);
}
