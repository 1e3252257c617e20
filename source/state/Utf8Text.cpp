/*
 * Copies text while checking it one sequence at a time: the helper measures the sequence at the
 * current position, and the loop appends that many bytes or, on 0, a replacement character. Both
 * overloads end in this loop, and empty input gives an empty string.
 */
#include "state/Utf8Text.h"

namespace
{
    /** Length of the valid UTF-8 sequence at p (no overlongs, no surrogates, at most U+10FFFF), 0 when invalid. */
    size_t validSequenceLength (const unsigned char* p, size_t remaining)
    {
        const unsigned char c = p[0];

        if (c < 0x80)
            return 1;

        // The bound is tested first, so a sequence cut off by the end of the input is invalid and
        // nothing past it is read.
        auto cont = [&] (size_t i) { return i < remaining && (p[i] & 0xc0) == 0x80; };

        if (c >= 0xc2 && c <= 0xdf)
            return cont (1) ? 2 : 0;

        if (c >= 0xe0 && c <= 0xef)
        {
            if (! cont (1) || ! cont (2))
                return 0;
            if (c == 0xe0 && p[1] < 0xa0) return 0;   // overlong
            if (c == 0xed && p[1] > 0x9f) return 0;   // surrogate
            return 3;
        }

        if (c >= 0xf0 && c <= 0xf4)
        {
            if (! cont (1) || ! cont (2) || ! cont (3))
                return 0;
            if (c == 0xf0 && p[1] < 0x90) return 0;   // overlong
            if (c == 0xf4 && p[1] > 0x8f) return 0;   // above U+10FFFF
            return 4;
        }

        return 0;
    }
}

std::string utf8Text (const char* bytes, size_t size)
{
    std::string out;
    out.reserve (size);
    const auto* p = reinterpret_cast<const unsigned char*> (bytes);
    size_t i = 0;

    while (i < size)
    {
        const size_t n = validSequenceLength (p + i, size - i);

        if (n == 0)
        {
            out += "\xef\xbf\xbd";
            // Moving on by one byte keeps a character that follows a broken lead byte: E2 41 gives
            // U+FFFD, then "A".
            ++i;
        }
        else
        {
            out.append (bytes + i, n);
            i += n;
        }
    }

    return out;
}

std::string utf8Text (const juce::String& text)
{
    const char* raw = text.toRawUTF8();
    return utf8Text (raw, std::strlen (raw));
}
