#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// UTF-8 checks and encoding shared by the TOML reader and writer and the other text readers.
namespace toml::utf8
{

/** Length of the valid UTF-8 sequence starting at p (1 to 4), or 0 when the
    bytes there are not one: bad lead byte, bad or missing continuation byte,
    overlong form, surrogate, or a code point above 10FFFF. */
inline int sequenceLength (const unsigned char* p, std::size_t available) noexcept
{
    const unsigned char b = p[0];
    if (b < 0x80)
        return 1;

    int length = 0;
    unsigned char low = 0x80, high = 0xBF;   // allowed range of the second byte
    if (b >= 0xC2 && b <= 0xDF)      { length = 2; }
    else if (b == 0xE0)              { length = 3; low = 0xA0; }
    else if (b >= 0xE1 && b <= 0xEC) { length = 3; }
    else if (b == 0xED)              { length = 3; high = 0x9F; }
    else if (b >= 0xEE && b <= 0xEF) { length = 3; }
    else if (b == 0xF0)              { length = 4; low = 0x90; }
    else if (b >= 0xF1 && b <= 0xF3) { length = 4; }
    else if (b == 0xF4)              { length = 4; high = 0x8F; }
    else return 0;

    if (available < static_cast<std::size_t> (length))
        return 0;
    if (p[1] < low || p[1] > high)
        return 0;
    for (int i = 2; i < length; ++i)
        if (p[i] < 0x80 || p[i] > 0xBF)
            return 0;
    return length;
}

/** True when the 8 bytes at p are all ASCII. */
inline bool allAscii8 (const unsigned char* p) noexcept
{
    std::uint64_t word;
    std::memcpy (&word, p, 8);
    return (word & 0x8080808080808080ull) == 0;
}

inline bool isValid (const char* text, std::size_t length) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*> (text);
    std::size_t i = 0;
    while (i < length)
    {
        if (i + 8 <= length && allAscii8 (p + i))
        {
            i += 8;
            continue;
        }
        const int n = sequenceLength (p + i, length - i);
        if (n == 0)
            return false;
        i += static_cast<std::size_t> (n);
    }
    return true;
}

inline bool isContinuation (unsigned char b) noexcept { return (b & 0xC0) == 0x80; }

/** Appends the UTF-8 bytes of a code point (at most 10FFFF, no surrogate) to out. */
inline void append (std::string& out, std::uint32_t codePoint)
{
    if (codePoint < 0x80)
    {
        out += static_cast<char> (codePoint);
    }
    else if (codePoint < 0x800)
    {
        out += static_cast<char> (0xC0 | (codePoint >> 6));
        out += static_cast<char> (0x80 | (codePoint & 0x3F));
    }
    else if (codePoint < 0x10000)
    {
        out += static_cast<char> (0xE0 | (codePoint >> 12));
        out += static_cast<char> (0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char> (0x80 | (codePoint & 0x3F));
    }
    else
    {
        out += static_cast<char> (0xF0 | (codePoint >> 18));
        out += static_cast<char> (0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char> (0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char> (0x80 | (codePoint & 0x3F));
    }
}

} // namespace toml::utf8
