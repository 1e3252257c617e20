/*
 * Builds, copies and searches the value tree. Each make function starts from a default Value, sets
 * the kind and fills the one matching payload. A Table holds its entries in insertion order beside
 * a map from key to entry number. Both grow together in append, which insert calls after its
 * duplicate check, and find reads the map through findEntry.
 */
#include "state/toml/TomlValue.h"

#include <type_traits>

namespace toml
{

// The reader keeps pointers to tables while their parents grow: moves must not
// fall back to copies (which would re-home every nested table).
static_assert (std::is_nothrow_move_constructible_v<Entry>);
static_assert (std::is_nothrow_move_constructible_v<Table>);

// Defined here, where Table is complete, because the unique_ptr member must be able to destroy a
// Table.
Value::Value() = default;
Value::~Value() = default;
Value::Value (Value&&) noexcept = default;
Value& Value::operator= (Value&&) noexcept = default;

Value::Value (const Value& other)
    : line (other.line),
      column (other.column),
      literalBlock (other.literalBlock),
      kind_ (other.kind_),
      integer_ (other.integer_),
      decimal_ (other.decimal_),
      string_ (other.string_),
      array_ (other.array_),
      table_ (other.table_ != nullptr ? std::make_unique<Table> (*other.table_) : nullptr),
      tables_ (other.tables_)
{
}

Value& Value::operator= (const Value& other)
{
    if (this != &other)
    {
        // The copy is finished before the old payload is released, so assigning from a value
        // inside this one's own tree works.
        Value copy (other);
        *this = std::move (copy);
    }
    return *this;
}

Value Value::makeString (std::string bytes, bool literal)
{
    Value v;
    v.kind_ = Kind::String;
    v.string_ = std::move (bytes);
    v.literalBlock = literal;
    return v;
}

Value Value::makeInteger (std::int64_t value)
{
    Value v;
    v.kind_ = Kind::Integer;
    v.integer_ = value;
    return v;
}

Value Value::makeDecimal (Decimal value)
{
    Value v;
    v.kind_ = Kind::Decimal;
    v.decimal_ = value;
    return v;
}

Value Value::makeBoolean (bool value)
{
    Value v;
    v.kind_ = Kind::Boolean;
    v.integer_ = value ? 1 : 0;
    return v;
}

Value Value::makeArray (std::vector<Value> elements)
{
    Value v;
    v.kind_ = Kind::Array;
    v.array_ = std::move (elements);
    return v;
}

Value Value::makeTable (Table table)
{
    Value v;
    v.kind_ = Kind::Table;
    v.table_ = std::make_unique<Table> (std::move (table));
    return v;
}

Value Value::makeTableArray (std::vector<Table> tables)
{
    Value v;
    v.kind_ = Kind::TableArray;
    v.tables_ = std::move (tables);
    return v;
}

const Entry* Table::findEntry (std::string_view key) const
{
    const auto it = index_.find (key);
    // The pointer aims into the entries vector, so it holds only until a later append makes the
    // vector grow.
    return it == index_.end() ? nullptr : &entries_[it->second];
}

Entry* Table::findEntry (std::string_view key)
{
    const auto it = index_.find (key);
    return it == index_.end() ? nullptr : &entries_[it->second];
}

const Value* Table::find (std::string_view key) const
{
    const auto* entry = findEntry (key);
    return entry != nullptr ? &entry->value : nullptr;
}

Value* Table::find (std::string_view key)
{
    auto* entry = findEntry (key);
    return entry != nullptr ? &entry->value : nullptr;
}

bool Table::insert (std::string key, Value value)
{
    if (index_.find (key) != index_.end())
        return false;

    append (std::move (key), std::move (value), 0, 0);
    return true;
}

Entry& Table::append (std::string key, Value value, std::uint32_t keyLine, std::uint32_t keyColumn)
{
    const auto number = static_cast<std::uint32_t> (entries_.size());
    // The index copies the key before the next line moves it away. For a key already present,
    // emplace would keep the old number and the new entry could not be found, hence the rule that
    // the key is absent.
    index_.emplace (key, number);
    entries_.push_back (Entry { std::move (key), std::move (value), keyLine, keyColumn });
    return entries_.back();
}

} // namespace toml
