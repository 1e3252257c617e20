/*
 * Exercises CompareHistory, which keeps a sound per register with its own undo and redo lists,
 * against a fixture whose whole sound is one integer. The history reads that integer through a
 * capture callback and writes it back through an apply callback, so a test sets live directly and
 * the history finds the change when commit, pollIdle, the end of a gesture or a similar call
 * looks. The active register's sound is the live one and its slot stays empty; select moves sounds
 * between slots and live. The checks read the history's lists and counters and the notifications
 * the fixture recorded.
 */
#include "state/CompareHistory.h"

#include <gtest/gtest.h>

#include <vector>

using quillstrand::appkit::CompareHistory;
using Reason = CompareHistory::Reason;

namespace
{
    /** A stand-in for the processor: the live sound is one number. */
    struct FakeOwner
    {
        // Has to be declared before history: the CompareHistory constructor already calls the
        // capture callback, which reads this value.
        int live = 0;
        int applies = 0;
        std::vector<Reason> reasons;
        int changed = 0;
        std::vector<std::pair<int, int>> countReports;
        CompareHistory history;

        // Builds a new tree on each call, because copies of a juce::ValueTree share one node and a
        // change through one would show in the other.
        static juce::ValueTree soundOf (int v)
        {
            juce::ValueTree t ("Sound");
            t.setProperty ("v", v, nullptr);
            return t;
        }

        // A tree without the property reads as -1, a value no test uses as a sound, so a missing
        // sound cannot pass for 0.
        static int valueOf (const juce::ValueTree& t) { return (int) t.getProperty ("v", -1); }

        // The callbacks hold this, so a fixture must stay where it was built. Construction
        // captures live while it is 0, which makes 0 the first committed sound.
        FakeOwner()
            : history ([this] { return soundOf (live); },
                       [this] (const juce::ValueTree& t) { live = valueOf (t); ++applies; })
        {
            history.onChange = [this] (Reason r) { reasons.push_back (r); };
            history.onChanged = [this] { ++changed; };
            history.onRegisterCount = [this] (int saved, int count) { countReports.emplace_back (saved, count); };
        }

        /** Changes the live sound and lets it settle into one committed step. */
        void changeAndCommit (int v)
        {
            // The history is not told of this assignment; commit finds it by capturing the live
            // sound again.
            live = v;
            history.commit();
        }

        // Plays the part of a timer: each pollIdle call is one tick.
        void ticks (int n)
        {
            for (int i = 0; i < n; ++i)
                history.pollIdle();
        }
    };
}

TEST (CompareHistory, ConstructionCapturesTheLiveSoundAndRaisesSizes)
{
    int captures = 0;
    // The sizes passed are 0, -5 and 0; each is expected to be raised to 1.
    CompareHistory h ([&] { ++captures; return FakeOwner::soundOf (3); }, [] (const juce::ValueTree&) {}, 0, -5, 0);

    EXPECT_EQ (captures, 1);
    EXPECT_EQ (h.registerCount, 1);
    EXPECT_EQ (h.maxUndo, 1);
    EXPECT_EQ (h.idleCommitTicks, 1);
    EXPECT_EQ (h.scope, 1);
    EXPECT_EQ (FakeOwner::valueOf (h.entries[0].committed), 3);

    CompareHistory standard ([] { return FakeOwner::soundOf (0); }, [] (const juce::ValueTree&) {});
    EXPECT_EQ (standard.registerCount, 4);
    EXPECT_EQ (standard.maxUndo, 64);
    EXPECT_EQ (standard.idleCommitTicks, 12);
    // Both lists have one element per register from the start, so a valid index needs no check for
    // growth.
    EXPECT_EQ (standard.registers.size(), 4u);
    EXPECT_EQ (standard.entries.size(), 4u);
}

// The poll that first sees a new sound is not counted as quiet, so a step takes 1 + 12 = 13 polls
// after the last change. The first 12 polls here therefore leave nothing to undo.
TEST (CompareHistory, IdleChangeBecomesOneStepAfterTwelveQuietTicks)
{
    FakeOwner o;
    o.live = 1;
    o.ticks (1);              // the change is seen
    o.ticks (11);
    EXPECT_FALSE (o.history.canUndo());

    o.live = 2;               // changing again restarts the count
    o.ticks (1);
    o.ticks (11);
    EXPECT_FALSE (o.history.canUndo());
    o.ticks (1);
    ASSERT_TRUE (o.history.canUndo());
    EXPECT_EQ (o.history.entries[0].undo.size(), 1u);
    // A step holds the sound to go back to. That is 0, not 1, because 1 was replaced before it had
    // settled.
    EXPECT_EQ (FakeOwner::valueOf (o.history.entries[0].undo.back().state), 0);
    EXPECT_EQ (o.history.entries[0].undo.back().reason, Reason::Commit);
    // A commit reaches onChanged but not onChange, so no reason is recorded for it.
    EXPECT_EQ (o.changed, 1);
    EXPECT_TRUE (o.reasons.empty());

    o.ticks (30);             // settled: nothing more
    EXPECT_EQ (o.history.entries[0].undo.size(), 1u);
}

