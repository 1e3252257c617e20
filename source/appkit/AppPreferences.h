#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace tarnwell
{

/** The application preferences of the process: one settings file,
    ~/.config/Morrowgate/Halvorne/Halvorne.settings on Linux, guarded by an
    inter-process lock so that two running instances never write it at once.

    Shared by every processor of the process through a shared pointer; the file is
    written (when it changed) once the last owner lets go. An unreadable or
    malformed file reads as empty, and a folder that cannot be written only means
    that nothing is saved. Values are stored in the framework's binary form, which
    keeps each as it is; a file written in its XML form still reads.
*/
class AppPreferences
{
public:
    AppPreferences();
    ~AppPreferences();

    AppPreferences (const AppPreferences&) = delete;
    AppPreferences& operator= (const AppPreferences&) = delete;

    /** The user settings file, or null when it cannot be created. */
    juce::PropertiesFile* getUserSettings();

    /** The storage options the settings file is opened with. */
    static juce::PropertiesFile::Options storageOptions();

    juce::InterProcessLock lock;
    juce::ApplicationProperties properties;
};

} // namespace tarnwell
