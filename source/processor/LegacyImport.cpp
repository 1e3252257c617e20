// Import of the XML states and presets of earlier releases. Unlike a state document it is
// not checked first: whatever reads is applied and the rest takes its defaults.

#include "processor/TarnwellAudioProcessor.h"

#include "convolution/AudioFileChecks.h"
#include "convolution/IrLoading.h"
#include "state/LegacyState.h"

#include <cmath>

namespace
{
// The framework's binary XML: a magic number, the text's byte count, the text, a zero byte.
constexpr juce::uint32 kBinaryXmlMagic = 0x21324356;
constexpr size_t kBinaryXmlHeaderBytes = 8;

// Base64 text longer than this decodes to more than the largest IR file accepted.
constexpr int kMaxPoolTextLength = 89478487;

// Releases before this one measured factory IR trims against the IRs' old lengths.
constexpr double kFirstStateVersionWithCurrentTrims = 9.0;

// The WAV bytes of one legacy pool entry, re-encoded; empty when it holds no readable IR.
juce::MemoryBlock reencodePoolIr (TarnwellAudioProcessor& p, const juce::String& base64)
{
    juce::MemoryBlock decoded;
    {
        juce::MemoryOutputStream out (decoded, false);
        if (! juce::Base64::convertFromBase64 (out, base64))
            return {};
    }
    if ((std::int64_t) decoded.getSize() > kMaxIrFileBytes)
        return {};

    const auto reader = createCheckedReader (p.formatManager, decoded.getData(), decoded.getSize());
    juce::AudioBuffer<float> samples;
    double rate = 0.0;
    if (! readIrSamples (reader.get(), p.sampleRate, samples, rate))
        return {};

    juce::MemoryBlock wav;
    encodeIrAsWav (rate, samples, wav);
    return wav;
}

// An imported state takes its IRs from its own pool only: a path in it names a file on
// someone else's disk, and the import reads no file.
void forgetIrPaths (juce::ValueTree& tree)
{
    if (tree.hasType ("Slot"))
        tree.removeProperty ("path", nullptr);
    for (auto child : tree)
        forgetIrPaths (child);
}

void restoreImported (quillstrand::appkit::CompareHistory& history, juce::ValueTree workspace)
{
    forgetIrPaths (workspace);
    turnOffHeadTrimInRegisters (workspace);
    history.restore (workspace);
}
} // namespace

bool tarnwell::startsAsBinaryXml (const void* data, size_t size)
{
    return data != nullptr && size >= 4 && juce::ByteOrder::littleEndianInt (data) == kBinaryXmlMagic;
}

std::unique_ptr<juce::XmlElement> tarnwell::readLegacyXml (const void* data, size_t size, XmlRefusal* refusal)
{
    if (size <= kBinaryXmlHeaderBytes || size > (size_t) std::numeric_limits<int>::max() || ! startsAsBinaryXml (data, size))
        return {};

    const auto* bytes = static_cast<const char*> (data);
    const auto length = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length == 0 || length > size - kBinaryXmlHeaderBytes)
        return {};

    auto read = readXml (bytes + kBinaryXmlHeaderBytes, length, kLegacyStateXmlLimits);
    if (refusal != nullptr && read.refusal != XmlRefusal::malformed)
        *refusal = read.refusal;
    return std::move (read.root);
}

std::optional<LoadError> TarnwellAudioProcessor::importLegacyPreset (const void* data, size_t size)
{
    auto refusal = XmlRefusal::none;
    const auto xml = tarnwell::readLegacyXml (data, size, &refusal);

    // The import would apply nothing of a foreign root, yet the preset's name would show.
    if (xml == nullptr || ! isLegacyStateRoot (*xml))
    {
        LoadError error;
        error.error = refusal != XmlRefusal::none ? juce::String (xmlRefusalName (refusal)) : juce::String ("NotAPreset");
        return error;
    }

    setLegacyState (*xml);
    return std::nullopt;
}

