#pragma once

#include "state/SlotRef.h"

#include <juce_data_structures/juce_data_structures.h>

#include <string_view>

class TarnwellAudioProcessor;
namespace toml { class Table; class TableReader; }
struct DocumentReadContext;

/** One complete sound: the parameter state with its flags, and the IRs of both slots. */
struct Sound
{
    juce::ValueTree params;   ///< "PARAMS" tree: state flags as properties, one "PARAM" child per parameter
    SlotRef slotA, slotB;

    /** The live sound: a copy of the processor's parameter state and of both slot references. */
    static Sound fromProcessor (TarnwellAudioProcessor& processor);

    /** The "Sound" tree: a "Params" child holding a deep copy of params, then two "Slot" children. */
    static juce::ValueTree toValueTree (const Sound& sound);

    /** Reads a "Sound" tree; an invalid or foreign tree gives an empty sound with an invalid params tree. */
    static Sound fromValueTree (const juce::ValueTree& tree);

    /** The sound table of the state document; migrations run on a copy, the sound is not changed. */
    static toml::Table writeToml (const Sound& sound, bool includePaths);

    /** Reads the sound table under key; true when the key held a table that was read. */
    static bool readToml (toml::TableReader& parent, std::string_view key, bool optional,
                          DocumentReadContext& context, Sound& sound);
};

/** The older fingerprint of a sound, still computed by the legacy import and the apply callback. */
juce::String legacySoundHash (const Sound& sound);
