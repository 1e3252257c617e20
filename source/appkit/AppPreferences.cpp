#include "appkit/AppPreferences.h"

namespace tarnwell
{

namespace
{
    const juce::String productName { "Halvorne" };
    const juce::String makerName { "Morrowgate" };
} // namespace

juce::PropertiesFile::Options AppPreferences::storageOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = productName;
   #if JUCE_LINUX || JUCE_BSD
    // The XDG config folder stands where macOS keeps "Application Support".
    options.folderName = ".config/" + makerName + "/" + productName;
   #else
    options.folderName = makerName + juce::File::getSeparatorString() + productName;
   #endif
    options.filenameSuffix = "settings";
    options.osxLibrarySubFolder = "Application Support";
    return options;
}

AppPreferences::AppPreferences()
    : lock ("Morrowgate." + productName.removeCharacters (" ") + ".settings")
{
    auto options = storageOptions();
    options.processLock = &lock;
    properties.setStorageParameters (options);
}

AppPreferences::~AppPreferences()
{
    // Writes the file when it has unsaved changes; the lock member dies after.
    properties.closeFiles();
}

juce::PropertiesFile* AppPreferences::getUserSettings()
{
    return properties.getUserSettings();
}

} // namespace tarnwell
