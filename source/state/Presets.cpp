#include "state/Presets.h"

#include "state/FileNames.h"

namespace
{
int extensionLength()
{
    return (int) std::char_traits<char>::length (kPresetExtension);
}

bool comesFirstNaturally (const juce::String& a, const juce::String& b)
{
    return a.compareNatural (b, false) < 0;
}
} // namespace

std::vector<FactoryPreset> factoryPresetsFrom (const std::vector<ResourceEntry>& resources)
{
    std::vector<FactoryPreset> presets;
    for (const auto& resource : resources)
        if (resource.name.endsWithIgnoreCase (kPresetExtension) && resource.data != nullptr && resource.size > 0)
            presets.push_back ({ resource.name.dropLastCharacters (extensionLength()).trim(),
                                 static_cast<const char*> (resource.data), resource.size });

    std::sort (presets.begin(), presets.end(),
               [] (const FactoryPreset& a, const FactoryPreset& b) { return comesFirstNaturally (a.name, b.name); });
    return presets;
}

std::vector<FactoryPreset> listFactoryPresets()
{
    return factoryPresetsFrom (listEmbeddedResources (kPresetExtension));
}

//==============================================================================
juce::File presetsDirectory()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Morrowgate")
        .getChildFile ("Halvorne")
        .getChildFile ("Presets");
}

juce::String presetWildcard()
{
    return juce::String ("*") + kPresetExtension + ";*" + kLegacyPresetExtension;
}

bool hasPresetExtension (const juce::File& file)
{
    const auto name = file.getFileName();
    return name.endsWithIgnoreCase (kPresetExtension) || name.endsWithIgnoreCase (kLegacyPresetExtension);
}

bool isPresetFile (const juce::File& file)
{
    return file != juce::File() && file.getFileName().endsWithIgnoreCase (kPresetExtension);
}

juce::String presetFileStem (const juce::String& name)
{
    // A control character would make a file name that no one can type or read back.
    juce::String spaced;
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        spaced += (c < 0x20 || (c >= 0x7f && c < 0xa0)) ? juce::juce_wchar (' ') : c;
    }
    auto stem = spaced.removeCharacters ("\"#@,;:<>*^|?\\/").trim();

    stem = withoutPresetExtension (stem);

    // A leading dot would hide the file from the folder's listing.
    int dots = 0;
    while (stem[dots] == '.')
        ++dots;
    stem = juce::String::repeatedString ("_", dots) + stem.substring (dots);

    if (stem.isEmpty())
        stem = "Untitled";

    // Both extensions have the same length, so a legacy file fits as well.
    const auto extensionBytes = std::char_traits<char>::length (kPresetExtension);
    return utf8PrefixWithin (stem, kMaxFileNameBytes - extensionBytes);
}

juce::String withoutPresetExtension (const juce::String& name)
{
    const auto bare = name.dropLastCharacters (extensionLength()).trimEnd();
    return name.endsWithIgnoreCase (kPresetExtension) && bare.isNotEmpty() ? bare : name;
}

juce::File presetFileForName (const juce::String& name, const juce::File& folder)
{
    return childFileNamed (folder, presetFileStem (name) + kPresetExtension);
}

juce::File presetFileForChoice (const juce::File& chosen)
{
    if (chosen == juce::File() || chosen.getFileName().endsWithIgnoreCase (kPresetExtension))
        return chosen;
    // The whole name stays: a dot in it ("Mr. Crunch", "Bass 2.0 DI") is the user's, not
    // an extension to replace. Built through childFileNamed, as getChildFile would read a
    // leading "~" as a home folder.
    return childFileNamed (chosen.getParentDirectory(), chosen.getFileName() + kPresetExtension);
}

bool presetExists (const juce::String& name, const juce::File& folder)
{
    const auto legalName = presetFileStem (name);
    return childFileNamed (folder, legalName + kPresetExtension).existsAsFile()
        || childFileNamed (folder, legalName + kLegacyPresetExtension).existsAsFile();
}

bool presetFileComesFirst (const juce::File& a, const juce::File& b)
{
    return comesFirstNaturally (a.getFileName(), b.getFileName());
}
