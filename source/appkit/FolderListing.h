#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace quillstrand::appkit
{

/** What a file chooser lists of one folder: its folders, then its files that the chooser
    shows, each in reading order (see ReadingOrder); never a hidden one (a name starting with
    a dot). Read at once and sorted once, so a folder of thousands of files lists in
    milliseconds. */
struct FolderListing
{
    struct Entry
    {
        juce::String name;
        bool isFolder = false;
        juce::int64 size = 0;   ///< in bytes; 0 for a folder
        juce::Time modified;
    };

    std::vector<Entry> entries;
    /** Why the folder could not be read ("Permission denied"); empty where it was read. */
    juce::String error;

    /** Reads the folder; shows says which files are listed (every folder is). */
    static FolderListing read (const juce::File& folder, const std::function<bool (const juce::String& fileName)>& shows);

    /** The entry of that name, or nullptr. */
    const Entry* find (const juce::String& name) const;
};

} // namespace quillstrand::appkit
