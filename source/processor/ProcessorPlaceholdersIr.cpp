// Stand-ins for IR loading until the IR loading code lands. No IR can be read
// yet: every named IR is recorded as missing and the slots stay silent.

#include "processor/TarnwellAudioProcessor.h"

bool TarnwellAudioProcessor::readIrIntoSlot (juce::AudioFormatReader*, int)
{
    // Placeholder: the slots cannot hold a source IR yet.
    return false;
}

void TarnwellAudioProcessor::loadSlotIr (int slot, SlotRef& ref)
{
    // Placeholder: an empty reference empties the slot; any other is recorded as missing.
    if (slot < 0 || slot > 1)
        return;

    if (ref.status == SlotRef::Empty)
    {
        slotRefs[(size_t) slot] = SlotRef {};
    }
    else
    {
        ref.status = SlotRef::Missing;
        slotRefs[(size_t) slot] = ref;
    }
    slotReady[(size_t) slot].store (slotRefs[(size_t) slot].status == SlotRef::Ready);
    curveRequest.store (true);
}

void TarnwellAudioProcessor::loadSlotIrFromMemory (const void*, size_t, bool, const juce::String&)
{
    // Placeholder: the read fails, so the slot stays as it was.
}

void TarnwellAudioProcessor::clearSlotB()
{
    // Placeholder: the bookkeeping of emptying slot II; there is no slot DSP to clear yet.
    slotRefs[1] = SlotRef {};
    slotReady[1].store (false);
    curveRequest.store (true);
    soundChangeCount.fetch_add (1);
}

void TarnwellAudioProcessor::addRecentIr (const juce::String&)
{
    // Placeholder: the recent list is not kept yet.
}

void TarnwellAudioProcessor::saveRecentUserIrs()
{
    // Placeholder: the recent list is not saved yet.
}

void TarnwellAudioProcessor::mergeRecentUserIrs (const juce::StringArray&)
{
    // Placeholder: the recent list is not merged yet.
}

void TarnwellAudioProcessor::autoAlignPolarityB()
{
    // Placeholder: no polarity alignment yet.
}