void TarnwellAudioProcessor::setLegacyState (const juce::XmlElement& xml)
{
    auto root = juce::ValueTree::fromXml (xml);
    legacyFingerprint.clear();
    const bool oldTrims = ! ((double) root.getProperty ("stateVersion", 0) >= kFirstStateVersionWithCurrentTrims);

    const bool layoutOne = root.hasType ("TarnwellState");
    const bool layoutTwo = root.hasType (parameters.state.getType());
    bool baselineFromLiveSound = layoutTwo;
    juce::String trimFingerprint;

    if (layoutOne)
    {
        if (const auto meta = root.getChildWithName ("meta"); meta.isValid())
        {
            presetMeta = presetMetaFromJson (meta.getProperty ("json").toString());
            baselineText = meta.getProperty ("baselineHash").toString();
            presetIsFactory = (bool) meta.getProperty ("factory", false);
        }
        else
        {
            presetMeta = PresetMeta {};
            baselineText.clear();
            presetIsFactory = false;
        }

        if (isStandalone && root.hasProperty ("tempo"))
        {
            const auto value = (double) root.getProperty ("tempo");
            const double bpm = std::isfinite (value) ? juce::jlimit (40.0, 240.0, value) : 120.0;
            tempo.store (bpm);
            tempoInUse.store (bpm);
        }

        if (root.hasProperty ("userIRs"))
            mergeRecentUserIrs (juce::StringArray::fromLines (root.getProperty ("userIRs").toString()));

        irPool.clear();
        LegacyIrIdMap idMap;
        for (const auto& entry : root.getChildWithName ("IRPool"))
        {
            auto id = entry.getProperty ("id").toString();
            if (id.isEmpty())
                id = entry.getProperty ("path").toString();
            const auto base64 = entry.getProperty ("wav").toString();
            if (id.isEmpty() || base64.isEmpty() || base64.length() > kMaxPoolTextLength)
                continue;

            auto wav = reencodePoolIr (*this, base64);
            if (wav.isEmpty())
                continue;

            const auto newId = makeUserIrId (wav.getData(), wav.getSize());
            idMap[id] = newId;
            irPool[newId] = std::move (wav);
        }

        // The fingerprint of the sound as saved; when the trim conversion changes the sound,
        // a baseline stored against the old trims still counts as unmodified.
        const auto fingerprintAndTrims = [&] (const juce::ValueTree& sound, juce::ValueTree& converted)
        {
            const auto fingerprint = sound.isValid() ? legacySoundHash (Sound::fromValueTree (sound)) : juce::String();
            if (oldTrims && migrateBundledIrTrims (converted))
                trimFingerprint = fingerprint;
        };

        if (auto workspace = root.getChildWithName ("Workspace"); workspace.isValid())
        {
            fingerprintAndTrims (workspace.getChildWithName ("Live").getChild (0), workspace);
            remapSlotTreeIrIds (idMap, workspace);
            restoreImported (history, workspace);
        }
        else if (auto sound = root.getChildWithName ("Sound"); sound.isValid())
        {
            fingerprintAndTrims (sound, sound);
            remapSlotTreeIrIds (idMap, sound);
            WorkspaceSnapshot snapshot;
            snapshot.live = Sound::fromValueTree (sound);
            restoreImported (history, makeWorkspaceTree (snapshot));
        }
        else
        {
            const auto paramsType = parameters.state.getType();
            WorkspaceSnapshot snapshot;
            snapshot.live = legacySoundFromTrees (root.getChildWithName ("IR"), root.getChildWithName (paramsType));
            remapSoundIrIds (idMap, snapshot.live);

            if (const auto snapshots = root.getChildWithName ("Snapshots"); snapshots.isValid())
            {
                snapshot.active = clampedLegacyInt (snapshots.getProperty ("active"), 0, 3, 0);
                for (int i = 0; i < std::min (4, snapshots.getNumChildren()); ++i)
                {
                    const auto snap = snapshots.getChild (i).getChildWithName ("Snap");
                    if (! snap.isValid())
                        continue;
                    auto reg = legacySoundFromTrees (snap.getChildWithName ("IR"), snap.getChildWithName (paramsType));
                    remapSoundIrIds (idMap, reg);
                    snapshot.registers[(size_t) i] = std::move (reg);
                }
            }

            auto workspace = makeWorkspaceTree (snapshot);
            if (oldTrims)
                migrateBundledIrTrims (workspace); // the baseline is recomputed below anyway
            restoreImported (history, workspace);
            baselineFromLiveSound = true;
        }
    }
    else if (layoutTwo)
    {
        presetMeta = PresetMeta {};
        baselineText.clear();
        presetIsFactory = false;
        irPool.clear();

        WorkspaceSnapshot snapshot;
        snapshot.live.params = root.createCopy();
        restoreImported (history, makeWorkspaceTree (snapshot));
    }

    // Earlier releases had no head trim: the IRs loaded above were cut with it.
    if (! parameters.state.hasProperty ("headTrim"))
    {
        history.beginBatch();
        setStateProperty ("headTrim", false);
        for (int slot = 0; slot < 2; ++slot)
        {
            if (slotRefs[(size_t) slot].status != SlotRef::Ready)
                continue;
            const auto* trimOn = trimOnValues[(size_t) slot];
            engine.applySlotIR (slot, trimOn != nullptr && trimOn->load() > 0.5f, false, slotRefs[(size_t) slot].trim);
            curveRequest.store (true);
        }
        updateIrTailSeconds();
        history.endBatch();
    }

    if (baselineFromLiveSound)
    {
        baselineText = currentSoundText();
    }
    else
    {
        const auto& fingerprint = trimFingerprint.isNotEmpty() ? trimFingerprint : legacyFingerprint;
        if ((fingerprint.isNotEmpty() && fingerprint == baselineText)
            || (baselineText.isNotEmpty() && baselineText == legacySoundHash (Sound::fromProcessor (*this))))
            baselineText = currentSoundText();
    }

    legacyFingerprint.clear();
    irListChangeCount.fetch_add (1);
    if (! history.busy)
        history.savedCount = history.changeCount;
}
