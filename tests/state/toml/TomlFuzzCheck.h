#pragma once

#include "state/toml/TomlReader.h"
#include "state/toml/TomlTreeEquality.h"
#include "state/toml/TomlWriter.h"

#include <string>

// The property the fuzz target checks, shared with the unit test that replays
// the fuzz corpus. The limits are small and vary with the input's length, so
// that inputs of a few kilobytes reach the string and canonical limits too.
namespace tomlfuzz
{

/** False when the reader accepted the text but writing it back breaks. */
inline bool roundTripHolds (const char* data, std::size_t size)
{
    constexpr std::uint64_t stringLimitChoices[] = { 16, 200, 1u << 20 };
    const std::uint64_t stringLimit = stringLimitChoices[size % 3];
    const std::uint64_t documentLimit = (size / 3) % 2 == 0 ? 4096 : size + 16;

    const auto first = toml::parse (data, size, documentLimit, stringLimit);
    if (! first.ok)
    {
        const int code = static_cast<int> (first.error);
        return code >= 0 && code <= 31 && first.line >= 1 && first.column >= 1 && first.root.empty();
    }

    toml::Writer writer (documentLimit, stringLimit);
    writer.writeTable (first.root, {}, 0);
    if (writer.failed())
        return false;
    const std::string written = writer.takeText();

    toml::Writer measuring (documentLimit, stringLimit);
    if (! measuring.measure (first.root) || measuring.byteCount() != written.size())
        return false;

    const auto second = toml::parse (written, documentLimit, stringLimit);
    if (! second.ok || ! tomltest::sameTable (first.root, second.root))
        return false;

    std::string again;
    return toml::writeDocument (second.root, documentLimit, stringLimit, again) && again == written;
}

} // namespace tomlfuzz
