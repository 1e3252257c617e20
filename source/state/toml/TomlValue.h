#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The value tree of the state document's TOML subset. Text is kept as raw
// UTF-8 bytes throughout (a string may hold a NUL), never as JUCE strings, so
// this layer has no framework dependency.
namespace toml
{

/** A fixed-point number: scaled / 10^places. The number of places is part of
    the value (2.50 is scaled 250, places 2). `negativeZero` is set only for a
    negative sign with all digits zero ("-0.0"), and then scaled is 0. */
struct Decimal
{
    std::int64_t scaled = 0;
    std::uint8_t places = 1;   // 1 to 9 in every valid decimal
    bool negativeZero = false;

    friend bool operator== (const Decimal&, const Decimal&) = default;
};

class Table;

/** One value of the tree: a tagged payload plus the position of its first
    character and the literal-block style flag. */
class Value
{
public:
    enum class Kind : int
    {
        String = 0,
        Integer = 1,
        Decimal = 2,
        Boolean = 3,
        Array = 4,      // scalars of one kind
        Table = 5,
        TableArray = 6
    };

    Value();   // the Boolean false
    Value (const Value&);
    Value& operator= (const Value&);
    Value (Value&&) noexcept;
    Value& operator= (Value&&) noexcept;
    ~Value();

    static Value makeString (std::string bytes, bool literalBlock = false);
    static Value makeInteger (std::int64_t value);
    static Value makeDecimal (Decimal value);
    static Value makeBoolean (bool value);
    static Value makeArray (std::vector<Value> elements);
    static Value makeTable (Table table);
    static Value makeTableArray (std::vector<Table> tables);

    Kind kind() const noexcept { return kind_; }
    bool isString() const noexcept     { return kind_ == Kind::String; }
    bool isInteger() const noexcept    { return kind_ == Kind::Integer; }
    bool isDecimal() const noexcept    { return kind_ == Kind::Decimal; }
    bool isBoolean() const noexcept    { return kind_ == Kind::Boolean; }
    bool isArray() const noexcept      { return kind_ == Kind::Array; }
    bool isTable() const noexcept      { return kind_ == Kind::Table; }
    bool isTableArray() const noexcept { return kind_ == Kind::TableArray; }
    bool isScalar() const noexcept     { return static_cast<int> (kind_) <= static_cast<int> (Kind::Boolean); }

    // Payload access; each requires the matching kind.
    const std::string& asString() const noexcept { return string_; }
    std::string& asString() noexcept             { return string_; }
    std::int64_t asInteger() const noexcept      { return integer_; }
    const Decimal& asDecimal() const noexcept    { return decimal_; }
    bool asBoolean() const noexcept              { return integer_ != 0; }
    const std::vector<Value>& asArray() const noexcept { return array_; }
    std::vector<Value>& asArray() noexcept             { return array_; }
    const Table& asTable() const noexcept { return *table_; }
    Table& asTable() noexcept             { return *table_; }
    const std::vector<Table>& asTableArray() const noexcept { return tables_; }
    std::vector<Table>& asTableArray() noexcept             { return tables_; }

    /** 1-based line and column (in code points) of the value's first character;
        0 for values built in code. */
    std::uint32_t line = 0;
    std::uint32_t column = 0;

    /** True only for a string read from a ''' block; the writer keeps that form where it can. */
    bool literalBlock = false;

private:
    Kind kind_ = Kind::Boolean;
    std::int64_t integer_ = 0;   // Integer and Boolean
    Decimal decimal_;
    std::string string_;
    std::vector<Value> array_;
    std::unique_ptr<Table> table_;
    std::vector<Table> tables_;
};

/** One key of a table with its value and the position of the key part. */
struct Entry
{
    std::string key;   // 0 to 256 bytes
    Value value;
    std::uint32_t line = 0;
    std::uint32_t column = 0;
};

/** A table: entries in the order their keys were first inserted, plus an
    ordered index (byte-wise key order) for lookups. */
class Table
{
public:
    enum class State : int
    {
        Implicit = 0,   // an intermediate part of a header's key path
        Dotted = 1,     // created or extended through dotted keys
        Defined = 2,    // defined by its own header, or made by a table-array header
        Inline = 3      // an inline table: closed to every later addition
    };

    Table() = default;

    const std::vector<Entry>& entries() const noexcept { return entries_; }
    Value& valueAt (std::size_t entryNumber) noexcept   { return entries_[entryNumber].value; }
    std::size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept       { return entries_.empty(); }

    /** The value for a key (exact bytes), or nullptr. */
    const Value* find (std::string_view key) const;
    Value* find (std::string_view key);

    /** The entry for a key, or nullptr. */
    const Entry* findEntry (std::string_view key) const;
    Entry* findEntry (std::string_view key);

    /** Appends an entry with line and column 0 to a table being built. When the
        key already exists nothing changes, the value is dropped and the result is false. */
    bool insert (std::string key, Value value);

    /** Appends an entry whose key is known to be absent, with the key's position. */
    Entry& append (std::string key, Value value, std::uint32_t keyLine, std::uint32_t keyColumn);

    /** Written as an inline table in braces. */
    bool inlineForm = false;
    State state = State::Defined;

    /** Position of the header's bracket, the inline table's brace or the key part
        that created the table; the root is at line 1, column 1. */
    std::uint32_t line = 0;
    std::uint32_t column = 0;

private:
    std::vector<Entry> entries_;
    std::map<std::string, std::uint32_t, std::less<>> index_;   // key -> entry number
};

} // namespace toml
