#include "appkit/FreedesktopTrash.h"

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

    juce::String candidateName (const juce::File& file, int attempt)
    {
        if (attempt == 1)
            return file.getFileName();
        return file.getFileNameWithoutExtension() + "." + juce::String (attempt) + file.getFileExtension();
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
        const auto target = filesFolder.getChildFile (name);
        const auto info = infoFolder.getChildFile (name + ".trashinfo");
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
