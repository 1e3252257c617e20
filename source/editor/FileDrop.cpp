/*
 * Sorts dragged paths into presets and IR files and puts a dropped IR into a slot. The drag test
 * and the final choice use the same two checks, but files are looked up anew each time.
 */
#include "editor/FileDrop.h"

#include "editor/SlotComponent.h"
#include "processor/TarnwellAudioProcessor.h"
#include "state/Presets.h"

namespace tarnwell::drop
{
namespace
{
    // A relative path becomes an empty File, which is not an existing file, instead of being
    // resolved against the working directory.
    juce::File fileOf (const juce::String& path)
    {
        return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    }

    bool isIrFile (const juce::File& file)
    {
        return file.existsAsFile() && file.hasFileExtension ("wav;aif;aiff;flac");
    }
} // namespace

bool isInteresting (const juce::StringArray& paths)
{
    for (const auto& path : paths)
    {
        const auto file = fileOf (path);
        if (hasPresetExtension (file) || isIrFile (file))
            return true;
    }
    return false;
}

// Two passes let a preset win wherever it stands: with an IR first and a preset third, the preset
// is returned and ir stays empty.
Choice choose (const juce::StringArray& paths)
{
    Choice choice;
    for (const auto& path : paths)
    {
        if (hasPresetExtension (fileOf (path)))
        {
            choice.preset = fileOf (path);
            return choice;
        }
    }
    for (const auto& path : paths)
    {
        if (isIrFile (fileOf (path)))
        {
            choice.ir = fileOf (path);
            break;
        }
    }
    return choice;
}

void loadIr (TarnwellAudioProcessor& processor, SlotComponent& target, const juce::File& file)
{
    // The order matters: the file joins the recent list, the callback rebuilds the lists, and only
    // then is the slot's list searched.
    processor.addRecentIr (file.getFullPathName());
    if (target.onIrListChanged)
        target.onIrListChanged();

    const auto& list = target.getIRList();
    for (size_t i = 0; i < list.size(); ++i)
    {
        // Factory entries are passed over, so only an entry for the user's own file can match.
        if (! list[i].factory && list[i].file == file)
        {
            target.selectIR ((int) i);
            return;
        }
    }
}
} // namespace tarnwell::drop
