#pragma once

#include <juce_core/juce_core.h>

namespace quillstrand::appkit
{

/** The user's trash folder: $XDG_DATA_HOME/Trash, or ~/.local/share/Trash when
    that variable is unset or not an absolute path. */
juce::File homeTrashFolder();

/** Moves a file into a freedesktop trash folder: the file goes to "files", a
    record of where it came from and when to "info/NAME.trashinfo", and both
    folders are created when missing. A name already in the trash gets a number.
    Returns false, and leaves the file where it was, when anything fails. */
bool moveToTrash (const juce::File& file, const juce::File& trashFolder = homeTrashFolder());

} // namespace quillstrand::appkit