TEST (CompareHistory, GestureMakesOneLabelledStepOnlyWhenTheSoundChanged)
{
    FakeOwner o;
    o.history.beginGesture ("Drive");
    o.history.beginGesture ("Nested");   // nested gestures keep the outer label
    o.live = 5;
    // 40 ticks are well past the 13 that would otherwise make a step.
    o.ticks (40);                        // no idle commit while a gesture is open
    o.history.endGesture();
    // Two begins need two ends: the first one only lowers the depth from 2 to 1.
    EXPECT_FALSE (o.history.canUndo());
    o.history.endGesture();

    ASSERT_TRUE (o.history.canUndo());
    EXPECT_EQ (o.history.undoLabel(), "Drive");
    EXPECT_EQ (o.history.entries[0].undo.back().reason, Reason::Gesture);
    // The label is emptied with the gesture, so it cannot stick to a later step.
    EXPECT_TRUE (o.history.gestureLabel.isEmpty());

    // The sound is still 5 at the end of this gesture, so the list keeps its single step.
    o.history.beginGesture ("Drive");
    o.history.endGesture();
    EXPECT_EQ (o.history.entries[0].undo.size(), 1u);
}

TEST (CompareHistory, UndoListKeepsTheNewestSteps)
{
    FakeOwner o;

    // The 65 commits push the sounds 0 to 64, one more than the limit of 64, so the oldest goes
    // and 1 to 64 remain.
    for (int v = 1; v <= 65; ++v)
        o.changeAndCommit (v);

    const auto& undo = o.history.entries[0].undo;
    ASSERT_EQ (undo.size(), 64u);
    EXPECT_EQ (FakeOwner::valueOf (undo.front().state), 1);   // the step back to 0 was dropped
    EXPECT_EQ (FakeOwner::valueOf (undo.back().state), 64);
}

TEST (CompareHistory, UndoRedoAndNewChangesClearingRedo)
{
    FakeOwner o;
    o.changeAndCommit (1);
    o.changeAndCommit (2);
    o.changeAndCommit (3);

    // Before this the undo list holds 0, 1 and 2 and the live sound is 3. Two undos leave 1 live,
    // with 2 and 3 waiting to be redone.
    ASSERT_TRUE (o.history.undo());
    ASSERT_TRUE (o.history.undo());
    EXPECT_EQ (o.live, 1);
    EXPECT_EQ (o.history.entries[0].redo.size(), 2u);

    ASSERT_TRUE (o.history.redo());
    EXPECT_EQ (o.live, 2);
    EXPECT_EQ (o.history.entries[0].undo.size(), 2u);   // as before the undo
    EXPECT_EQ (o.history.entries[0].redo.size(), 1u);   // the other redo step stays
    EXPECT_EQ (o.reasons, (std::vector<Reason> { Reason::Undo, Reason::Undo, Reason::Redo }));

    // A redo step to 3 is still there, but it continues from 2, so a new change to 9 has to drop
    // it.
    o.changeAndCommit (9);
    EXPECT_FALSE (o.history.canRedo());
    EXPECT_FALSE (o.history.redo());

    // Three steps are left, back to 2, 1 and 0. undo returns false once the list is empty, which
    // ends the loop.
    while (o.history.undo()) {}
    EXPECT_EQ (o.live, 0);
    EXPECT_FALSE (o.history.undo());
}

