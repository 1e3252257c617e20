// The processor's IR loading operations: reading an IR into a slot from a file, memory,
// the IR pool or the factory set, and the recent user-IR list.

#include "processor/TarnwellAudioProcessor.h"

#include "convolution/AudioFileChecks.h"
#include "convolution/FactoryIrs.h"
#include "convolution/IrBitDepth.h"
#include "convolution/IrLoading.h"
#include "convolution/ResponseCurve.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>

namespace
{
IrSlot& slotAt (TarnwellAudioProcessor& p, int slot)
{
    return slot == 0 ? p.engine.slotA : p.engine.slotB;
}

// The slot no longer holds a source IR; the next IR read is applied whatever its cut.
void forgetSourceIr (IrSlot& s)
{
    s.sourceIr.setSize (0, 0);
    s.headTrimOffset = 0;
    s.lastAppliedLength = -1;
    s.lastAppliedStart = -1;
}

bool tailTrimOn (const TarnwellAudioProcessor& p, int slot)
{
    const auto* value = p.trimOnValues[(size_t) slot];
    return value != nullptr && value->load() > 0.5f;
}

void applyLoadedIr (TarnwellAudioProcessor& p, int slot)
{
    p.engine.applySlotIR (slot, tailTrimOn (p, slot), p.isHeadTrimOn(), p.slotRefs[(size_t) slot].trim);
    p.curveRequest.store (true);
    p.updateIrTailSeconds();
}

// Reads IR file bytes held in memory (not copied) into a slot.
bool readBytesIntoSlot (TarnwellAudioProcessor& p, const void* data, size_t size, int slot)
{
    return p.readIrIntoSlot (createCheckedReader (p.formatManager, data, size).get(), slot);
}
// Reads an IR file into a slot and keeps its samples, re-encoded as WAV, in the IR pool.
// Returns the pool id, or an empty text when the file is no IR file or does not read. Only
// real IR files are opened: paths also arrive from other people's projects and sounds.
juce::String readFileIntoSlotAndPool (TarnwellAudioProcessor& p, const juce::File& file, int slot)
{
    if (! isOpenableIrFile (file))
        return {};

    const auto reader = createCheckedReader (p.formatManager, file);
    if (! p.readIrIntoSlot (reader.get(), slot))
        return {};

    const auto& source = slotAt (p, slot);
    juce::MemoryBlock bytes;
    encodeIrAsWav (source.sourceRate, source.sourceIr, bytes);
    auto id = makeUserIrId (bytes.getData(), bytes.getSize());
    p.irPool[id] = std::move (bytes);
    p.irFileBitDepths[id] = (int) reader->bitsPerSample;
    return id;
}

// After a new IR was read into a slot under the reference now stored for it.
void finishSlotLoad (TarnwellAudioProcessor& p, int slot)
{
    applyLoadedIr (p, slot);
    p.slotReady[(size_t) slot].store (p.slotRefs[(size_t) slot].status == SlotRef::Ready);
    p.curveRequest.store (true);
    p.autoAlignPolarityB();
    p.soundChangeCount.fetch_add (1);
}
} // namespace

bool TarnwellAudioProcessor::readIrIntoSlot (juce::AudioFormatReader* reader, int slot)
{
    if (slot != 0 && slot != 1)
        return false;

    juce::AudioBuffer<float> samples;
    double rate = 0.0;
    if (! readIrSamples (reader, sampleRate, samples, rate))
        return false;

    auto& target = slotAt (*this, slot);
    target.sourceIr = std::move (samples);
    target.sourceRate = rate;
    target.headTrimOffset = headTrimOffsetOf (target.sourceIr, rate);
    target.lastAppliedLength = -1;
    target.lastAppliedStart = -1;
    return true;
}

void TarnwellAudioProcessor::loadSlotIr (int slot, SlotRef& ref)
{
    if (slot != 0 && slot != 1)
        return;
    auto& target = slotAt (*this, slot);
    auto& stored = slotRefs[(size_t) slot];

    if (ref.status == SlotRef::Empty)
    {
        forgetSourceIr (target);
        stored = SlotRef {};
    }
    else
    {
        bool read = false;
        if (ref.bundled)
        {
            for (const auto& ir : listFactoryIrs())
                if (ir.file == ref.id)
                {
                    read = readBytesIntoSlot (*this, ir.data, (size_t) ir.size, slot);
                    break;
                }
        }
        else
        {
            const auto pooled = irPool.find (ref.id);
            if (pooled != irPool.end() && pooled->second.getSize() > 0)
                read = readBytesIntoSlot (*this, pooled->second.getData(), pooled->second.getSize(), slot);
            if (read && irFileBitDepths.count (ref.id) == 0)
                irFileBitDepths[ref.id] = sampleGridBits (target.sourceIr);

            // Fall back to the file the reference names.
            if (! read && juce::File::isAbsolutePath (ref.path))
            {
                const auto id = readFileIntoSlotAndPool (*this, juce::File (ref.path), slot);
                if (id.isNotEmpty())
                {
                    ref.id = id;
                    read = true;
                }
            }
        }

        ref.status = read ? SlotRef::Ready : SlotRef::Missing;
        stored = ref;
        if (read)
            applyLoadedIr (*this, slot);
        else
            forgetSourceIr (target); // the convolver keeps its last IR but is no longer run
    }

    slotReady[(size_t) slot].store (stored.status == SlotRef::Ready);
    curveRequest.store (true);
}

