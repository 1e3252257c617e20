#include "state/Presets.h"

namespace
{
bool comesFirstNaturally (const juce::String& a, const juce::String& b)
{
    return a.compareNatural (b, false) < 0;
}
} // namespace

std::vector<FactoryPreset> factoryPresetsFrom (const std::vector<ResourceEntry>& resources)
{
    const int extensionLength = (int) std::char_traits<char>::length (kPresetExtension);

    std::vector<FactoryPreset> presets;
    for (const auto& resource : resources)
        if (resource.name.endsWithIgnoreCase (kPresetExtension) && resource.data != nullptr && resource.size > 0)
            presets.push_back ({ resource.name.dropLastCharacters (extensionLength).trim(),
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

juce::File presetFileForName (const juce::String& name, const juce::File& folder)
{
    return folder.getChildFile (juce::File::createLegalFileName (name) + kPresetExtension);
}

juce::File presetFileForChoice (const juce::File& chosen)
{
    if (chosen == juce::File() || chosen.getFileName().endsWithIgnoreCase (kPresetExtension))
        return chosen;
    return chosen.withFileExtension (kPresetExtension);
}

bool presetExists (const juce::String& name, const juce::File& folder)
{
    const auto legalName = juce::File::createLegalFileName (name);
    return folder.getChildFile (legalName + kPresetExtension).existsAsFile()
        || folder.getChildFile (legalName + kLegacyPresetExtension).existsAsFile();
}

bool presetFileComesFirst (const juce::File& a, const juce::File& b)
{
    return comesFirstNaturally (a.getFileName(), b.getFileName());
}
