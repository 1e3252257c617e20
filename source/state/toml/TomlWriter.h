#pragma once

#include "state/toml/TomlValue.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace toml
{

/** Writes a value tree as the one canonical text of the subset, or measures
    that text without building it. Both go through the same walk, so the
    measured length always equals the written length and both fail alike.

    A writer serves one document: make it, call writeTable on the root (empty
    path, depth 0) or measure, read the result, drop it. Any violation of a
    limit, or anything the subset cannot read back, sets the sticky failed
    flag; callers then use no part of the text. */
class Writer
{
public:
    Writer (std::uint64_t maxOutputBytes, std::uint64_t maxStringBytes);

    /** Appends one table and everything under it. */
    void writeTable (const Table& table, const std::string& path, int depth);

    /** Walks the root table as writeTable would, only counting; true when
        writing would succeed within maxOutputBytes. */
    bool measure (const Table& root);

    bool failed() const noexcept { return failed_; }
    const std::string& text() const noexcept { return text_; }
    std::string takeText() noexcept { return std::move (text_); }

    /** Bytes written (or counted by measure). */
    std::uint64_t byteCount() const noexcept { return byteCount_; }
    std::uint64_t entryCount() const noexcept { return entryCount_; }

    const std::uint64_t maxOutputBytes;
    const std::uint64_t maxStringBytes;

private:
    template <typename Sink> friend struct WalkImpl;

    std::string text_;
    std::uint64_t byteCount_ = 0;
    std::uint64_t entryCount_ = 0;
    bool failed_ = false;
};

/** Writes `root` on a fresh writer; false (and `out` untouched) when the write fails. */
bool writeDocument (const Table& root, std::uint64_t maxOutputBytes, std::uint64_t maxStringBytes, std::string& out);

/** Appends a key: bare when it is non-empty and only A-Z a-z 0-9 - _,
    otherwise quoted with appendEscaped's escapes. */
void writeKey (std::string& text, std::string_view key);

/** Appends one byte of a basic string, escaped where the subset needs it. */
void appendEscaped (std::string& text, unsigned char byte);

/** The shortest decimal (1 to 9 places) that reads back as the same float, as a
    Value of kind Decimal. Non-finite values and values too large for a decimal
    give places 0, which the writer refuses. */
Value decimalFromFloat (float x);

} // namespace toml
