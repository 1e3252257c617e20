/*
 * Reads a folder in one pass through the POSIX directory calls, then sorts what it found, folders
 * before files. Each entry's sort key is built once and kept beside it until the sort is done,
 * after which only the entries are moved into the listing. A folder that cannot be opened gives no
 * entries and a reason in error.
 */
#include "appkit/FolderListing.h"

#include "appkit/ReadingOrder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace quillstrand::appkit
{

FolderListing FolderListing::read (const juce::File& folder, const std::function<bool (const juce::String&)>& shows)
{
    FolderListing listing;
    auto* dir = opendir (folder.getFullPathName().toRawUTF8());
    if (dir == nullptr)
    {
        listing.error = std::strerror (errno);
        return listing;
    }

    struct Sorted
    {
        ReadingOrder::Key key;
        Entry entry;
    };
    std::vector<Sorted> found;
    while (const auto* item = readdir (dir))
    {
        // Skips "." and ".." along with the hidden names.
        if (item->d_name[0] == '.')
            continue;
        // The entry a link points at, as the user opens it; a broken link is left out.
        struct stat info;
        // The name is resolved against the open directory, so no full path has to be built for
        // each entry.
        if (fstatat (dirfd (dir), item->d_name, &info, 0) != 0)
            continue;
        Entry entry;
        entry.name = juce::String::fromUTF8 (item->d_name);
        entry.isFolder = S_ISDIR (info.st_mode);
        if (! entry.isFolder && ! shows (entry.name))
            continue;
        entry.size = entry.isFolder ? 0 : (juce::int64) info.st_size;
        // st_mtime counts seconds and juce::Time milliseconds; the cast comes first so that the
        // product is computed in 64 bits.
        entry.modified = juce::Time ((juce::int64) info.st_mtime * 1000);
        // Braces evaluate left to right, so the key is made from the name before the entry is
        // moved away.
        found.push_back ({ ReadingOrder::Key (entry.name), std::move (entry) });
    }
    closedir (dir);

    std::sort (found.begin(), found.end(), [] (const Sorted& a, const Sorted& b) {
        if (a.entry.isFolder != b.entry.isFolder)
            return a.entry.isFolder;
        return ReadingOrder::before (a.key, b.key);
    });
    listing.entries.reserve (found.size());
    for (auto& f : found)
        listing.entries.push_back (std::move (f.entry));
    return listing;
}

const FolderListing::Entry* FolderListing::find (const juce::String& name) const
{
    // The match is exact, case included. The pointer leads into entries and lasts only until that
    // vector changes.
    for (const auto& entry : entries)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

} // namespace quillstrand::appkit
