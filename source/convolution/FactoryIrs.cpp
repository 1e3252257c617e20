/*
 * Joins a fixed catalogue of impulse responses, giving each file's collection and maker, to the
 * audio data compiled into the program. The embedded resources are first filtered by extension,
 * then each catalogue row is paired with the resource of the same base name, and a lookup by file
 * name searches the joined result. Nothing is cached, so every call builds its list afresh. In a
 * build without resources the lists come out empty and a lookup yields a default entry.
 */
#include "convolution/FactoryIrs.h"

#if HALVORNE_HAS_RESOURCES
 #include "HalvorneData.h"
#endif

namespace tarnwell
{
// The IRs come from tools/irgen; a row's file name must match a resource there.
const FactoryIrRow kFactoryIrCatalogue[kFactoryIrCount] = {
    { "ER01_Closed412_Cap.wav",       "Ember Row",     "Brackenmoor Sound" },
    { "ER02_Closed412_Edge.wav",      "Ember Row",     "Brackenmoor Sound" },
    { "ER03_Closed412_Cone.wav",      "Ember Row",     "Brackenmoor Sound" },
    { "ER04_Closed412_OffAxis.wav",   "Ember Row",     "Brackenmoor Sound" },
    { "ER05_Closed412_Room.wav",      "Ember Row",     "Brackenmoor Sound" },
    { "ER06_Closed212_Cap.wav",       "Ember Row",     "Brackenmoor Sound" },
    { "ER07_Closed212_Edge.wav",      "Ember Row",     "Brackenmoor Sound" },
    { "ER08_Closed212_Cone.wav",      "Ember Row",     "Brackenmoor Sound" },
    { "ER09_Closed212_OffAxis.wav",   "Ember Row",     "Brackenmoor Sound" },
    { "ER10_Closed212_Room.wav",      "Ember Row",     "Brackenmoor Sound" },

    { "TS01_Open112_Cap.wav",         "Tallow Street", "Ollivane Works" },
    { "TS02_Open112_Edge.wav",        "Tallow Street", "Ollivane Works" },
    { "TS03_Open112_Back.wav",        "Tallow Street", "Ollivane Works" },
    { "TS04_Open112_Room.wav",        "Tallow Street", "Ollivane Works" },
    { "TS05_Open210_Cap.wav",         "Tallow Street", "Ollivane Works" },
    { "TS06_Open210_Edge.wav",        "Tallow Street", "Ollivane Works" },
    { "TS07_Open210_OffAxis.wav",     "Tallow Street", "Ollivane Works" },
    { "TS08_Open210_Back.wav",        "Tallow Street", "Ollivane Works" },
    { "TS09_Open212_Cap.wav",         "Tallow Street", "Ollivane Works" },
    { "TS10_Open212_Cone.wav",        "Tallow Street", "Ollivane Works" },
    { "TS11_Open212_Edge.wav",        "Tallow Street", "Ollivane Works" },
    { "TS12_Open212_Room.wav",        "Tallow Street", "Ollivane Works" },

    { "LT01_Bass810_Cap.wav",         "Low Tide",      "Sablethorn Audio" },
    { "LT02_Bass810_Cone.wav",        "Low Tide",      "Sablethorn Audio" },
    { "LT03_Bass810_Edge.wav",        "Low Tide",      "Sablethorn Audio" },
    { "LT04_Bass810_Room.wav",        "Low Tide",      "Sablethorn Audio" },
    { "LT05_Bass410Horn_Cap.wav",     "Low Tide",      "Sablethorn Audio" },
    { "LT06_Bass410Horn_Cone.wav",    "Low Tide",      "Sablethorn Audio" },
    { "LT07_Bass410Horn_Edge.wav",    "Low Tide",      "Sablethorn Audio" },
    { "LT08_Bass410Horn_OffAxis.wav", "Low Tide",      "Sablethorn Audio" },
    { "LT09_Bass115_Cap.wav",         "Low Tide",      "Sablethorn Audio" },
    { "LT10_Bass115_Cone.wav",        "Low Tide",      "Sablethorn Audio" },
    { "LT11_Bass115_Edge.wav",        "Low Tide",      "Sablethorn Audio" },
    { "LT12_Bass115_Room.wav",        "Low Tide",      "Sablethorn Audio" },
    { "LT13_Bass215_Cap.wav",         "Low Tide",      "Sablethorn Audio" },
    { "LT14_Bass215_Cone.wav",        "Low Tide",      "Sablethorn Audio" },
    { "LT15_Bass215_Edge.wav",        "Low Tide",      "Sablethorn Audio" },

    { "TM01_Closed412_CapEdge.wav",   "Two Mics",      "Morrowgate" },
    { "TM02_Closed212_ConeRoom.wav",  "Two Mics",      "Morrowgate" },
    { "TM03_Open112_CapBack.wav",     "Two Mics",      "Morrowgate" },
    { "TM04_Open210_CapOffAxis.wav",  "Two Mics",      "Morrowgate" },
    { "TM05_Bass810_CapRoom.wav",     "Two Mics",      "Morrowgate" },
    { "TM06_Bass115_CapEdge.wav",     "Two Mics",      "Morrowgate" },
};
} // namespace tarnwell

