#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace tarnwell
{
/** One row of the factory IR catalogue. `file` is the name stored in slot references
    and presets (with ".wav"); the embedded resource has the same base name with ".flac". */
struct FactoryIrRow
{
    const char* file;
    const char* collection;
    const char* maker;
};

/** Number of factory IRs the program carries. */
inline constexpr int kFactoryIrCount = 43;

/** The factory IRs in list order, grouped by collection (10, 12, 15 and 6 rows). */
extern const FactoryIrRow kFactoryIrCatalogue[kFactoryIrCount];
} // namespace tarnwell

/** The factory IR the default sound loads into slot I. */
inline constexpr const char* kDefaultIrFile = "ER01_Closed412_Cap.wav";

/** Tried for slot I only when kDefaultIrFile is not in the catalogue. */
inline constexpr const char* kSecondDefaultIrFile = "TS09_Open212_Cap.wav";

/** One embedded resource: its original file name and its bytes (owned by the program image). */
struct ResourceEntry
{
    juce::String name;
    const void* data = nullptr;
    int size = 0;
};

/** One listed factory IR: its catalogue texts and its embedded FLAC bytes. */
struct FactoryIr
{
    juce::String file;
    juce::String collection;
    juce::String maker;
    const void* data = nullptr;
    int size = 0;
};

/** The embedded resources whose file name ends with `extension` (any case) and that hold
    data, in resource-table order. Empty when the program carries no resources. */
std::vector<ResourceEntry> listEmbeddedResources (const juce::String& extension);

/** The factory IRs in catalogue order; a row without its FLAC resource is skipped. */
std::vector<FactoryIr> listFactoryIrs();

/** The factory IR whose file name equals `file` exactly (case-sensitive), else an entry
    with empty texts, null data and size 0. */
FactoryIr findFactoryIr (const juce::String& file);
