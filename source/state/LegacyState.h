#pragma once

#include "state/PresetMeta.h"
#include "state/Sound.h"

#include <juce_data_structures/juce_data_structures.h>

#include <map>

/* Pieces of the import of states and presets that earlier releases wrote as XML. Each works
   on trees that no other thread sees; none fails, missing values take their defaults. */

/** Legacy IR id (or file path) to the id the IR was stored under in the current IR pool. */
using LegacyIrIdMap = std::map<juce::String, juce::String>;

/** True for the roots an earlier release wrote: a "TarnwellState" or a bare "PARAMS" tree. */
bool isLegacyStateRoot (const juce::XmlElement& xml);

/** The slot reference of slot A ("a" properties) or B ("b" properties) of a legacy "IR" tree. */
SlotRef legacySlotFromProperties (const juce::ValueTree& irTree, bool slotA);

/** A sound from a legacy "IR" tree and parameter tree; an invalid parameter tree stays
    invalid and an invalid "IR" tree gives two empty slots. */
Sound legacySoundFromTrees (const juce::ValueTree& irTree, const juce::ValueTree& paramsTree);

/** Points the user IR slots of a sound at the ids their legacy ids were stored under. */
void remapSoundIrIds (const LegacyIrIdMap& idMap, Sound& sound);

/** The same for every "Slot" tree in a tree and all its descendants. */
void remapSlotTreeIrIds (const LegacyIrIdMap& idMap, juce::ValueTree& tree);

/** Converts the trims of factory IR slots in a tree and its descendants from the lengths
    the factory IRs had in earlier releases to today's 9600 samples; true when any changed. */
bool migrateBundledIrTrims (juce::ValueTree& tree);

/** Sets "headTrim" off in the parameter tree of each register's sound in a "Workspace" tree
    that has no such property: earlier releases had no head trim. The live sound is left as it is. */
void turnOffHeadTrimInRegisters (juce::ValueTree& workspace);

/** A number of a legacy tree or object rounded and clamped to lo..hi (clamped first, so
    that no value is out of an int's range); fallback for a value that is no finite number. */
int clampedLegacyInt (const juce::var& value, int lo, int hi, int fallback);

/** Preset metadata from its legacy JSON object, as the framework's writer wrote it ("\a"
    included); defaults when the text is no object, nests deeper than a real preset's
    metadata could, or holds a number beyond the range of a double. */
PresetMeta presetMetaFromJson (const juce::String& json);
