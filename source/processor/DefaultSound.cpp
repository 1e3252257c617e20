// The default sound: the designated factory preset, or, when the program carries none,
// a plain sound built here. Either way it arrives through the compare history's restore,
// like every other preset load.

#include "convolution/FactoryIrs.h"
#include "processor/TarnwellAudioProcessor.h"
#include "state/Presets.h"

Sound TarnwellAudioProcessor::fallbackSound()
{
    Sound sound;
    sound.params = parameters.copyState();
    writeDefaultStateProperties (sound.params);

    for (const auto& spec : tarnwell::kParamSpecs)
    {
        const float value = juce::String (spec.id) == "hpfOnA" ? 1.0f : spec.defaultValue;
        auto child = sound.params.getChildWithProperty ("id", juce::String (spec.id));
        if (child.isValid())
            child.setProperty ("value", value, nullptr);
    }

    sound.slotA = slotRefs[0]; // kept when neither default IR is in the catalogue
    for (const auto* file : { kDefaultIrFile, kSecondDefaultIrFile })
    {
        if (findFactoryIr (file).data == nullptr)
            continue;

        sound.slotA = SlotRef {};
        sound.slotA.status = SlotRef::Ready;
        sound.slotA.bundled = true;
        sound.slotA.id = file;
        sound.slotA.name = file;
        break;
    }
    return sound;
}

void TarnwellAudioProcessor::loadDefaultPreset()
{
    for (const auto& preset : listFactoryPresets())
        if (preset.name == kDefaultPresetName)
            if (! loadPresetData (preset.data, preset.size, kDefaultSoundName).has_value())
                return;

    // The restore ignores a call made while the history applies a sound; nothing is
    // changed then, as with a preset that is refused.
    if (history.busy)
        return;

    WorkspaceSnapshot snapshot;
    snapshot.live = fallbackSound();

    legacyFingerprint.clear();
    irPool.clear();
    history.restore (makeWorkspaceTree (snapshot));
    legacyFingerprint.clear();
    irListChangeCount.fetch_add (1);

    presetMeta = PresetMeta {};
    presetMeta.name = kDefaultSoundName;
    presetIsFactory = true;
    baselineText = currentSoundText();
    history.savedCount = history.changeCount;
}
