#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <optional>
#include <vector>

namespace quillstrand::appkit
{

/** Four snapshot registers, each with its own undo and redo history.

    The live sound is always the content of the active register; the others are kept as "Sound"
    trees. The history never touches its owner directly: it captures and applies sounds through
    the two callbacks given at construction and reports through the notification callbacks.
    Message thread only. */
class CompareHistory
{
public:
    enum class Reason : int
    {
        Commit = 0,
        Select = 1,
        Undo = 2,
        Redo = 3,
        Paste = 4,
        Restore = 5,
        Gesture = 6
    };

    struct Step
    {
        juce::ValueTree state;   ///< a "Sound" tree
        juce::String label;      ///< control name, or empty
        Reason reason = Reason::Commit;
    };

    struct Entry
    {
        std::vector<Step> undo, redo;   ///< oldest first, each at most maxUndo long
        juce::ValueTree committed;      ///< last committed "Sound" tree; invalid until captured
        juce::ValueTree latest;         ///< live tree last seen by the idle poll or a gesture
        int quietTicks = 0;
    };

    using CaptureCallback = std::function<juce::ValueTree()>;
    using ApplyCallback = std::function<void (const juce::ValueTree&)>;

    /** Sizes are raised to at least 1. Ends by capturing the live sound once. */
    CompareHistory (CaptureCallback captureCallback, ApplyCallback applyCallback,
                    int numRegisters = 4, int maxUndoSteps = 64, int idleTicks = 12);

    //==============================================================================
    std::function<void (Reason)> onChange;
    std::function<void()> onChanged;
    std::function<void (int savedCount, int registerCount)> onRegisterCount;
    int scope = 1;   ///< 1: one undo history per register (the only layout in use)
    CaptureCallback capture;
    ApplyCallback apply;
    int registerCount = 4;
    int maxUndo = 64;
    int idleCommitTicks = 12;   ///< stable editor ticks before an outside change becomes a step
    std::vector<std::optional<juce::ValueTree>> registers;
    int active = 0;
    std::vector<Entry> entries;
    int gestureDepth = 0;
    int batchDepth = 0;
    juce::String gestureLabel;
    juce::ValueTree batchLive, batchWorkspace;
    bool busy = false;   ///< re-entry guard: calls made while an operation applies a sound are ignored
    juce::int64 changeCount = 0;
    juce::int64 savedCount = 0;

    //==============================================================================
    juce::ValueTree toValueTree() const;
    void loadSnapshots (const juce::ValueTree& workspace);
    void restore (const juce::ValueTree& workspace);
    void reset();

    void commit();
    void captureCurrent();
    void pushUndo (Entry& entry, Step step);

    void beginGesture (const juce::String& label);
    void endGesture();
    void commitPending();
    void pollIdle();
    void beginBatch();
    void endBatch();

    void select (int index);
    void switchRegister (int index);
    bool undo();
    bool redo();
    void pasteIntoRegister (int index, const juce::ValueTree& tree, const juce::String& label);
    void copyRegister (int from, int to);

    //==============================================================================
    bool hasStored (int index) const;
    bool canUndo() const;
    bool canRedo() const;
    juce::String undoLabel() const;
    juce::String redoLabel() const;

    /** The Entry of a register (the shared one when scope is not 1). */
    Entry& entryFor (int index);
    const Entry& entryFor (int index) const;

private:
    Entry& activeEntry() { return entryFor (active); }
    /** Undo (reason Undo) or redo (Redo): restores the newest step of one list and keeps the
        sound it replaces on the other. */
    bool moveStep (Reason reason);
    /** A gesture still open when another operation starts is committed and closed first. */
    void closeOpenGesture();
    void notifyChange (Reason reason);
    void notifyChanged();
    void resetEntries();
};

} // namespace quillstrand::appkit
