#pragma once

#include "appkit/FilePicker.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace quillstrand::appkit
{

/** The Options menu's "Save current state..." and "Load a saved state...": the processor's
    whole state written to or read from a file the user picks, through the program's own
    chooser (or the desktop's where installed), remembering the last file in the settings
    as "lastStateFile". The file is written in one checked step, so a failed save leaves
    the old file whole; only a regular file is read. Failures are told in a dialog.
    Message thread only. */
class StateFiles
{
public:
    /** processor names the processor of the moment: a reset to the default state makes a
        new one. */
    StateFiles (std::function<juce::AudioProcessor*()> processor, juce::PropertySet* settings);

    void askToSave();
    void askToLoad();

    /** Writes or reads the state now; false (with the user told) where it failed. */
    bool saveTo (const juce::File& file);
    bool loadFrom (const juce::File& file);

    /** Tells the user of a failure (title, text); a warning notice unless replaced. */
    std::function<void (const juce::String&, const juce::String&)> notify;

private:
    juce::File lastFile() const;
    void remember (const juce::File& file);
    void choose (const juce::String& title, int flags, std::function<void (StateFiles&, const juce::File&)> chosen);

    std::function<juce::AudioProcessor*()> processor;
    juce::PropertySet* settings;
    std::unique_ptr<FilePicker> picker;

    JUCE_DECLARE_WEAK_REFERENCEABLE (StateFiles)
    JUCE_DECLARE_NON_COPYABLE (StateFiles)
};

} // namespace quillstrand::appkit
