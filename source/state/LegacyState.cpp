/*
 * Rebuilds sounds, slots and preset metadata from the trees and JSON of earlier releases.
 * legacySoundFromTrees makes a Sound out of two trees, and the remap functions exchange user IR
 * ids through a map the caller supplies, in a Sound or in a tree. Two further functions edit trees
 * in place: one rescales factory IR trims, the other fills in a missing head trim setting.
 * migrateBundledIrTrims leaves no mark on a tree it has converted, so it must run once only, or
 * the trims are scaled again. presetMetaFromJson works apart from the rest and depends on readJson
 * for its text.
 */
#include "state/LegacyState.h"

#include "convolution/FactoryIrs.h"
#include "state/JsonReader.h"

#include <cmath>
#include <limits>

namespace
{
// Length in samples that each of the first fifteen factory IRs had in earlier releases;
// a trim saved then is a fraction of this.
constexpr int kLegacyIrLengths[] = { 57420, 53369, 61236, 61235, 61235, 61235, 61235, 61235,
                                     57420, 61235, 61237, 57420, 61235, 57420, 61234 };

// Every factory IR the program carries today is at most this long.
constexpr double kCurrentIrLength = 9600.0;

// A legacy preset's metadata is an object holding a list of objects, a few hundred bytes
// with some 15 distinct keys; members we do not know are kept, so room is left for theirs.
constexpr JsonLimits kLegacyMetaLimits { 1024u * 1024u, 32, 1024 };

// Zero stands for a ref without a legacy length, and migrateBundledIrTrims then leaves the trim
// alone.
int legacyLengthOf (const juce::String& ref)
{
    // The row pairs a length with the catalogue entry at the same index, so those entries must
    // keep their order and file names.
    for (int row = 0; row < (int) std::size (kLegacyIrLengths); ++row)
        if (ref == tarnwell::kFactoryIrCatalogue[row].file)
            return kLegacyIrLengths[row];
    return 0;
}

// A path without a separator comes back whole. "C:\irs/cab.wav" loses everything up to the slash,
// and "irs\cab.wav" everything up to the backslash.
juce::String fileNamePart (const juce::String& path)
{
    // Legacy states may come from another system: either separator ends a folder.
    return path.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);
}

// The keys of object not in known, with their values, as one object; void when there is none.
juce::var otherKeys (juce::DynamicObject& object, std::initializer_list<const char*> known)
{
    // Made only when the first unknown key turns up, so that a void result means there was none.
    juce::DynamicObject::Ptr extra;
    for (const auto& property : object.getProperties())
    {
        if (std::any_of (known.begin(), known.end(),
                         [&property] (const char* key) { return property.name.toString() == key; }))
            continue;
        if (extra == nullptr)
            extra = new juce::DynamicObject();
        extra->setProperty (property.name, property.value);
    }
    // The var holds its own reference, which keeps the object alive after this pointer is gone.
    return extra != nullptr ? juce::var (extra.get()) : juce::var();
}
} // namespace

bool isLegacyStateRoot (const juce::XmlElement& xml)
{
    return xml.hasTagName ("TarnwellState") || xml.hasTagName ("PARAMS");
}

// With lo 0 and hi 5, 7.6 gives 5 and 2.5 gives 3, since halves round away from zero. The bounds
// are whole numbers, so rounding after the clamp cannot leave them.
int clampedLegacyInt (const juce::var& value, int lo, int hi, int fallback)
{
    const auto number = (double) value;
    // Must come before the conversion below: NaN passes through jlimit unchanged, and turning it
    // into an int is undefined.
    if (value.isVoid() || ! std::isfinite (number))
        return fallback;
    return (int) std::round (juce::jlimit ((double) lo, (double) hi, number));
}

SlotRef legacySlotFromProperties (const juce::ValueTree& irTree, bool slotA)
{
    const juce::String prefix = slotA ? "a" : "b";
    const auto property = [&] (const char* name, const juce::var& fallback)
    {
        // Builds names such as "aRef" and "bLoaded".
        return irTree.getProperty (juce::Identifier (prefix + name), fallback);
    };

    SlotRef slot;
    const auto ref = property ("Ref", {}).toString();
    // Without a "Loaded" property slot A counts as loaded and slot B does not. A slot without a
    // ref is empty whatever the property says.
    if (! (bool) property ("Loaded", slotA) || ref.isEmpty())
        return slot;

    slot.status = SlotRef::Ready;
    slot.bundled = (bool) property ("Bundled", true);
    slot.id = ref;
    slot.trim = (float) (double) property ("Trim", 1.0);
    const auto name = property ("Name", {}).toString();

    // A ref is a factory file, an id starting with "ir-", or else a file path. Only the last kind
    // sets the path.
    if (slot.bundled || ref.startsWith ("ir-"))
    {
        slot.name = name.isNotEmpty() ? name : ref;
    }
    else
    {
        // The id keeps the path as well, so remapSoundIrIds can look it up, as the map may have
        // file paths for keys.
        slot.path = ref;
        slot.name = name.isNotEmpty() ? name : fileNamePart (ref);
    }
    return slot;
}

