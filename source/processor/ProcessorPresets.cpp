// Presets in memory and on disk: loading one, stamping its times, writing the live sound
// as a preset document.

#include "processor/TarnwellAudioProcessor.h"
#include "state/LegacyState.h"
#include "state/Presets.h"

std::optional<LoadError> TarnwellAudioProcessor::loadPresetData (const char* data, int size, const juce::String& name)
{
    const size_t byteCount = data != nullptr && size > 0 ? (size_t) size : 0;

    if (tarnwell::startsAsBinaryXml (data, byteCount))
    {
        if (auto error = importLegacyPreset (data, byteCount))
            return error;
    }
    else if (auto error = loadStateDocument (data, byteCount, false))
    {
        // Nothing of the preset was applied: its name must not appear over the old sound.
        return error;
    }

    if (name.isNotEmpty())
        presetMeta.name = name;
    presetIsFactory = true;

    settleBaseline();
    return std::nullopt;
}

void TarnwellAudioProcessor::settleBaseline()
{
    const bool wasBusy = history.busy;
    if (! wasBusy)
    {
        history.busy = true;
        if (history.gestureDepth <= 0)
            history.commit();
        history.busy = false;
    }

    baselineText = currentSoundText();
    if (! wasBusy)
        history.savedCount = history.changeCount;
}

void TarnwellAudioProcessor::stampPresetTimes()
{
    if (presetMeta.createdAt.isEmpty())
        presetMeta.createdAt = juce::Time::getCurrentTime().toISO8601 (true);
    presetMeta.modifiedAt = juce::Time::getCurrentTime().toISO8601 (true);
}

void TarnwellAudioProcessor::writePresetData (juce::MemoryBlock& out)
{
    const auto text = StateDocument::writeToml (buildStateDocument (true), false);
    out.replaceAll (text.data(), text.size());
}

FileWriteResult savePresetToFile (TarnwellAudioProcessor& processor, juce::File& file, ExistingFile existing)
{
    if (file == juce::File())
        return { FileWriteResult::failed, "no file was chosen" };

    file = presetFileForChoice (file);

    const auto oldMeta = processor.presetMeta;
    processor.stampPresetTimes();
    juce::MemoryBlock data;
    processor.writePresetData (data);

    // An empty block would leave an empty file that reads as nothing.
    auto result = data.isEmpty() ? FileWriteResult { FileWriteResult::failed, "the preset could not be written as a document" }
                                 : writeFileSafely (file, data.getData(), data.getSize(), { existing });
    if (! result.ok())
        processor.presetMeta = oldMeta;   // nothing was saved, so nothing was modified
    return result;
}
