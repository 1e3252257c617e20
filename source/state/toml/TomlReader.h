#pragma once

#include "state/toml/TomlValue.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace toml
{

/** Why a text was refused. The numbers are stable: they are shown to users as
    names through parseErrorName. */
enum class ParseError : int
{
    DocumentLimit = 0,
    CanonicalLimit = 1,
    Bom = 2,
    InvalidUtf8 = 3,
    InvalidControl = 4,
    BareCarriageReturn = 5,
    ExpectedKey = 6,
    KeyLimit = 7,
    DepthLimit = 8,
    ExpectedEquals = 9,
    ExpectedValue = 10,
    UnsupportedValue = 11,
    UnterminatedString = 12,
    StringLimit = 13,
    InvalidEscape = 14,
    InvalidUnicodeEscape = 15,
    InvalidNumber = 16,
    IntegerRange = 17,
    DecimalScale = 18,
    DecimalRange = 19,
    ExpectedArraySeparator = 20,
    UnterminatedArray = 21,
    MixedArray = 22,
    ArrayLimit = 23,
    ExpectedHeaderEnd = 24,
    TrailingCharacters = 25,
    DuplicateKey = 26,
    RedefinedTable = 27,
    TableValueConflict = 28,
    EntryLimit = 29,
    UnterminatedInlineTable = 30,
    ExpectedInlineTableSeparator = 31
};

/** The error's name ("DuplicateKey"), or "Unknown" for a code outside 0 to 31. */
const char* parseErrorName (int code) noexcept;
const char* parseErrorName (ParseError code) noexcept;

/** Fixed limits of the subset (the document and string limits are the caller's). */
inline constexpr std::size_t kMaxKeyBytes = 256;
inline constexpr int kMaxKeyParts = 16;
inline constexpr std::size_t kMaxArrayElements = 65536;
inline constexpr std::uint64_t kMaxEntries = 65536;
inline constexpr int kMaxDecimalPlaces = 9;
inline constexpr std::uint64_t kMaxDecimalDigits = 9007199254740992ull;   // 2^53

/** Either the whole tree (ok) or the first error with its 1-based line and its
    column counted in code points. A failure carries no partial tree. */
struct ParseResult
{
    bool ok = false;
    Table root;
    ParseError error = ParseError::DocumentLimit;
    int line = 0;
    int column = 0;

    explicit operator bool() const noexcept { return ok; }
};

/** Reads a whole text of the subset. The text is a byte range and need not be
    terminated. A text longer than documentLimit, or a string value longer than
    stringLimit, is refused; so is a tree the writer could not write back within
    the same limits. */
ParseResult parse (const char* text, std::size_t length,
                   std::uint64_t documentLimit, std::uint64_t stringLimit);

inline ParseResult parse (std::string_view text, std::uint64_t documentLimit, std::uint64_t stringLimit)
{
    return parse (text.data(), text.size(), documentLimit, stringLimit);
}

} // namespace toml
