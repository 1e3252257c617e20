// The default sound. No factory presets are embedded yet, so it is always the fallback
// sound built here.

#include "convolution/FactoryIrs.h"
#include "processor/TarnwellAudioProcessor.h"

namespace
{
// Reads the second-choice factory IR into slot I: through the processor's reader, else
// through a fresh decoder straight into the slot, the way an IR from memory is applied.
bool loadSecondDefaultIr (TarnwellAudioProcessor& p, const FactoryIr& ir)
{
    auto openReader = [&ir] (juce::AudioFormatManager& formats)
    {
        auto stream = std::make_unique<juce::MemoryInputStream> (ir.data, (size_t) ir.size, false);
        return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (std::move (stream)));
    };

    bool read = p.readIrIntoSlot (openReader (p.formatManager).get(), 0);
    if (! read)
    {
        juce::AudioFormatManager fresh;
        fresh.registerBasicFormats();
        auto reader = openReader (fresh);
        if (reader == nullptr || reader->lengthInSamples < 1 || reader->lengthInSamples > std::numeric_limits<int>::max())
            return false;

        juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
        if (! reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true))
            return false;
        p.engine.slotA.setImpulseResponse (buffer.getArrayOfReadPointers(), buffer.getNumChannels(),
                                           buffer.getNumSamples(), reader->sampleRate);
        read = true;
    }

    auto& ref = p.slotRefs[0];
    ref = SlotRef {};
    ref.status = SlotRef::Ready;
    ref.bundled = true;
    ref.id = ir.file;
    ref.name = ir.file;
    const auto* trimOn = p.trimOnValues[0];
    p.engine.applySlotIR (0, trimOn != nullptr && trimOn->load() > 0.5f, p.isHeadTrimOn(), ref.trim);
    p.updateIrTailSeconds();
    return read;
}

void loadDefaultIrIntoSlotA (TarnwellAudioProcessor& p)
{
    if (const auto first = findFactoryIr (kDefaultIrFile); first.data != nullptr && first.size > 0)
    {
        p.loadSlotIrFromMemory (first.data, (size_t) first.size, true, first.file);
        return;
    }

    const auto second = findFactoryIr (kSecondDefaultIrFile);
    if (second.data == nullptr || second.size <= 0 || ! loadSecondDefaultIr (p, second))
        return; // neither IR is in the catalogue: slot I keeps what it had

    p.slotReady[0].store (p.slotRefs[0].status == SlotRef::Ready);
    p.curveRequest.store (true);
    p.soundChangeCount.fetch_add (1);
}
} // namespace

void TarnwellAudioProcessor::loadDefaultPreset()
{
    history.beginBatch();
    // Parameters already at their default are left alone, so that a value does not
    // drift through a normalised round trip.
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (ranged->getValue() != ranged->getDefaultValue())
                ranged->setValueNotifyingHost (ranged->getDefaultValue());

    clearSlotB();
    loadDefaultIrIntoSlotA (*this);

    if (auto* highPassA = parameters.getParameter ("hpfOnA"))
        highPassA->setValueNotifyingHost (1.0f);

    setHeadTrim (true);
    setTwoIrs (false);
    setAmpOn (false);
    setFxOn (false);
    history.endBatch();

    const bool busy = history.busy;
    history.reset(); // holds the history's own re-entry guard; does nothing while it is busy
    historyChangeCount.fetch_add (1);

    presetMeta = PresetMeta {};
    presetMeta.name = "Default";
    presetIsFactory = true;

    if (! busy && history.gestureDepth <= 0)
    {
        history.busy = true;
        history.commit();
        history.busy = false;
    }

    baselineText = currentSoundText();
    if (! busy)
        history.savedCount = history.changeCount;
}
