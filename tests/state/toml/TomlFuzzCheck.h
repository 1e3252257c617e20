#pragma once

#include "state/toml/TomlReader.h"
#include "state/toml/TomlTreeEquality.h"
#include "state/toml/TomlWriter.h"

#include <string>

// The property the fuzz target checks, shared with the unit test that replays
// the fuzz corpus. The limits are small so that inputs of a few kilobytes
// reach the string and canonical limits too.
namespace tomlfuzz
{

inline constexpr std::uint64_t kDocumentLimit = 4096;
inline constexpr std::uint64_t kStringLimit = 200;

/** False when the reader accepted the text but writing it back breaks. */
inline bool roundTripHolds (const char* data, std::size_t size)
{
    const auto first = toml::parse (data, size, kDocumentLimit, kStringLimit);
    if (! first.ok)
    {
        const int code = static_cast<int> (first.error);
        return code >= 0 && code <= 31 && first.line >= 1 && first.column >= 1 && first.root.empty();
    }

    toml::Writer writer (kDocumentLimit, kStringLimit);
    writer.writeTable (first.root, {}, 0);
    if (writer.failed())
        return false;
    const std::string written = writer.takeText();

    toml::Writer measuring (kDocumentLimit, kStringLimit);
    if (! measuring.measure (first.root) || measuring.byteCount() != written.size())
        return false;

    const auto second = toml::parse (written, kDocumentLimit, kStringLimit);
    if (! second.ok || ! tomltest::sameTable (first.root, second.root))
        return false;

    std::string again;
    return toml::writeDocument (second.root, kDocumentLimit, kStringLimit, again) && again == written;
}

} // namespace tomlfuzz
