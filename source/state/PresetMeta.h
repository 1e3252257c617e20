#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Metadata of the current preset. A fresh record has schema version 1 and every other field empty. */
struct PresetMeta
{
    /** One IR reference of the preset metadata; unknown keys are kept in extra. */
    struct IrRef
    {
        juce::String slot, id, name, fallback;
        bool bundled = false;
        juce::var extra;
    };

    int schemaVersion = 1;
    juce::String name, description, author;
    juce::StringArray tags;
    std::vector<IrRef> irRefs;
    juce::String createdAt, modifiedAt, appVersion;
    juce::var extra;   ///< every other key of the metadata object, void when there is none
};
