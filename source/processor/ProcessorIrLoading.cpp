// The processor's IR loading operations: reading an IR into a slot from a file, memory,
// the IR pool or the factory set, and the recent user-IR list.

#include "processor/TarnwellAudioProcessor.h"

#include "convolution/FactoryIrs.h"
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
    if (data == nullptr || size == 0)
        return false;

    std::unique_ptr<juce::AudioFormatReader> reader (
        p.formatManager.createReaderFor (std::make_unique<juce::MemoryInputStream> (data, size, false)));
    return p.readIrIntoSlot (reader.get(), slot);
}
} // namespace

bool TarnwellAudioProcessor::readIrIntoSlot (juce::AudioFormatReader* reader, int slot)
{
    if (reader == nullptr || reader->lengthInSamples < 1 || (slot != 0 && slot != 1))
        return false;

    double rate = reader->sampleRate;
    if (! (rate > 0.0))
        rate = sampleRate;
    const int channels = (int) reader->numChannels;
    // A file without channels or with a rate no audio file has is not an IR.
    if (channels < 1 || ! std::isfinite (rate) || rate > kMaxIrRate || promisesMoreThanItHolds (*reader))
        return false;

    // At most 4 MiB less 1 KiB of 32-bit samples over all channels, and at most 20 s.
    const juce::int64 bytesPerFrame = 4 * (juce::int64) channels;
    const juce::int64 byteLimit = bytesPerFrame > kMaxIrSampleBytes ? 0 : kMaxIrSampleBytes / bytesPerFrame;
    const auto frames = (int) std::min ({ byteLimit, (juce::int64) (rate * kMaxIrSeconds), reader->lengthInSamples });
    if (frames < 1)
        return false;

    juce::AudioBuffer<float> samples (channels, frames);
    if (! reader->read (&samples, 0, frames, 0, true, true))
        return false;

    // A NaN or infinite sample would make the slot's output non-finite for as long as the IR plays.
    if (! allFinite (samples))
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

            // Fall back to the file the reference names, but only to a real IR file: the path
            // may come from someone else's project or a pasted sound.
            if (! read && juce::File::isAbsolutePath (ref.path) && isOpenableIrFile (juce::File (ref.path)))
            {
                std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (juce::File (ref.path)));
                if (readIrIntoSlot (reader.get(), slot))
                {
                    juce::MemoryBlock bytes;
                    encodeIrAsWav (target.sourceRate, target.sourceIr, bytes);
                    ref.id = makeUserIrId (bytes.getData(), bytes.getSize());
                    irPool[ref.id] = std::move (bytes);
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

void TarnwellAudioProcessor::loadSlotIrFromMemory (const void* data, size_t size, bool slotA, const juce::String& name)
{
    const int slot = slotA ? 0 : 1;
    if (! readBytesIntoSlot (*this, data, size, slot))
        return;

    auto& stored = slotRefs[(size_t) slot];
    stored = SlotRef {};
    stored.status = SlotRef::Ready;
    stored.bundled = true;
    stored.id = name;
    stored.name = name;

    applyLoadedIr (*this, slot);
    slotReady[(size_t) slot].store (true);
    curveRequest.store (true);
    autoAlignPolarityB();
    soundChangeCount.fetch_add (1);
}

void TarnwellAudioProcessor::clearSlotB()
{
    forgetSourceIr (engine.slotB);
    slotRefs[1] = SlotRef {};
    slotReady[1].store (false);
    curveRequest.store (true);
    soundChangeCount.fetch_add (1);
}

void TarnwellAudioProcessor::addRecentIr (const juce::String& path)
{
    if (path.isEmpty())
        return;

    recentUserIrs.removeString (path, false);
    recentUserIrs.insert (0, path);
    recentUserIrs.removeRange (kMaxRecentUserIrs, recentUserIrs.size());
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
