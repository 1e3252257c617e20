#pragma once

#include "convolution/FactoryIrs.h"
#include "state/SafeFileWrite.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <vector>

class TarnwellAudioProcessor;

//==============================================================================
// Factory presets: preset documents compiled into the program beside the factory IRs.

/** One factory preset. The bytes belong to the program image and live as long as it. */
struct FactoryPreset
{
    juce::String name;            ///< source file name without ".halvorne", trimmed
    const char* data = nullptr;
    int size = 0;                 ///< always above 0 in a listed entry
};

/** The factory preset a new processor starts with (matched case-sensitively). */
inline constexpr const char* kDefaultPresetName = "Clean 4x12";

/** The name under which the default sound is shown, whichever way it was made. */
inline constexpr const char* kDefaultSoundName = "Default";

/** Every embedded preset that holds data, in natural name order regardless of case.
    Rebuilt on every call. */
std::vector<FactoryPreset> listFactoryPresets();

/** The factory list made from resource entries: those whose name ends in ".halvorne" in
    any case and that hold data, named and sorted as listFactoryPresets names and sorts. */
std::vector<FactoryPreset> factoryPresetsFrom (const std::vector<ResourceEntry>& resources);

//==============================================================================
// User preset files.

/** The current preset extension, and the legacy one that is only ever read. */
inline constexpr const char* kPresetExtension = ".halvorne";
inline constexpr const char* kLegacyPresetExtension = ".tarnwell";

/** ~/.config/Morrowgate/Halvorne/Presets on Linux. Not created here. */
juce::File presetsDirectory();

/** "*.halvorne;*.tarnwell": for file choosers and folder scans. */
juce::String presetWildcard();

/** True when the name ends in either preset extension, in any case. */
bool hasPresetExtension (const juce::File& file);

/** True for a non-empty file whose name ends in ".halvorne" in any case; it need not exist. */
bool isPresetFile (const juce::File& file);

/** The file name, without extension, under which a preset name is saved: the name without
    the characters file names must not hold ("#@,;:<>*^|? quotes and slashes), control
    characters as blanks, trimmed, without a ".halvorne" it ends in (any case) where more
    is left, dots elsewhere kept, leading dots as "_" so the file is never hidden,
    "Untitled" when nothing is left, and cut between whole characters so that the name
    with either extension fits in the file system's 255 bytes. */
juce::String presetFileStem (const juce::String& name);

/** A name typed with the extension ("Crunch.halvorne", any case) without it, where more
    than blanks is left; any other name as it is, dots and all. */
juce::String withoutPresetExtension (const juce::String& name);

/** The ".halvorne" file in folder for a preset name, named by presetFileStem. */
juce::File presetFileForName (const juce::String& name, const juce::File& folder);

/** True when folder holds the ".halvorne" file of that name, or else its ".tarnwell" one
    (both named by presetFileStem). */
bool presetExists (const juce::String& name, const juce::File& folder);

/** Natural order of file names regardless of case: digit runs compare by value. */
bool presetFileComesFirst (const juce::File& a, const juce::File& b);

/** Sorts a range of juce::File into preset order (not stable). */
template <typename Iterator>
void sortPresetFiles (Iterator first, Iterator last)
{
    std::sort (first, last, presetFileComesFirst);
}

/** The file a preset saved to a chosen file goes to: the chosen one when its name ends in
    ".halvorne" in any case, else the whole name with ".halvorne" added ("Bass 2.0 DI"
    becomes "Bass 2.0 DI.halvorne"). The empty file stays empty. */
juce::File presetFileForChoice (const juce::File& chosen);

/** Writes the processor's current sound as a preset file, through writeFileSafely: file
    becomes presetFileForChoice of itself. Fails, with the file on disk as it was and the
    preset's times as they were, for the empty file, for a document the writer refuses and
    for a failed write; with ExistingFile::keep also when the file exists. Stamps the
    preset's times. */
FileWriteResult savePresetToFile (TarnwellAudioProcessor& processor, juce::File& file,
                                  ExistingFile existing = ExistingFile::replace);
