/*
 * Scans XML text without building a tree and reports the first limit it breaks. The text is cut at
 * its first zero byte, measured, searched for document type markers, and then walked tag by tag
 * with running counts. Malformed text is not refused as such, so a result of none does not mean
 * that the text will parse.
 */
#include "state/XmlPreflight.h"

#include <algorithm>
#include <cstring>

namespace
{
char lowerAscii (char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c;
}

// The framework finds "<!DOCTYPE" only at the document's start, after a header, comments and
// processing instructions, and "<!entity" in any case inside it; text holding either anywhere
// is no text of ours.
bool holdsDocumentType (const char* text, std::size_t size) noexcept
{
    static constexpr const char* kMarkers[] = { "<!doctype", "<!entity" };
    // Written as i + 1 < size because size - 1 would wrap round for an empty text.
    for (std::size_t i = 0; i + 1 < size; ++i)
    {
        if (text[i] != '<' || text[i + 1] != '!')
            continue;
        for (const auto* marker : kMarkers)
        {
            const auto length = std::strlen (marker);
            std::size_t n = 2;
            while (n < length && i + n < size && lowerAscii (text[i + n]) == marker[n])
                ++n;
            if (n == length)
                return true;
        }
    }
    return false;
}

// The offset just past the first occurrence of `end` at or after `from`; size when none.
std::size_t skipPast (const char* text, std::size_t size, std::size_t from, const char* end) noexcept
{
    const auto length = std::strlen (end);
    for (std::size_t i = from; i + length <= size; ++i)
        if (std::memcmp (text + i, end, length) == 0)
            return i + length;
    return size;
}

bool startsWith (const char* text, std::size_t size, std::size_t at, const char* prefix) noexcept
{
    const auto length = std::strlen (prefix);
    return at + length <= size && std::memcmp (text + at, prefix, length) == 0;
}
} // namespace

XmlRefusal preflightXml (const char* text, std::size_t size, const XmlLimits& limits) noexcept
{
    // Without text there is nothing to bound, and the search below needs a real pointer.
    if (text == nullptr)
        return XmlRefusal::none;

    size = (std::size_t) (std::find (text, text + size, '\0') - text);
    if (size > limits.maxBytes)
        return XmlRefusal::tooLarge;
    if (holdsDocumentType (text, size))
        return XmlRefusal::documentType;

    int depth = 0, elements = 0, attributes = 0;
    std::uint64_t referenceCopy = 0;

    // Tags as the framework's parser reads them; text between them needs no bound, and a
    // construct left open ends the pass (the parser then fails on it).
    std::size_t i = 0;
    while (i < size)
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }

        if (startsWith (text, size, i, "<!--"))
        {
            // The search starts after the opener, so the dashes of "<!-->" cannot also close it.
            // Tags and quotes inside the skipped part count towards no limit.
            i = skipPast (text, size, i + 4, "-->");
        }
        else if (startsWith (text, size, i, "<![CDATA["))
        {
            i = skipPast (text, size, i + 9, "]]>");
        }
        else if (startsWith (text, size, i, "<?"))
        {
            i = skipPast (text, size, i + 2, "?>");
        }
        else if (startsWith (text, size, i, "</"))
        {
            // Stopping at zero keeps stray end tags from building up a negative depth that would
            // let later elements nest beyond the limit.
            depth = std::max (0, depth - 1);
            i = skipPast (text, size, i + 2, ">");
        }
        else
        {
            // Whatever else begins with '<' counts as an element, whether or not a valid name
            // follows.
            if (++elements > limits.maxElements)
                return XmlRefusal::tooManyElements;

            int ownAttributes = 0;
            bool closed = false, empty = false;
            for (++i; i < size && ! closed; ++i)
            {
                const char c = text[i];
                // An attribute is counted by its opening quote. Its value is consumed here, so a
                // '>' or '/' inside it cannot end the tag.
                if (c == '"' || c == '\'')
                {
                    if (++ownAttributes > limits.maxAttributesPerElement || ++attributes > limits.maxAttributes)
                        return XmlRefusal::tooManyAttributes;

                    // The value is copied whole at each reference in it.
                    const auto valueStart = i + 1;
                    for (++i; i < size && text[i] != c; ++i)
                        if (text[i] == '&')
                        {
                            // Adds the bytes from the value's start through this '&'. For
                            // ab&lt;c&gt; the two references add 3 and 8, 11 in all, so many
                            // references in one long value add up roughly with the square of its
                            // length.
                            referenceCopy += (std::uint64_t) (i - valueStart) + 1;
                            if (referenceCopy > limits.maxReferenceCopy)
                                return XmlRefusal::tooManyReferences;
                        }
                }
                else if (c == '>')
                {
                    closed = true;
                    empty = text[i - 1] == '/';
                }
            }

            // Only a tag that stays open adds a level: <a><b/></a> reaches depth 1. With a limit
            // of 32, the 33rd element open at once is refused.
            if (closed && ! empty && ++depth > limits.maxDepth)
                return XmlRefusal::tooDeep;
        }
    }

    return XmlRefusal::none;
}

XmlRefusal preflightXml (const juce::String& text, const XmlLimits& limits)
{
    // The size must be in bytes, not characters, or text beyond ASCII would be checked only in
    // part.
    return preflightXml (text.toRawUTF8(), text.getNumBytesAsUTF8(), limits);
}

const char* xmlRefusalName (XmlRefusal refusal) noexcept
{
    switch (refusal)
    {
        case XmlRefusal::none:              return "";
        case XmlRefusal::documentType:      return "DocumentType";
        case XmlRefusal::tooLarge:          return "DocumentLimit";
        case XmlRefusal::tooDeep:           return "DepthLimit";
        case XmlRefusal::tooManyElements:   return "ElementLimit";
        case XmlRefusal::tooManyAttributes: return "AttributeLimit";
        case XmlRefusal::tooManyReferences: return "ReferenceLimit";
    }
    return "";
}