Sound legacySoundFromTrees (const juce::ValueTree& irTree, const juce::ValueTree& paramsTree)
{
    Sound sound;
    // A ValueTree is a handle to shared data; without the copy, later changes to the sound would
    // also change the caller's tree.
    if (paramsTree.isValid())
        sound.params = paramsTree.createCopy();
    if (irTree.isValid())
    {
        sound.slotA = legacySlotFromProperties (irTree, true);
        sound.slotB = legacySlotFromProperties (irTree, false);
    }
    return sound;
}

// An id that the map lacks stays as it is.
void remapSoundIrIds (const LegacyIrIdMap& idMap, Sound& sound)
{
    for (auto* slot : { &sound.slotA, &sound.slotB })
        if (slot->isUserIr())
            if (const auto found = idMap.find (slot->id); found != idMap.end())
                slot->id = found->second;
}

void remapSlotTreeIrIds (const LegacyIrIdMap& idMap, juce::ValueTree& tree)
{
    // A slot without a "bundled" property counts as a user IR here.
    if (tree.hasType ("Slot") && ! (bool) tree.getProperty ("bundled", false))
        if (const auto found = idMap.find (tree.getProperty ("ref").toString()); found != idMap.end())
            tree.setProperty ("ref", found->second, nullptr);

    // The loop variable is a handle to the child itself, so changes made through it land in the
    // tree.
    for (auto child : tree)
        remapSlotTreeIrIds (idMap, child);
}

bool migrateBundledIrTrims (juce::ValueTree& tree)
{
    bool changed = false;

    // A slot that lacks "bundled" or "status" is passed over, as the defaults make it a user slot
    // or an empty one.
    if (tree.hasType ("Slot") && (bool) tree.getProperty ("bundled", false)
        && tree.getProperty ("status", "empty").toString() != "empty")
    {
        if (const int length = legacyLengthOf (tree.getProperty ("ref").toString()); length > 0)
        {
            const auto trim = (float) (double) tree.getProperty ("trim", 1.0);
            // For a legacy length of 57420, a trim of 0.1 means 5742 samples, which is 0.598 of
            // 9600. A trim of 0.5 would give 2.99 and is held at 1, the whole IR.
            const auto converted = (float) std::min (1.0, length * (double) trim / kCurrentIrLength);
            // Compared as floats, so a trim of 0 or 1, which converts to itself, is not reported
            // as a change.
            if (converted != trim)
            {
                tree.setProperty ("trim", (double) converted, nullptr);
                changed = true;
            }
        }
    }

    // The recursive call stands before the ||, so it still runs once a change has been found.
    for (auto child : tree)
        changed = migrateBundledIrTrims (child) || changed;
    return changed;
}

void turnOffHeadTrimInRegisters (juce::ValueTree& workspace)
{
    for (auto snap : workspace.getChildWithName ("Snaps"))
    {
        // A missing child gives an invalid tree, and looking inside that gives another, so one
        // check at the end covers the whole chain.
        auto params = snap.getChildWithName ("Sound").getChildWithName ("Params").getChild (0);
        // A value already present is kept, so a second run changes nothing.
        if (params.isValid() && ! params.hasProperty ("headTrim"))
            params.setProperty ("headTrim", false, nullptr);
    }
}

PresetMeta presetMetaFromJson (const juce::String& json)
{
    // The text comes from a file: the framework's parser must not see it. Earlier releases
    // wrote it with the framework's writer, which escapes U+0007 as "\a".
    PresetMeta meta;
    const auto parsed = readJson (json, kLegacyMetaLimits, JsonEscapes::frameworkWriter).value;
    // A refused text leaves a void value, so this one test covers both a refusal and a root that
    // is no object. The pointer is into parsed, which must outlive it.
    auto* object = parsed.getDynamicObject();
    if (object == nullptr)
        return meta;

    const auto text = [object] (const char* key) { return object->getProperty (key).toString(); };

    // The full int range makes this a plain rounding that cannot overflow; a missing version
    // counts as 1.
    meta.schemaVersion = clampedLegacyInt (object->getProperty ("schemaVersion"), std::numeric_limits<int>::min(),
                                           std::numeric_limits<int>::max(), 1);
    meta.name = text ("name");
    meta.description = text ("description");
    meta.author = text ("author");
    meta.createdAt = text ("createdAt");
    meta.modifiedAt = text ("modifiedAt");
    meta.appVersion = text ("appVersion");

    if (const auto* tags = object->getProperty ("tags").getArray())
        for (const auto& tag : *tags)
            meta.tags.add (tag.toString());

    if (const auto* refs = object->getProperty ("irRefs").getArray())
    {
        for (const auto& element : *refs)
        {
            PresetMeta::IrRef ref;
            // An element that is no object still adds a default entry, so the list keeps its
            // length and order.
            if (auto* r = element.getDynamicObject())
            {
                ref.slot = r->getProperty ("slot").toString();
                ref.id = r->getProperty ("id").toString();
                ref.name = r->getProperty ("name").toString();
                ref.fallback = r->getProperty ("fallback").toString();
                ref.bundled = (bool) r->getProperty ("bundled");
                ref.extra = otherKeys (*r, { "slot", "id", "name", "fallback", "bundled" });
            }
            meta.irRefs.push_back (std::move (ref));
        }
    }

    // This list must match the members read above: a key missing here would be kept twice, and one
    // listed but not read would be lost.
    meta.extra = otherKeys (*object, { "schemaVersion", "name", "description", "author", "tags", "irRefs",
                                       "createdAt", "modifiedAt", "appVersion" });
    return meta;
}
