/*
 * Checks one parsed table against the keys its caller asks for and copies out the values that have
 * the right kind and range. Each typed getter goes through lookup and use, which find the entry
 * and set its flag in used_; it then tests the kind before the range and writes `out` as its last
 * step. Problems reach the caller's diagnostics list through add, which puts the reader's path
 * before the key. Call finish after the last getter, since it reports the entries whose flag is
 * still clear.
 */
#include "state/toml/TableReader.h"

#include "state/toml/TomlWriter.h"

#include <cstdlib>

namespace toml
{

namespace
{
// Integers this large still convert to a decimal with one place (v x 10) within 2^53.
constexpr std::int64_t kMaxIntegerAsDecimal = 900719925474099;
constexpr std::int64_t kMaxScaled = 9007199254740992;   // 2^53

// Indexed by the number of decimal places, so entry n is 10^n; the check for 1 to 9 places in
// decimalToDouble keeps the index inside the ten entries.
constexpr double kPowersOfTen[] = { 1.0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9 };

/** The decimal as the double nearest scaled / 10^places; false for a decimal no valid tree holds. */
bool decimalToDouble (const Decimal& d, double& out)
{
    if (d.places < 1 || d.places > 9)
        return false;
    // Up to 2^53 every integer has an exact double, so the cast below loses nothing: 1250 with 2
    // places becomes 1250.0 / 100.0 = 12.5.
    if (d.scaled > kMaxScaled || d.scaled < -kMaxScaled)
        return false;
    // An integer has no minus zero, so the flag carries the sign and is valid only with scaled ==
    // 0.
    if (d.negativeZero)
    {
        if (d.scaled != 0)
            return false;
        out = -0.0;
        return true;
    }
    // Both operands are exact doubles, so one division gives the nearest result.
    out = static_cast<double> (d.scaled) / kPowersOfTen[d.places];
    return true;
}
} // namespace

const char* issueName (int code) noexcept
{
    static const char* const names[] = { "Missing", "WrongType", "OutOfRange", "UnknownKey", "Refused", "Malformed" };
    return code >= 0 && code <= 5 ? names[code] : "Unknown";
}

const char* issueName (Issue code) noexcept
{
    return issueName (static_cast<int> (code));
}

std::string joinPath (std::string_view path, std::string_view key)
{
    std::string result;
    // Room for the dot and two quotes; a key written with escapes can still make the string grow.
    result.reserve (path.size() + key.size() + 3);
    result.append (path);
    if (! path.empty())
        result.push_back ('.');
    writeKey (result, key);
    return result;
}

TableReader::TableReader (const Table& table, std::vector<Diagnostic>& diagnostics, std::string path)
    : table_ (table), diagnostics_ (diagnostics), path_ (std::move (path)), used_ (table.size(), false)
{
}

void TableReader::add (Issue issue, std::string_view key, std::uint32_t line, std::uint32_t column, int detail)
{
    diagnostics_.push_back (Diagnostic { issue, joinPath (path_, key), line, column, detail });
}

const Entry* TableReader::use (std::string_view key)
{
    // The entry lies in the table's own entry array, so its distance from the start is its index
    // in used_. That vector is sized once, in the constructor: the table must not gain entries
    // while a reader is working on it.
    const auto* entry = table_.findEntry (key);
    if (entry != nullptr)
        used_[static_cast<std::size_t> (entry - table_.entries().data())] = true;
    return entry;
}

const Value* TableReader::lookup (std::string_view key, bool optional)
{
    if (const auto* entry = use (key))
        return &entry->value;

    if (! optional)
        add (Issue::Missing, key, table_.line, table_.column);
    return nullptr;
}

bool TableReader::getInteger (std::string_view key, std::int64_t& out,
                              std::optional<std::int64_t> minimum, std::optional<std::int64_t> maximum)
{
    const auto* value = lookup (key);
    if (value == nullptr)
        return false;

    if (! value->isInteger())
    {
        // lookup has already marked the key as used, so finish does not report it a second time as
        // UnknownKey.
        add (Issue::WrongType, key, value->line, value->column);
        return false;
    }

    const auto v = value->asInteger();
    if ((minimum && v < *minimum) || (maximum && v > *maximum))
    {
        add (Issue::OutOfRange, key, value->line, value->column);
        return false;
    }

    out = v;
    return true;
}

void TableReader::getBool (std::string_view key, bool& out)
{
    const auto* value = lookup (key);
    if (value == nullptr)
        return;

    if (! value->isBoolean())
    {
        add (Issue::WrongType, key, value->line, value->column);
        return;
    }
    out = value->asBoolean();
}

bool TableReader::getString (std::string_view key, std::string& out, bool optional)
{
    const auto* value = lookup (key, optional);
    if (value == nullptr)
        return false;

    if (! value->isString())
    {
        add (Issue::WrongType, key, value->line, value->column);
        return false;
    }
    // The program's texts end at a NUL: a string holding one would be read cut short.
    if (value->asString().find ('\0') != std::string::npos)
    {
        add (Issue::Malformed, key, value->line, value->column);
        return false;
    }
    out = value->asString();
    return true;
}

bool TableReader::getDecimal (std::string_view key, double& out,
                              std::optional<double> minimum, std::optional<double> maximum, bool optional)
{
    const auto* value = lookup (key, optional);
    if (value == nullptr)
        return false;

    double result = 0.0;
    if (value->isInteger())
    {
        const auto v = value->asInteger();
        if (v > kMaxIntegerAsDecimal || v < -kMaxIntegerAsDecimal)
        {
            add (Issue::OutOfRange, key, value->line, value->column);
            return false;
        }
        // Cannot fail: v * 10 is at most 9007199254740990, just below kMaxScaled. The integer 7
        // goes in as 70 with one place and comes out as 7.0.
        decimalToDouble (Decimal { v * 10, 1, false }, result);
    }
    else if (value->isDecimal())
    {
        if (! decimalToDouble (value->asDecimal(), result))
        {
            add (Issue::OutOfRange, key, value->line, value->column);
            return false;
        }
    }
    else
    {
        add (Issue::WrongType, key, value->line, value->column);
        return false;
    }

    if ((minimum && result < *minimum) || (maximum && result > *maximum))
    {
        add (Issue::OutOfRange, key, value->line, value->column);
        return false;
    }

    out = result;
    return true;
}

void TableReader::refuse (std::string_view key, int detail)
{
    // Goes through use and not lookup, so an absent key gives one Refused at the table's position
    // and no Missing beside it.
    if (const auto* entry = use (key))
        add (Issue::Refused, key, entry->value.line, entry->value.column, detail);
    else
        add (Issue::Refused, key, table_.line, table_.column, detail);
}

void TableReader::report (Issue issue, std::string path, std::uint32_t line, std::uint32_t column, int detail)
{
    diagnostics_.push_back (Diagnostic { issue, std::move (path), line, column, detail });
}

void TableReader::finish()
{
    // A second pass would append each UnknownKey again.
    if (finished_)
        return;
    finished_ = true;

    const auto& entries = table_.entries();
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (! used_[i])
            add (Issue::UnknownKey, entries[i].key, entries[i].line, entries[i].column);
}

} // namespace toml
