#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <string_view>

namespace toml { class TableReader; }
struct DocumentReadContext;

/** Names the IR held by one cabinet slot. A plain value: copied, never shared. */
struct SlotRef
{
    /** How far the named IR could be found; stored as a plain int in the record. */
    enum Status : int
    {
        Empty = 0,   ///< no IR
        Ready = 1,   ///< the IR is loaded
        Missing = 2  ///< an IR is named but could not be read
    };

    int status = Empty;
    bool bundled = false;   ///< true for a factory IR resource
    juce::String id;        ///< factory IR file name, or a user IR id ("ir-" + hex)
    juce::String name;      ///< display name
    juce::String path;      ///< full path of a user IR file; empty for factory IRs and presets
    float trim = 1.0f;      ///< tail fraction kept when the slot's trim switch is on, 0..1

    bool isEmpty() const noexcept { return status == Empty; }
    bool isUserIr() const noexcept { return status != Empty && ! bundled; }

    /** The "Slot" tree of this reference with the given side letter ("A" or "B"). */
    static juce::ValueTree toValueTree (const SlotRef& slot, const juce::String& side);

    /** Reads the optional slot table under key; the slot is left as it was when the key is absent. */
    static void readToml (toml::TableReader& parent, std::string_view key,
                          DocumentReadContext& context, SlotRef& slot);
};
