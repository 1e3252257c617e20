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
    // The framework's XML writer parses every value that looks like XML (a recent IR's path
    // can) with its unbounded parser; the binary form stores each value as it is. Files
    // written in XML still read: the framework reads either form.
    options.storageFormat = juce::PropertiesFile::storeAsBinary;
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
