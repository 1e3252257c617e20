#pragma once

#include <juce_core/juce_core.h>

class SlotComponent;
class TarnwellAudioProcessor;

/** What the editor takes from files dragged onto its window: a preset file wins,
    else the first existing IR audio file. Names are tested for the preset
    extensions only; an IR must exist as a file when the test runs, so a file
    that vanished between the drag and the drop is skipped. */
namespace tarnwell::drop
{
struct Choice
{
    juce::File preset;   ///< the first path with a preset extension, or none
    juce::File ir;       ///< without a preset: the first existing IR file, or none
};

/** True when a path has a preset extension or is an existing IR file. */
bool isInteresting (const juce::StringArray& paths);

Choice choose (const juce::StringArray& paths);

/** Puts a dropped IR into a slot: the file goes to the front of the recent list,
    the panel's list-changed callback rebuilds the lists, and the file's entry is
    selected, which loads it. Without such an entry the slot stays as it was. */
void loadIr (TarnwellAudioProcessor& processor, SlotComponent& target, const juce::File& file);
} // namespace tarnwell::drop
