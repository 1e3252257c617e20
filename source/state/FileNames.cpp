/*
 * Shortens text to a UTF-8 byte limit and joins a plain file name to a folder.
 */
#include "state/FileNames.h"

juce::String utf8PrefixWithin (const juce::String& text, size_t maxBytes)
{
    if (text.getNumBytesAsUTF8() <= maxBytes)
        return text;

    auto start = text.toUTF8();
    auto end = start;
    size_t bytes = 0;
    while (! end.isEmpty())
    {
        // With maxBytes 4, "abcé" stops after 3 bytes, because the two-byte "é" would make 5.
        const auto next = bytes + juce::CharPointer_UTF8::getBytesRequiredFor (*end);
        if (next > maxBytes)
            break;
        bytes = next;
        ++end;
    }
    return juce::String (start, end);
}

juce::File childFileNamed (const juce::File& folder, const juce::String& name)
{
    if (folder == juce::File() || name.isEmpty() || name == "." || name == ".." || name.containsChar ('/'))
        return {};
    return juce::File (juce::File::addTrailingSeparator (folder.getFullPathName()) + name);
}