// undo first commits whatever is pending. Here 7 becomes a step of its own and is then taken back
// to 1; without that commit undo would jump to 0 and 7 could not be redone.
TEST (CompareHistory, UndoRightAfterAnUncommittedChangeUndoesThatChange)
{
    FakeOwner o;
    o.changeAndCommit (1);
    o.live = 7;   // not yet committed

    ASSERT_TRUE (o.history.undo());
    EXPECT_EQ (o.live, 1);
    ASSERT_TRUE (o.history.redo());
    EXPECT_EQ (o.live, 7);

    // An open gesture is closed into its own step first.
    o.history.beginGesture ("Mix");
    o.live = 8;
    ASSERT_TRUE (o.history.undo());
    EXPECT_EQ (o.live, 7);
    EXPECT_EQ (o.history.gestureDepth, 0);
    // The label travels with the step from the undo list to the redo list.
    EXPECT_EQ (o.history.redoLabel(), "Mix");
}

TEST (CompareHistory, EachRegisterKeepsItsOwnHistory)
{
    FakeOwner o;
    o.changeAndCommit (1);          // A: 0 -> 1

    // Leaving a register puts the live sound into its slot, so A's slot now holds 1. B's slot
    // stays empty although B has a sound, because that sound is the live one.
    o.history.select (1);           // B was never stored: it starts with A's sound
    EXPECT_EQ (o.live, 1);
    ASSERT_TRUE (o.history.hasStored (0));
    EXPECT_EQ (FakeOwner::valueOf (*o.history.registers[0]), 1);
    EXPECT_FALSE (o.history.hasStored (1));
    EXPECT_FALSE (o.history.canUndo());

    // B's first step goes back to 1, the sound it started with, and the undo stops there: A's step
    // to 0 is not reachable from B.
    o.changeAndCommit (20);         // B: 1 -> 20
    ASSERT_TRUE (o.history.undo());
    EXPECT_EQ (o.live, 1);
    EXPECT_FALSE (o.history.canUndo());

    o.history.select (0);
    EXPECT_EQ (o.live, 1);
    EXPECT_FALSE (o.history.hasStored (0));          // the active register's slot stays empty
    EXPECT_EQ (o.history.entries[0].undo.size(), 1u);
    EXPECT_TRUE (o.history.canUndo());
}

TEST (CompareHistory, SelectNotifiesOnceAndIgnoresInvalidIndices)
{
    FakeOwner o;
    // Taken before the calls, so the test depends on the difference and not on what construction
    // counted.
    const auto count = o.history.changeCount;

    o.history.select (0);    // already active
    // The four registers have the indices 0 to 3, so 4 is the first one past the end.
    o.history.select (4);
    o.history.select (-1);
    EXPECT_TRUE (o.reasons.empty());
    EXPECT_EQ (o.history.changeCount, count);

    o.history.select (2);
    EXPECT_EQ (o.reasons, std::vector<Reason> { Reason::Select });
    EXPECT_EQ (o.changed, 1);
    EXPECT_EQ (o.history.changeCount, count + 1);
    EXPECT_EQ (o.history.active, 2);
}

TEST (CompareHistory, PasteRules)
{
    FakeOwner o;

    // Into an empty register that is not active: stored, no step.
    o.history.pasteIntoRegister (2, FakeOwner::soundOf (42), "x");
    ASSERT_TRUE (o.history.hasStored (2));
    EXPECT_TRUE (o.history.entries[2].undo.empty());
    EXPECT_EQ (o.reasons, std::vector<Reason> { Reason::Paste });

    // The same sound again: nothing.
    const auto count = o.history.changeCount;
    // soundOf builds a new tree here, so the two are found equal by their content and not by being
    // the same node.
    o.history.pasteIntoRegister (2, FakeOwner::soundOf (42), "x");
    EXPECT_EQ (o.history.changeCount, count);

    // A different sound into a stored register: a step on that register.
    o.history.pasteIntoRegister (2, FakeOwner::soundOf (43), "x");
    // The step belongs to register 2, even though register 0 is the active one.
    ASSERT_EQ (o.history.entries[2].undo.size(), 1u);
    EXPECT_EQ (FakeOwner::valueOf (o.history.entries[2].undo.back().state), 42);

    // The stored tree is a copy of the caller's.
    auto mine = FakeOwner::soundOf (50);
    o.history.pasteIntoRegister (3, mine, {});
    // Without a copy the register would share the caller's node and read 51 below.
    mine.setProperty ("v", 51, nullptr);
    EXPECT_EQ (FakeOwner::valueOf (*o.history.registers[3]), 50);

    // Into the active register: applied live with a labelled Paste step.
    o.history.pasteIntoRegister (0, FakeOwner::soundOf (7), "Clip");
    EXPECT_EQ (o.live, 7);
    ASSERT_TRUE (o.history.canUndo());
    EXPECT_EQ (o.history.undoLabel(), "Clip");
    EXPECT_EQ (o.history.entries[0].undo.back().reason, Reason::Paste);
    ASSERT_TRUE (o.history.undo());
    EXPECT_EQ (o.live, 0);

    // Invalid index or tree: ignored.
    const auto before = o.history.changeCount;
    o.history.pasteIntoRegister (4, FakeOwner::soundOf (1), {});
    o.history.pasteIntoRegister (1, juce::ValueTree(), {});
    EXPECT_EQ (o.history.changeCount, before);
}

