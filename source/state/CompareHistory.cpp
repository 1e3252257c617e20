/*
 * Keeps sound registers with undo and redo lists, and turns edits of the live sound into steps.
 * Commits, gestures and the idle poll compare a fresh capture() with the active entry's committed
 * tree and, if it differs, push the old tree as a step. The active register's content is the live
 * sound itself, so its slot in registers stays empty until another register is selected. Gestures,
 * batches, undo, select and restore hold the busy flag while they run, so calls their callbacks
 * make back into them return at once; shared helpers such as commit() do not check it.
 */
#include "state/CompareHistory.h"

#include <algorithm>

namespace quillstrand::appkit
{

namespace
{
    /** Holds the re-entry guard for the duration of one operation. */
    struct BusyScope
    {
        // The destructor clears the flag on early returns too. It sets false rather than the
        // earlier value, so create one only after checking that the flag is not held.
        explicit BusyScope (bool& flagToHold) : flag (flagToHold) { flag = true; }
        ~BusyScope() { flag = false; }
        bool& flag;
    };

    bool equivalent (const juce::ValueTree& a, const juce::ValueTree& b)
    {
        return a.isEquivalentTo (b);
    }
}

CompareHistory::CompareHistory (CaptureCallback captureCallback, ApplyCallback applyCallback,
                                int numRegisters, int maxUndoSteps, int idleTicks)
    : capture (std::move (captureCallback)),
      apply (std::move (applyCallback)),
      registerCount (std::max (1, numRegisters)),
      maxUndo (std::max (1, maxUndoSteps)),
      idleCommitTicks (std::max (1, idleTicks))
{
    // Both vectors need their size before captureCurrent() writes into the active entry. The
    // capture callback must already work at this point.
    registers.resize ((size_t) registerCount);
    entries.resize (scope == 1 ? (size_t) registerCount : 1u);
    active = 0;
    captureCurrent();
}

//==============================================================================
CompareHistory::Entry& CompareHistory::entryFor (int index)
{
    return entries[scope == 1 ? (size_t) juce::jlimit (0, registerCount - 1, index) : 0u];
}

const CompareHistory::Entry& CompareHistory::entryFor (int index) const
{
    return entries[scope == 1 ? (size_t) juce::jlimit (0, registerCount - 1, index) : 0u];
}

void CompareHistory::notifyChange (Reason reason)
{
    if (onChange)
        onChange (reason);
}

void CompareHistory::notifyChanged()
{
    if (onChanged)
        onChanged();
}

void CompareHistory::resetEntries()
{
    // The entries stay, but their committed trees become invalid. captureCurrent() must follow for
    // the active one; the others get theirs when they are selected.
    for (auto& e : entries)
        e = Entry {};
}

//==============================================================================
void CompareHistory::captureCurrent()
{
    // Makes the live sound the new baseline without a step. An unrecorded difference is lost from
    // the history here, so commit first where it matters.
    auto& entry = activeEntry();
    entry.committed = capture();
    entry.latest = entry.committed;
    entry.quietTicks = 0;
}

void CompareHistory::pushUndo (Entry& entry, Step step)
{
    entry.undo.push_back (std::move (step));

    // Drops the oldest steps: at a limit of 64, the 65th push erases one from the front.
    if (entry.undo.size() > (size_t) maxUndo)
        entry.undo.erase (entry.undo.begin(), entry.undo.end() - maxUndo);

    entry.redo.clear();
}

void CompareHistory::commit()
{
    auto& entry = activeEntry();

    if (batchDepth > 0 || ! entry.committed.isValid())
        return;

    auto now = capture();

    if (equivalent (now, entry.committed))
        return;

    pushUndo (entry, { entry.committed, {}, Reason::Commit });
    entry.committed = now;
    entry.latest = now;
    entry.quietTicks = 0;
    ++changeCount;
    notifyChanged();
}

void CompareHistory::beginGesture (const juce::String& label)
{
    if (busy)
        return;

    BusyScope guard (busy);

    // Gestures nest and the outermost pair counts, so overlapping ones give one step with the
    // first label. An outside change still pending is committed first, to stay out of that step;
    // captureCurrent() then sets the baseline even in a batch, where commit() does nothing.
    if (gestureDepth++ == 0)
    {
        commit();
        captureCurrent();
        gestureLabel = label;
    }
}

void CompareHistory::endGesture()
{
    if (busy)
        return;

    BusyScope guard (busy);

    // The depth may already be 0, because undo, select and others close an open gesture
    // themselves; the late endGesture() is then ignored.
    if (gestureDepth > 0 && --gestureDepth == 0)
        commitPending();
}

void CompareHistory::commitPending()
{
    auto& entry = activeEntry();

    if (batchDepth > 0 || ! entry.committed.isValid())
    {
        gestureLabel = {};
        return;
    }

    auto now = capture();

    if (! equivalent (now, entry.committed))
    {
        pushUndo (entry, { entry.committed, gestureLabel, Reason::Gesture });
        entry.committed = now;
        entry.latest = now;
        entry.quietTicks = 0;
        ++changeCount;
        notifyChanged();
    }

    gestureLabel = {};
}

void CompareHistory::pollIdle()
{
    if (busy)
        return;

    BusyScope guard (busy);
    auto& entry = activeEntry();
    auto now = capture();

    if (! entry.committed.isValid())
    {
        entry.committed = now;
        entry.latest = now;
        entry.quietTicks = 0;
    }
    else if (batchDepth > 0)
    {
        // Changes inside a batch become the committed state without a step.
        if (gestureDepth <= 0)
        {
            entry.committed = now;
            entry.latest = now;
            entry.quietTicks = 0;
        }
    }
    else if (gestureDepth > 0)
    {
        entry.latest = now;
    }
    else if (! equivalent (now, entry.latest))
    {
        // A sound still moving restarts the count. With idleCommitTicks at 12, the poll that first
        // sees a value sets 0 and the twelfth equal poll after it commits, so a long outside
        // change becomes one step.
        entry.latest = now;
        entry.quietTicks = 0;
    }
    else if (equivalent (now, entry.committed))
    {
    }
    else if (++entry.quietTicks >= idleCommitTicks)
    {
        pushUndo (entry, { entry.committed, {}, Reason::Commit });
        entry.committed = now;
        entry.quietTicks = 0;
        ++changeCount;
        notifyChanged();
    }
}

void CompareHistory::beginBatch()
{
    if (busy)
        return;

    BusyScope guard (busy);

    if (batchDepth == 0)
    {
        if (gestureDepth <= 0)
            commit();

        batchLive = capture();
        batchWorkspace = toValueTree();
    }

    ++batchDepth;
}

void CompareHistory::endBatch()
{
    if (busy || batchDepth <= 0)
        return;

    BusyScope guard (busy);

    if (--batchDepth > 0)
        return;

    const bool liveChanged = batchLive.isValid() && ! equivalent (capture(), batchLive);
    const bool workspaceChanged = batchWorkspace.isValid() && ! equivalent (toValueTree(), batchWorkspace);

    // Batch edits add no step, so pushUndo() has not cleared this list; its states no longer
    // follow from the live sound.
    if (liveChanged)
        activeEntry().redo.clear();

    if (workspaceChanged)
    {
        ++changeCount;
        notifyChanged();
    }

    // The batch's result becomes the baseline, so later polls do not record it as a step. An open
    // gesture keeps the baseline from its start.
    if (gestureDepth <= 0)
        captureCurrent();
}

//==============================================================================
void CompareHistory::switchRegister (int index)
{
    // Store the live sound before apply() replaces it. The index must be in range, as select()
    // ensures.
    registers[(size_t) active] = capture();
    active = index;

    auto& slot = registers[(size_t) index];

    // A register that holds nothing yet takes over the live sound of the one just left.
    if (slot.has_value())
    {
        apply (*slot);
        slot.reset();
    }
}

void CompareHistory::select (int index)
{
    if (busy || index < 0 || index >= registerCount || index == active)
        return;

    BusyScope guard (busy);

    closeOpenGesture();

    // Must run before the switch, while activeEntry() is still the register being left.
    commit();
    switchRegister (index);
    captureCurrent();
    ++changeCount;
    notifyChange (Reason::Select);
    notifyChanged();
}

bool CompareHistory::undo()
{
    return moveStep (Reason::Undo);
}

bool CompareHistory::redo()
{
    return moveStep (Reason::Redo);
}

bool CompareHistory::moveStep (Reason reason)
{
    if (busy)
        return false;

    BusyScope guard (busy);

    closeOpenGesture();

    // Record an uncommitted change first: it is the one an undo takes back, and it ends the
    // redo list.
    commit();

    auto& entry = activeEntry();
    auto& from = reason == Reason::Undo ? entry.undo : entry.redo;
    auto& to = reason == Reason::Undo ? entry.redo : entry.undo;

    if (from.empty())
        return false;

    // Going from B back to A takes A off the undo list and puts B on the redo list under A's
    // label, so undo and redo name the same edit. B is captured before apply() overwrites it.
    auto step = std::move (from.back());
    from.pop_back();
    to.push_back ({ capture(), step.label, step.reason });

    if (to.size() > (size_t) maxUndo)
        to.erase (to.begin(), to.end() - maxUndo);

    apply (step.state);
    // Without this new baseline, later polls would take the move for an outside change, push it as
    // a step and clear redo.
    captureCurrent();
    ++changeCount;
    notifyChange (reason);
    notifyChanged();
    return true;
}

void CompareHistory::closeOpenGesture()
{
    if (gestureDepth > 0)
    {
        gestureDepth = 0;
        commitPending();
    }
}

void CompareHistory::pasteIntoRegister (int index, const juce::ValueTree& tree, const juce::String& label)
{
    if (index < 0 || index >= registerCount || ! tree.isValid())
        return;

    if (index == active)
    {
        commit();
        auto before = capture();
        apply (tree);
        auto after = capture();

        if (equivalent (after, before))
            return;

        auto& entry = activeEntry();
        entry.committed = after;
        entry.latest = after;
        entry.quietTicks = 0;

        if (batchDepth <= 0)
        {
            pushUndo (entry, { before, label, Reason::Paste });
            ++changeCount;
            notifyChange (Reason::Paste);
            notifyChanged();
        }

        return;
    }

    commit();
    auto& slot = registers[(size_t) index];

    if (slot.has_value() && equivalent (*slot, tree))
        return;

    if (batchDepth <= 0)
    {
        if (slot.has_value())
            pushUndo (entryFor (index), { *slot, label, Reason::Paste });

        // ValueTree copies share their data; a deep copy keeps later edits of the caller's tree
        // out of the register.
        slot = tree.createCopy();
        ++changeCount;
        notifyChange (Reason::Paste);
        notifyChanged();
    }
    else
    {
        entryFor (index).redo.clear();
        slot = tree.createCopy();
    }
}

void CompareHistory::copyRegister (int from, int to)
{
    if (busy || from < 0 || from >= registerCount || from == to)
        return;

    BusyScope guard (busy);

    closeOpenGesture();

    juce::ValueTree source;

    if (from == active)
        source = capture();
    else if (registers[(size_t) from].has_value())
        source = *registers[(size_t) from];

    pasteIntoRegister (to, source, {});
}

//==============================================================================
juce::ValueTree CompareHistory::toValueTree() const
{
    juce::ValueTree workspace ("Workspace");
    workspace.setProperty ("schema", 1, nullptr);
    workspace.setProperty ("count", registerCount, nullptr);
    workspace.setProperty ("active", juce::jlimit (0, registerCount - 1, active), nullptr);

    juce::ValueTree live ("Live");
    live.appendChild (capture(), nullptr);
    workspace.appendChild (live, nullptr);

    juce::ValueTree snaps ("Snaps");

    for (int i = 0; i < registerCount; ++i)
    {
        juce::ValueTree snap ("Snap");
        snap.setProperty ("i", i, nullptr);

        // The active register gets an empty Snap, as its sound is under Live.
        if (i != active && registers[(size_t) i].has_value())
            snap.appendChild (registers[(size_t) i]->createCopy(), nullptr);

        snaps.appendChild (snap, nullptr);
    }

    workspace.appendChild (snaps, nullptr);
    return workspace;
}

void CompareHistory::loadSnapshots (const juce::ValueTree& workspace)
{
    if (! workspace.hasType ("Workspace"))
        return;

    active = (int) workspace.getProperty ("active", 0);

    if (active < 0 || active >= registerCount)
        active = 0;

    for (auto& r : registers)
        r.reset();

    for (const auto& snap : workspace.getChildWithName ("Snaps"))
    {
        if (! snap.hasType ("Snap"))
            continue;

        const int i = (int) snap.getProperty ("i", -1);

        // Snaps beyond the register count are dropped. If active fell back to 0, a stored Snap 0
        // is passed over as well and Live takes its place.
        if (i >= 0 && i < registerCount && i != active && snap.getNumChildren() > 0)
            registers[(size_t) i] = snap.getChild (0).createCopy();
    }

    registers[(size_t) active].reset();

    const auto live = workspace.getChildWithName ("Live");

    if (live.getNumChildren() > 0)
        apply (live.getChild (0).createCopy());
}

void CompareHistory::restore (const juce::ValueTree& workspace)
{
    // Checked before anything is cleared, so a workspace without a live sound leaves the present
    // state as it is.
    if (busy || ! workspace.hasType ("Workspace")
        || workspace.getChildWithName ("Live").getNumChildren() == 0)
        return;

    BusyScope guard (busy);

    gestureDepth = 0;
    batchDepth = 0;
    gestureLabel = {};

    int saved = registerCount;

    if (workspace.hasProperty ("count"))
        saved = (int) workspace.getProperty ("count");
    else if (auto snaps = workspace.getChildWithName ("Snaps"); snaps.isValid())
        saved = snaps.getNumChildren();

    loadSnapshots (workspace);
    resetEntries();
    captureCurrent();

    notifyChange (Reason::Restore);
    notifyChanged();

    if (saved != registerCount && onRegisterCount)
        onRegisterCount (saved, registerCount);

    // The restore itself does not raise changeCount, and the two counters are equal after it;
    // reset() raises changeCount instead.
    savedCount = changeCount;
}

void CompareHistory::reset()
{
    if (busy)
        return;

    BusyScope guard (busy);

    gestureDepth = 0;
    batchDepth = 0;
    gestureLabel = {};
    // No sound is applied: the live one stays and becomes the content of register 0.
    active = 0;

    for (auto& r : registers)
        r.reset();

    resetEntries();
    captureCurrent();
    ++changeCount;
    notifyChanged();
}

//==============================================================================
bool CompareHistory::hasStored (int index) const
{
    // False for the active register, whose slot is empty while its sound is live.
    return index >= 0 && index < registerCount && registers[(size_t) index].has_value();
}

bool CompareHistory::canUndo() const { return ! entryFor (active).undo.empty(); }
bool CompareHistory::canRedo() const { return ! entryFor (active).redo.empty(); }

juce::String CompareHistory::undoLabel() const
{
    const auto& e = entryFor (active);
    return e.undo.empty() ? juce::String() : e.undo.back().label;
}

juce::String CompareHistory::redoLabel() const
{
    const auto& e = entryFor (active);
    return e.redo.empty() ? juce::String() : e.redo.back().label;
}

} // namespace quillstrand::appkit
