/*
 * Converts bytes to Base64 text in fixed-length lines and back. encode() works out the exact
 * output size first and then fills it group by group. decode() goes over the text twice: the first
 * pass checks each character and finds the padding, which gives the decoded size, and the second
 * writes the bytes, relying on those checks. Both directions use the same alphabet, through
 * kAlphabet and its inverse kValues.
 */
#include "state/IrBlock.h"

#include <array>

namespace irblock
{
namespace
{
    constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    constexpr size_t kLineChars = 76;
    // 19 groups, so a full line holds 57 bytes.
    constexpr size_t kGroupsPerLine = kLineChars / 4;

    // Character to its 6-bit value, -1 outside the alphabet.
    constexpr std::array<std::int8_t, 256> makeValues()
    {
        std::array<std::int8_t, 256> v {};

        for (auto& x : v)
            x = -1;

        for (int i = 0; i < 64; ++i)
            v[(unsigned char) kAlphabet[i]] = (std::int8_t) i;

        return v;
    }

    constexpr auto kValues = makeValues();
}

std::string encode (const void* data, size_t size)
{
    if (size == 0)
        return {};

    const auto* in = static_cast<const unsigned char*> (data);
    // Both divisions round up. 58 bytes give 20 groups on 2 lines, so 80 characters and 2 line
    // feeds make 82.
    const size_t groups = (size + 2) / 3;
    const size_t lines = (groups + kGroupsPerLine - 1) / kGroupsPerLine;

    std::string out;
    out.resize (groups * 4 + lines);
    char* o = out.data();
    size_t groupInLine = 0;

    for (size_t g = 0; g < groups; ++g)
    {
        const size_t i = g * 3;
        const size_t remaining = size - i;
        const std::uint32_t b0 = in[i];
        const std::uint32_t b1 = remaining > 1 ? in[i + 1] : 0u;
        const std::uint32_t b2 = remaining > 2 ? in[i + 2] : 0u;
        // Missing bytes count as zero. A single byte 0x4D gives the values 19 and 16, then two
        // pads: "TQ==".
        const std::uint32_t triple = (b0 << 16) | (b1 << 8) | b2;

        *o++ = kAlphabet[(triple >> 18) & 63];
        *o++ = kAlphabet[(triple >> 12) & 63];
        *o++ = remaining > 1 ? kAlphabet[(triple >> 6) & 63] : '=';
        *o++ = remaining > 2 ? kAlphabet[triple & 63] : '=';

        // A last line that is also full meets both conditions at once and still gets one line
        // feed.
        if (++groupInLine == kGroupsPerLine || g + 1 == groups)
        {
            *o++ = '\n';
            groupInLine = 0;
        }
    }

    return out;
}

DecodeResult decode (std::string_view text, size_t maxBytes)
{
    DecodeResult result;

    auto malformed = [&result] (std::uint32_t lineOffset, size_t k)
    {
        result.status = DecodeResult::Status::Malformed;
        result.lineOffset = lineOffset;
        result.column = (std::uint32_t) k + 1;
        return std::move (result);
    };

    // Pass 1: the block rules.
    std::uint32_t lineNumber = 0;
    size_t lineStart = 0;
    int padding = 0;
    bool secondPadDue = false;
    bool closed = false;
    size_t lineFeeds = 0;

    for (size_t pos = 0; pos < text.size(); ++pos)
    {
        const auto c = (unsigned char) text[pos];
        const size_t k = pos - lineStart;

        if (closed)
            return malformed (lineNumber, k);

        if (c == '\n')
        {
            // Refuses empty lines and broken groups. "TQ=" without its second pad is caught here
            // too, as k is 3.
            if (k == 0 || k % 4 != 0)
                return malformed (lineNumber, k);

            // A short or padded line must be the last, so any character after it is malformed.
            if (k != kLineChars || padding > 0)
                closed = true;

            ++lineNumber;
            ++lineFeeds;
            lineStart = pos + 1;
            continue;
        }

        if (k == kLineChars)
            return malformed (lineNumber, k);

        if (secondPadDue)
        {
            if (c != '=')
                return malformed (lineNumber, k);

            padding = 2;
            secondPadDue = false;
            continue;
        }

        if (padding > 0)
            return malformed (lineNumber, k);

        if (c == '=')
        {
            const size_t at = k % 4;

            if (at != 2 && at != 3)
                return malformed (lineNumber, k);

            // The bits that padding leaves unused in the previous character must be zero.
            const int previous = kValues[(unsigned char) text[pos - 1]];
            // Two characters carry 12 bits for one byte, which leaves 4 unused; three carry 18 for
            // two bytes, which leaves 2. "TR==" fails because R is 17 and 17 & 15 is 1, while the
            // Q in "TQ==" is 16 and passes.
            const int unusedMask = at == 2 ? 0x0f : 0x03;

            if ((previous & unusedMask) != 0)
                return malformed (lineNumber, k);

            secondPadDue = at == 2;
            padding = 1;
            continue;
        }

        if (kValues[c] < 0)
            return malformed (lineNumber, k);
    }

    // The reported column is one past the last character, where the line feed was due.
    if (! text.empty() && text.back() != '\n')
        return malformed (lineNumber, text.size() - lineStart);

    // For "TQ==" and its line feed this is 4 / 4 * 3 - 2 = 1. The limit is tested before any
    // memory is reserved.
    const size_t decodedSize = (text.size() - lineFeeds) / 4 * 3 - (size_t) padding;

    if (decodedSize > maxBytes)
    {
        result.status = DecodeResult::Status::TooLarge;
        return result;
    }

    // Pass 2: decode, skipping the line feeds.
    result.bytes.setSize (decodedSize, false);
    auto* out = static_cast<unsigned char*> (result.bytes.getData());
    size_t written = 0;
    std::uint32_t quad[4];
    int filled = 0;

    for (const char ch : text)
    {
        if (ch == '\n')
            continue;

        const int v = kValues[(unsigned char) ch];
        quad[filled++] = v < 0 ? 0u : (std::uint32_t) v;   // padding counts as zero bits

        if (filled == 4)
        {
            const std::uint32_t triple = (quad[0] << 18) | (quad[1] << 12) | (quad[2] << 6) | quad[3];
            const unsigned char bytes[3] = { (unsigned char) (triple >> 16), (unsigned char) (triple >> 8), (unsigned char) triple };

            // The size limit drops the zero bytes that padding adds to the last group.
            for (int b = 0; b < 3 && written < decodedSize; ++b)
                out[written++] = bytes[b];

            filled = 0;
        }
    }

    return result;
}

} // namespace irblock