TEST (CompareHistory, CopyRegister)
{
    FakeOwner o;
    // Not committed: a copy from the active register has to take the live sound, not the last
    // committed one.
    o.live = 5;

    o.history.copyRegister (1, 2);     // from an empty register: nothing
    EXPECT_FALSE (o.history.hasStored (2));

    o.history.copyRegister (0, 2);     // from the active register: the live sound
    ASSERT_TRUE (o.history.hasStored (2));
    EXPECT_EQ (FakeOwner::valueOf (*o.history.registers[2]), 5);

    o.history.copyRegister (2, 2);     // onto itself: nothing
    o.history.copyRegister (2, 0);     // stored into the active register: applied
    EXPECT_EQ (o.live, 5);
}

TEST (CompareHistory, BatchesLeaveNoStepClearRedoAndNotifyOnlyOnChange)
{
    FakeOwner o;
    o.changeAndCommit (1);
    o.changeAndCommit (2);
    ASSERT_TRUE (o.history.undo());
    ASSERT_TRUE (o.history.canRedo());

    // An empty batch has to be invisible: no notification, and the redo step survives.
    const int changedBefore = o.changed;
    o.history.beginBatch();
    o.history.endBatch();
    EXPECT_EQ (o.changed, changedBefore);
    EXPECT_TRUE (o.history.canRedo());

    const auto undoSteps = o.history.entries[0].undo.size();
    o.history.beginBatch();
    o.history.beginBatch();
    o.live = 30;
    // Neither this commit nor the 20 ticks may make a step, and the first endBatch only lowers the
    // depth from 2 to 1.
    o.history.commit();                      // ignored inside a batch
    o.ticks (20);
    o.history.endBatch();
    EXPECT_EQ (o.history.batchDepth, 1);
    o.history.endBatch();

    EXPECT_EQ (o.history.entries[0].undo.size(), undoSteps);
    // The redo step led on from 1, which the batch has replaced with 30.
    EXPECT_FALSE (o.history.canRedo());
    EXPECT_EQ (o.changed, changedBefore + 1);
    // The batch's result becomes the new committed sound, so later polls do not take it for an
    // unsaved change.
    EXPECT_EQ (FakeOwner::valueOf (o.history.entries[0].committed), 30);

    // The depth must not fall below zero, or the next beginBatch would not open a batch.
    o.history.endBatch();                    // unbalanced end: nothing
    EXPECT_EQ (o.history.batchDepth, 0);
}

TEST (CompareHistory, WorkspaceTreeLeavesTheActiveRegisterOut)
{
    FakeOwner o;
    o.live = 1;
    o.history.select (1);
    // Left uncommitted: the saved tree has to carry the live sound as it is now.
    o.live = 2;

    const auto ws = o.history.toValueTree();
    EXPECT_TRUE (ws.hasType ("Workspace"));
    EXPECT_EQ ((int) ws["schema"], 1);
    EXPECT_EQ ((int) ws["count"], 4);
    EXPECT_EQ ((int) ws["active"], 1);
    EXPECT_EQ (FakeOwner::valueOf (ws.getChildWithName ("Live").getChild (0)), 2);

    const auto snaps = ws.getChildWithName ("Snaps");
    ASSERT_EQ (snaps.getNumChildren(), 4);
    EXPECT_EQ (FakeOwner::valueOf (snaps.getChild (0).getChild (0)), 1);

    // Register 1 is active and 2 and 3 were never stored, so their entries carry an index but no
    // sound.
    for (int i = 1; i < 4; ++i)
    {
        EXPECT_EQ ((int) snaps.getChild (i)["i"], i);
        EXPECT_EQ (snaps.getChild (i).getNumChildren(), 0);
    }
}

