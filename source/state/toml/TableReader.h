#pragma once

#include "state/toml/TomlValue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace toml
{

/** Kinds of schema problems; stable numbers, named through issueName. */
enum class Issue : int
{
    Missing = 0,      // a required key is absent
    WrongType = 1,    // a key holds another kind than the schema wants
    OutOfRange = 2,   // a number outside its range, or a size over a bound
    UnknownKey = 3,   // a key nothing looked up
    Refused = 4,      // rejected by the document reader for a reason named by `detail`
    Malformed = 5     // a value's text is malformed (e.g. an embedded block)
};

/** The issue's name ("Missing"), or "Unknown" for a code outside 0 to 5. */
const char* issueName (int code) noexcept;
const char* issueName (Issue code) noexcept;

/** One schema problem, at a key path such as ir[2].id and a 1-based line and column. */
struct Diagnostic
{
    Issue code = Issue::Missing;
    std::string path;
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    int detail = 0;   // the caller's reason for Refused; 0 otherwise
};

/** A path joined with one key, the key written as the writer writes keys
    (bare or quoted); no leading dot when the path is empty. */
std::string joinPath (std::string_view path, std::string_view key);

/** Reads one table against a closed schema: typed getters with ranges, a used
    flag per entry, and a diagnostic for every problem. A reader never stops on
    a problem; it records it and reports that nothing was read. The table and
    the diagnostics list must outlive the reader. */
class TableReader
{
public:
    TableReader (const Table& table, std::vector<Diagnostic>& diagnostics, std::string path);

    /** The key's value (marking it used), or nullptr; a required key that is
        absent gives Missing at the table's position. */
    const Value* lookup (std::string_view key, bool optional = false);

    /** A required Integer within the given bounds; false and `out` unchanged on any problem. */
    bool getInteger (std::string_view key, std::int64_t& out,
                     std::optional<std::int64_t> minimum = std::nullopt,
                     std::optional<std::int64_t> maximum = std::nullopt);

    /** A required Boolean; `out` unchanged on any problem. */
    void getBool (std::string_view key, bool& out);

    /** A String; false and `out` unchanged on any problem or when an optional key is absent. */
    bool getString (std::string_view key, std::string& out, bool optional = false);

    /** A Decimal (or an Integer of magnitude up to 900719925474099) as a double
        within the given bounds; false and `out` unchanged otherwise. */
    bool getDecimal (std::string_view key, double& out,
                     std::optional<double> minimum = std::nullopt,
                     std::optional<double> maximum = std::nullopt,
                     bool optional = false);

    /** Records Refused with `detail` for the key (marking it used when present). */
    void refuse (std::string_view key, int detail);

    /** Appends a diagnostic with exactly these fields. */
    void report (Issue issue, std::string path, std::uint32_t line, std::uint32_t column, int detail = 0);

    /** Once: UnknownKey for every entry nothing looked up, at the key's own position. */
    void finish();

    const Table& table() const noexcept { return table_; }
    const std::string& path() const noexcept { return path_; }

    /** This reader's path joined with a key. */
    std::string pathOf (std::string_view key) const { return joinPath (path_, key); }

private:
    void add (Issue issue, std::string_view key, std::uint32_t line, std::uint32_t column, int detail = 0);
    const Entry* use (std::string_view key);

    const Table& table_;
    std::vector<Diagnostic>& diagnostics_;
    std::string path_;
    std::vector<bool> used_;
    bool finished_ = false;
};

} // namespace toml
