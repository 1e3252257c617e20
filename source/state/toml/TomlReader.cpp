#include "state/toml/TomlReader.h"

namespace toml
{

const char* parseErrorName (int code) noexcept
{
    static const char* const names[] = {
        "DocumentLimit", "CanonicalLimit", "Bom", "InvalidUtf8", "InvalidControl",
        "BareCarriageReturn", "ExpectedKey", "KeyLimit", "DepthLimit", "ExpectedEquals",
        "ExpectedValue", "UnsupportedValue", "UnterminatedString", "StringLimit", "InvalidEscape",
        "InvalidUnicodeEscape", "InvalidNumber", "IntegerRange", "DecimalScale", "DecimalRange",
        "ExpectedArraySeparator", "UnterminatedArray", "MixedArray", "ArrayLimit", "ExpectedHeaderEnd",
        "TrailingCharacters", "DuplicateKey", "RedefinedTable", "TableValueConflict", "EntryLimit",
        "UnterminatedInlineTable", "ExpectedInlineTableSeparator"
    };
    return code >= 0 && code <= 31 ? names[code] : "Unknown";
}

const char* parseErrorName (ParseError code) noexcept
{
    return parseErrorName (static_cast<int> (code));
}

ParseResult parse (const char*, std::size_t, std::uint64_t, std::uint64_t)
{
    ParseResult result;
    result.ok = true;
    result.root.line = 1;
    result.root.column = 1;
    return result;
}

} // namespace toml