TEST (CompareHistory, RestoreReadsTheWorkspaceAndEmptiesHistories)
{
    FakeOwner o;
    o.changeAndCommit (1);
    // Register 3 is filled so that the restore has something to empty: the workspace below has no
    // entry for it.
    o.history.pasteIntoRegister (3, FakeOwner::soundOf (99), {});

    // Built by hand without "schema" and "count", which restore accepts as missing.
    juce::ValueTree ws ("Workspace");
    ws.setProperty ("active", 2, nullptr);
    juce::ValueTree live ("Live");
    live.appendChild (FakeOwner::soundOf (8), nullptr);
    ws.appendChild (live, nullptr);
    juce::ValueTree snaps ("Snaps");

    for (int i : { 0, 2, 7 })   // 2 is the active one, 7 is out of range
    {
        juce::ValueTree snap ("Snap");
        snap.setProperty ("i", i, nullptr);
        snap.appendChild (FakeOwner::soundOf (100 + i), nullptr);
        snaps.appendChild (snap, nullptr);
    }

    juce::ValueTree noIndex ("Snap");   // without "i": ignored
    noIndex.appendChild (FakeOwner::soundOf (500), nullptr);
    snaps.appendChild (noIndex, nullptr);
    ws.appendChild (snaps, nullptr);

    o.reasons.clear();
    o.history.restore (ws);

    // The sound comes from "Live" (8), not from the entry of register 2 (102).
    EXPECT_EQ (o.live, 8);
    EXPECT_EQ (o.history.active, 2);
    ASSERT_TRUE (o.history.hasStored (0));
    EXPECT_EQ (FakeOwner::valueOf (*o.history.registers[0]), 100);
    EXPECT_FALSE (o.history.hasStored (1));
    EXPECT_FALSE (o.history.hasStored (2));
    EXPECT_FALSE (o.history.hasStored (3));

    for (const auto& e : o.history.entries)
    {
        EXPECT_TRUE (e.undo.empty());
        EXPECT_TRUE (e.redo.empty());
    }

    EXPECT_EQ (o.reasons, std::vector<Reason> { Reason::Restore });
    // A restored workspace counts as saved, so the two counters must be equal afterwards.
    EXPECT_EQ (o.history.savedCount, o.history.changeCount);
    // Without "count", the four "Snap" children give the saved register count: no report.
    EXPECT_TRUE (o.countReports.empty());

    // The history has four registers, so a saved count of 3 is reported as the pair saved 3, own
    // 4.
    ws.setProperty ("count", 3, nullptr);
    o.history.restore (ws);
    ASSERT_EQ (o.countReports.size(), 1u);
    EXPECT_EQ (o.countReports[0], std::make_pair (3, 4));
}

TEST (CompareHistory, RestoreIgnoresTreesWithoutALiveSoundAndBusyCalls)
{
    FakeOwner o;
    o.changeAndCommit (1);

    juce::ValueTree ws ("Workspace");
    // The "Live" child is there but holds no sound; the second call passes a tree of the wrong
    // type. Both must leave the history as it was.
    ws.appendChild (juce::ValueTree ("Live"), nullptr);
    o.history.restore (ws);
    o.history.restore (juce::ValueTree ("Sound"));
    EXPECT_TRUE (o.history.canUndo());
    EXPECT_TRUE (o.reasons.empty());

    // Calls coming back from the apply callback are ignored.
    int nestedUndoResult = -1;
    // Runs in the middle of undo. The result starts at -1, so 0 below proves that the callback ran
    // and that its inner undo was refused.
    o.history.apply = [&] (const juce::ValueTree& t)
    {
        o.live = FakeOwner::valueOf (t);
        nestedUndoResult = o.history.undo() ? 1 : 0;
        o.history.select (3);
        o.history.pollIdle();
    };

    ASSERT_TRUE (o.history.undo());
    EXPECT_EQ (nestedUndoResult, 0);
    EXPECT_EQ (o.history.active, 0);
    // The flag has to be cleared again, or the history would ignore later calls.
    EXPECT_FALSE (o.history.busy);
}

// Resets from an awkward state: register 2 active, register 0 stored with a step, and a gesture
// open.
TEST (CompareHistory, ResetReturnsToTheConstructedState)
{
    FakeOwner o;
    o.changeAndCommit (1);
    o.history.select (2);
    o.history.beginGesture ("g");
    o.history.reset();

    EXPECT_EQ (o.history.active, 0);
    EXPECT_EQ (o.history.gestureDepth, 0);

    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE (o.history.hasStored (i));

    EXPECT_FALSE (o.history.canUndo());
    // The starting sound is the one live at the reset, so the next poll finds nothing to commit.
    EXPECT_EQ (FakeOwner::valueOf (o.history.entries[0].committed), o.live);
}
