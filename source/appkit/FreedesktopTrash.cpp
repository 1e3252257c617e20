#include "appkit/FreedesktopTrash.h"

#include "state/FileNames.h"
#include "state/SafeFileWrite.h"

namespace quillstrand::appkit
{

namespace
{
    // The trash record stores the path as a URL path: every byte outside the
    // unreserved set and "/" is percent-escaped.
    juce::String escapedPath (const juce::String& path)
    {
        juce::String out;
        const auto utf8 = path.toStdString();
        for (const auto byte : utf8)
        {
            const auto c = (unsigned char) byte;
            if (juce::CharacterFunctions::isLetterOrDigit ((char) c) && c < 128)
                out << (char) c;
            else if (c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
                out << (char) c;
            else
                out << "%" << juce::String::toHexString ((int) c).toUpperCase().paddedLeft ('0', 2);
        }
        return out;
    }

    constexpr const char* kInfoSuffix = ".trashinfo";

    // The record's name is the trashed name plus ".trashinfo", and both must fit in a file
    // name: a long name is cut between whole characters, before its number and extension.
    juce::String candidateName (const juce::File& file, int attempt)
    {
        const auto extension = file.getFileExtension();
        const auto tail = (attempt == 1 ? juce::String() : "." + juce::String (attempt)) + extension;
        const auto budget = kMaxFileNameBytes - std::char_traits<char>::length (kInfoSuffix);
        const auto tailBytes = tail.getNumBytesAsUTF8();
        if (tailBytes >= budget)
            return utf8PrefixWithin (file.getFileName(), budget);
        return utf8PrefixWithin (file.getFileNameWithoutExtension(), budget - tailBytes) + tail;
    }
} // namespace

juce::File homeTrashFolder()
{
    const auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    const auto base = juce::File::isAbsolutePath (dataHome)
                          ? juce::File (dataHome)
                          : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
    return base.getChildFile ("Trash");
}

bool moveToTrash (const juce::File& file, const juce::File& trashFolder)
{
    if (! file.existsAsFile())
        return false;

    const auto filesFolder = trashFolder.getChildFile ("files");
    const auto infoFolder = trashFolder.getChildFile ("info");
    if (! filesFolder.createDirectory() || ! infoFolder.createDirectory())
        return false;

    const auto record = "[Trash Info]\nPath=" + escapedPath (file.getFullPathName())
                      + "\nDeletionDate=" + juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H:%M:%S") + "\n";

    for (int attempt = 1; attempt < 10000; ++attempt)
    {
        const auto name = candidateName (file, attempt);
        // The name may start with "~", which getChildFile would read as a home folder.
        const auto target = childFileNamed (filesFolder, name);
        const auto info = childFileNamed (infoFolder, name + kInfoSuffix);
        if (target.exists())
            continue;

        // The record is created only where none of that name exists, so two processes
        // trashing the same name at once never share one.
        const auto claimed = writeFileSafely (info, record.toStdString(), { ExistingFile::keep, 0600 });
        if (claimed.outcome == FileWriteResult::targetExists)
            continue;
        if (! claimed.ok())
            return false;

        if (file.moveFileTo (target))
            return true;

        info.deleteFile();
        return false;
    }
    return false;
}

} // namespace quillstrand::appkit
