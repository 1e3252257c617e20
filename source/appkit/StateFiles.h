#pragma once

#include "appkit/FilePicker.h"
#include "state/StateDocument.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>

namespace quillstrand::appkit
{

/** The Options menu's "Save current state..." and "Load a saved state...": the processor's
    whole state written to or read from a file the user picks, through the program's own
    chooser (or the desktop's where installed), remembering the last file in the settings
    as "lastStateFile". The file is written in one checked step, so a failed save leaves
    the old file whole; only a regular file is read, and a file that holds no state changes
    nothing. Failures are told in a notice that names the file and why; after a failed
    save the chooser opens again at the name chosen, for the user to fix it.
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

    /** Where a chooser starts: in the last state file's folder where it still is, else in
        Documents where that is a folder, else in the home folder. Saving proposes the last
        file's name there, or kProposedName; loading proposes the last file where it still
        is a file, else no name. */
    juce::File chooserStart (bool saving) const;

    /** The name proposed for a new state file. */
    static constexpr const char* kProposedName = "Halvorne state";

    /** True for a place the desktop keeps for a folder: the home folder, the settings
        folder, the user folders named in user-dirs.dirs and their usual names in the home
        folder (Documents, Desktop, Downloads...), whether they exist yet or not. A state
        is never written there. */
    static bool isFolderPlace (const juce::File& file);

    /** Tells the user of a failure (title, text, then run once the user has read it); a
        warning notice unless replaced. */
    std::function<void (const juce::String&, const juce::String&, std::function<void()>)> notify;

    /** Applies a state read from a file; the reason where the bytes hold no state the
        processor takes, which then stays as it was. The framework's setStateInformation,
        which tells nothing, unless replaced. */
    std::function<std::optional<LoadError> (juce::AudioProcessor&, const juce::MemoryBlock&)> restore;

    /** Whether the desktop's chooser may show where one is installed. */
    bool desktopChoosers = true;

    /** The chooser while it is open (or its closed window until it goes), else nullptr. */
    FilePicker* openChooser() const noexcept { return picker.get(); }

private:
    juce::File lastFile() const;
    void remember (const juce::File& file);
    void askToSaveAt (const juce::File& start);
    void choose (const juce::String& title, int flags, const juce::File& start,
                 std::function<void (StateFiles&, const juce::File&)> chosen);
    bool write (const juce::File& file, std::function<void()> afterNotice);

    std::function<juce::AudioProcessor*()> processor;
    juce::PropertySet* settings;
    std::unique_ptr<FilePicker> picker;

    JUCE_DECLARE_WEAK_REFERENCEABLE (StateFiles)
    JUCE_DECLARE_NON_COPYABLE (StateFiles)
};

} // namespace quillstrand::appkit
