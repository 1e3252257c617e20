#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace quillstrand::appkit::presetmenu
{

// What the preset cell and the product's preset menu know of the presets.
struct Model
{
    struct FactoryEntry
    {
        int group = 0; // index into groups
        juce::String name;

        bool operator== (const FactoryEntry&) const = default;
    };

    std::vector<juce::String> groups;  // factory group names
    std::vector<FactoryEntry> factory; // in menu order
    std::vector<juce::String> user;    // user preset names
    int currentKind = 0;               // 0 none, 1 default, 2 factory, 3 user
    int currentIndex = -1;             // factory entry index for kind 2, user entry index for kind 3
                                       // (-1: found by currentName), else -1
    juce::String currentName;          // display name of the current preset
    bool modified = false;             // the sound differs from the preset
    juce::String detail;               // free text; the cell does not read it
    juce::String defaultLabel { "Default" };
    juce::String namePrefix;           // drawn dimmed before factory and user names
};

// One place in the preset list: kind 1 the default (index -1), 2 a factory
// entry, 3 a user preset.
struct Step
{
    int kind = 1;
    int index = -1;

    bool operator== (const Step&) const = default;
};

// The step before (direction < 0) or after the current preset in the list
// default, factory by group, user; it wraps both ways. A current preset that
// is not in the list steps to the default.
Step stepFrom (const Model& model, int direction);

} // namespace quillstrand::appkit::presetmenu