// Walks the generated resource table and keeps the entries whose original file name ends in
// extension, in any letter case, so ".flac" also takes "X.FLAC". The order is that of the table.
std::vector<ResourceEntry> listEmbeddedResources (const juce::String& extension)
{
    std::vector<ResourceEntry> entries;
#if HALVORNE_HAS_RESOURCES
    for (int i = 0; i < HalvorneData::namedResourceListSize; ++i)
    {
        const juce::String fileName = juce::CharPointer_UTF8 (HalvorneData::originalFilenames[i]);
        if (! fileName.endsWithIgnoreCase (extension))
            continue;

        int size = 0;
        // Data is looked up by the generated identifier, while the name above comes from the
        // original file names; the two arrays run in parallel, so both must use the same index.
        const auto* data = HalvorneData::getNamedResource (HalvorneData::namedResourceList[i], size);
        if (data != nullptr && size > 0)
            entries.push_back ({ fileName, data, size });
    }
#else
    juce::ignoreUnused (extension);
#endif
    return entries;
}

// The result follows catalogue order, not resource order. A row without a matching resource is
// left out, as is a resource without a row, so positions in the list need not equal catalogue
// indices.
std::vector<FactoryIr> listFactoryIrs()
{
    const auto resources = listEmbeddedResources (".flac");

    std::vector<FactoryIr> list;
    list.reserve (resources.size());
    for (const auto& row : tarnwell::kFactoryIrCatalogue)
    {
        const juce::String file = juce::CharPointer_UTF8 (row.file);
        for (const auto& resource : resources)
        {
            // The catalogue names end in ".wav" but the embedded files are FLAC, so the extension
            // is swapped before comparing: "TS03_Open112_Back.flac" becomes
            // "TS03_Open112_Back.wav". Unlike the extension filter, this comparison is
            // case-sensitive.
            if (resource.name.upToLastOccurrenceOf (".", false, false) + ".wav" != file)
                continue;

            // The entry carries the catalogue's ".wav" name although its data is FLAC, so callers
            // must look it up by that name.
            list.push_back ({ file, juce::CharPointer_UTF8 (row.collection), juce::CharPointer_UTF8 (row.maker),
                              resource.data, resource.size });
            break;
        }
    }
    return list;
}

// Needs the exact catalogue name, extension and case included. An unknown name, or one whose
// resource is not embedded, gives a default-constructed FactoryIr.
FactoryIr findFactoryIr (const juce::String& file)
{
    for (auto& ir : listFactoryIrs())
        if (ir.file == file)
            return ir;
    return {};
}
