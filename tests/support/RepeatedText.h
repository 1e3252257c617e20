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
} // namespace testsupport
