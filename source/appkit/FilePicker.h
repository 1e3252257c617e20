#pragma once

#include "appkit/FileChooserWindow.h"
#include "desktop/InputFocusYield.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace quillstrand::appkit
{

/** Asks the user for a file or a folder: the way every file chooser of the program opens.

    It shows the program's own chooser window, or the desktop's (zenity or kdialog, through
    the framework) where the caller allows it and one is installed: the desktop's can pick
    either files or folders, not both. While the desktop's shows, the program leaves the
    keyboard focus to it (see desktop::InputFocusYield). Held by its owner like the
    framework's FileChooser;
    deleting it closes its window and its callback is then never called. Message thread
    only. */
class FilePicker
{
public:
    /** title names the window; start is the file proposed or the folder shown first;
        wildcard filters the files listed ("*.wav;*.flac"). */
    FilePicker (juce::String title, juce::File start, juce::String wildcard, bool desktopChooserWhereInstalled = false);
    ~FilePicker();

    /** Opens the chooser. flags are the framework's FileBrowserComponent flags; chosen gets
        the file or folder chosen, or an empty File when the user cancelled. A second launch
        while one is open replaces it, without calling the first one's callback. */
    void launchAsync (int flags, std::function<void (const juce::File&)> chosen);

    /** The program's own window while it is open; nullptr while the desktop's shows. */
    FileChooserWindow* window() const noexcept { return ownWindow.get(); }

    /** Whether a launch now would show the desktop's chooser. */
    bool usesDesktopChooser() const;

private:
    const juce::String title;
    const juce::File start;
    const juce::String wildcard;
    const bool desktopAllowed;
    std::unique_ptr<FileChooserWindow> ownWindow;
    std::unique_ptr<juce::FileChooser> desktopChooser;
    std::optional<desktop::InputFocusYield> focusYield;   // while the desktop's chooser runs

    JUCE_DECLARE_WEAK_REFERENCEABLE (FilePicker)
    JUCE_DECLARE_NON_COPYABLE (FilePicker)
};

} // namespace quillstrand::appkit
