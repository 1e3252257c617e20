// The editor's keys and the files dropped on its window.

#include "editor/FileDrop.h"
#include "editor/TarnwellAudioProcessorEditor.h"
#include "processor/TarnwellAudioProcessor.h"

bool TarnwellAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // A key a text field leaves unused (Ctrl+Z with nothing to undo, say) is still typed
    // into the field, never one of the window's commands.
    if (dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr)
        return false;

    const auto plain = key.getModifiers().withoutMouseButtons().getRawFlags() == 0;

    if (plain && key.getKeyCode() == juce::KeyPress::escapeKey && fullScreen)
    {
        setFullScreen (false);
        return true;
    }
    if (plain && key.getKeyCode() == juce::KeyPress::spaceKey
        && (! processor.guitarLoops.isEmpty() || ! processor.bassLoops.isEmpty()))
    {
        toggleLoop();
        return true;
    }
    return registerActions.handleKey (key, openGestures);
}

void TarnwellAudioProcessorEditor::focusOfChildComponentChanged (FocusChangeType cause)
{
    // The window around the editor may have just taken the focus for itself, where the keys
    // would miss the editor's shortcuts, or given it back to a button.
    focusReturn.contentFocusChanged (cause);
}

bool TarnwellAudioProcessorEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    return tarnwell::drop::isInteresting (files);
}

void TarnwellAudioProcessorEditor::filesDropped (const juce::StringArray& files, int x, int y)
{
    const auto choice = tarnwell::drop::choose (files);
    if (choice.preset != juce::File())
    {
        presetActions.loadPresetFile (choice.preset);
        return;
    }
    if (choice.ir == juce::File())
        return;

    // Slot II takes a drop only while it is shown; anywhere else means slot I.
    const auto slotBArea = getLocalArea (slotB.getParentComponent(), slotB.getBounds());
    auto& target = twoIrsShown && slotBArea.contains (x, y) ? slotB : slotA;
    tarnwell::drop::loadIr (processor, target, choice.ir);
}
