#include "appkit/FreedesktopTrash.h"

#include <fcntl.h>
#include <unistd.h>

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

    // Creates the info file only when no record of that name exists, so two
    // processes trashing the same name at once never share one record.
    bool claimInfoFile (const juce::File& info, const juce::String& text)
    {
        const auto fd = ::open (info.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0)
            return false;

        const auto utf8 = text.toStdString();
        const auto written = ::write (fd, utf8.data(), utf8.size());
        const auto closed = ::close (fd);
        if (written != (ssize_t) utf8.size() || closed != 0)
        {
            info.deleteFile();
            return false;
        }
        return true;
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
        if (target.exists() || ! claimInfoFile (info, record))
            continue;

        if (file.moveFileTo (target))
            return true;

        info.deleteFile();
        return false;
    }
    return false;
}

} // namespace quillstrand::appkit
