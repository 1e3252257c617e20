#pragma once

#include <algorithm>
#include <string>

namespace testsupport
{
/** The piece `times` times over, for long and hostile texts built in the test. */
inline std::string repeated (const std::string& piece, int times)
{
    std::string text;
    text.reserve (piece.size() * (std::size_t) std::max (times, 0));
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

/** Empty elements of two attributes each, every element and attribute name a new one that
    sorts before all read so far: the order that costs the framework's sorted pool of names
    the most. 20,000 of them hold 60,000 names in about 760 kB. */
inline std::string distinctNamesDescending (int elements)
{
    std::string text;
    for (int i = elements; i-- > 0;)
    {
        const auto n = std::to_string (100000 + i);
        text += "<e" + n + " p" + n + "=\"1\" q" + n + "=\"1\"/>";
    }
    return text;
}
} // namespace testsupport