bool TarnwellAudioProcessor::loadSlotIrFromMemory (const void* data, size_t size, bool slotA, const juce::String& name)
{
    const int slot = slotA ? 0 : 1;
    if (! readBytesIntoSlot (*this, data, size, slot))
        return false;

    auto& stored = slotRefs[(size_t) slot];
    stored = SlotRef {};
    stored.status = SlotRef::Ready;
    stored.bundled = true;
    stored.id = name;
    stored.name = name;
    finishSlotLoad (*this, slot);
    return true;
}

bool TarnwellAudioProcessor::loadUserIrFile (int slot, const juce::File& file)
{
    if (slot != 0 && slot != 1)
        return false;

    const auto id = readFileIntoSlotAndPool (*this, file, slot);
    if (id.isEmpty())
        return false;

    auto& stored = slotRefs[(size_t) slot];
    stored = SlotRef {};
    stored.status = SlotRef::Ready;
    stored.id = id;
    stored.name = file.getFileName();
    stored.path = file.getFullPathName();
    finishSlotLoad (*this, slot);
    return true;
}

void TarnwellAudioProcessor::clearSlot (int slot)
{
    if (slot != 0 && slot != 1)
        return;

    forgetSourceIr (slotAt (*this, slot));
    slotRefs[(size_t) slot] = SlotRef {};
    slotReady[(size_t) slot].store (false);
    curveRequest.store (true);
    soundChangeCount.fetch_add (1);
}

void TarnwellAudioProcessor::clearSlotB()
{
    clearSlot (1);
}

void TarnwellAudioProcessor::addRecentIr (const juce::String& path)
{
    addRecentIrs (juce::StringArray (path));
}

void TarnwellAudioProcessor::addRecentIrs (const juce::StringArray& paths)
{
    // Walked from the last path back: it ends first, and only the newest entries that the
    // list keeps need looking at, however many paths there are.
    juce::StringArray added;
    for (int i = paths.size(); --i >= 0 && added.size() < kMaxRecentUserIrs;)
        if (paths[i].isNotEmpty() && ! added.contains (paths[i]))
            added.add (paths[i]);
    if (added.isEmpty())
        return;

    // The older entries follow, each added path taken out of them (duplicates among them
    // stay, as they would one addition at a time).
    auto list = added;
    for (const auto& path : recentUserIrs)
        if (list.size() < kMaxRecentUserIrs && ! added.contains (path))
            list.add (path);
    recentUserIrs = list;
    saveRecentUserIrs();
    irListChangeCount.fetch_add (1);
}

void TarnwellAudioProcessor::saveRecentUserIrs()
{
    if (preferences == nullptr)
        return;
    if (auto* settings = preferences->getUserSettings())
    {
        settings->setValue ("userIRs", recentUserIrs.joinIntoString ("\n"));
        settings->saveIfNeeded();
    }
}

void TarnwellAudioProcessor::mergeRecentUserIrs (const juce::StringArray& paths)
{
    juce::StringArray merged;
    for (const auto& path : paths)
        if (path.trim().isNotEmpty())
            merged.add (path);

    // The given list comes first; the current entries follow unless already there.
    for (const auto& path : recentUserIrs)
        if (! merged.contains (path, false))
            merged.add (path);

    merged.removeRange (kMaxRecentUserIrs, merged.size());
    recentUserIrs = merged;
    saveRecentUserIrs();
}

void TarnwellAudioProcessor::autoAlignPolarityB()
{
    if (slotRefs[0].status != SlotRef::Ready || slotRefs[1].status != SlotRef::Ready || ! (engine.sampleRate > 0.0))
        return;

    const auto invert = measurePolarityInversion (engine.slotA.pendingIr.channels, engine.slotB.pendingIr.channels,
                                                  engine.sampleRate);
    if (! invert.has_value())
        return;

    const bool phaseAOn = phaseAValue != nullptr && phaseAValue->load() > 0.5f;
    const bool wanted = phaseAOn != *invert;

    auto* phaseB = parameters.getParameter ("phaseB");
    if (phaseB == nullptr || (phaseB->getValue() > 0.5f) == wanted)
        return;

    phaseB->beginChangeGesture();
    phaseB->setValueNotifyingHost (wanted ? 1.0f : 0.0f);
    phaseB->endChangeGesture();
}
