#pragma once

#include "state/toml/TomlReader.h"
#include "state/toml/TomlWriter.h"

#include <string>

// Content equality of two value trees: kinds, payloads and keys. Positions,
// table states, the literal-block style and the inline form are ignored, and
// keys are matched by name, because writing moves sub-tables after plain keys
// and may turn a dotted table inside braces into an inline one.
namespace tomltest
{

inline bool sameTable (const toml::Table& a, const toml::Table& b);

inline bool sameValue (const toml::Value& a, const toml::Value& b)
{
    if (a.kind() != b.kind())
        return false;

    switch (a.kind())
    {
        case toml::Value::Kind::String:  return a.asString() == b.asString();
        case toml::Value::Kind::Integer: return a.asInteger() == b.asInteger();
        case toml::Value::Kind::Decimal: return a.asDecimal() == b.asDecimal();
        case toml::Value::Kind::Boolean: return a.asBoolean() == b.asBoolean();
        case toml::Value::Kind::Array:
        {
            if (a.asArray().size() != b.asArray().size())
                return false;
            for (std::size_t i = 0; i < a.asArray().size(); ++i)
                if (! sameValue (a.asArray()[i], b.asArray()[i]))
                    return false;
            return true;
        }
        case toml::Value::Kind::Table: return sameTable (a.asTable(), b.asTable());
        case toml::Value::Kind::TableArray:
        {
            if (a.asTableArray().size() != b.asTableArray().size())
                return false;
            for (std::size_t i = 0; i < a.asTableArray().size(); ++i)
                if (! sameTable (a.asTableArray()[i], b.asTableArray()[i]))
                    return false;
            return true;
        }
    }
    return false;
}

inline bool sameTable (const toml::Table& a, const toml::Table& b)
{
    if (a.size() != b.size())
        return false;
    for (const auto& entry : a.entries())
    {
        const auto* other = b.find (entry.key);
        if (other == nullptr || ! sameValue (entry.value, *other))
            return false;
    }
    return true;
}

} // namespace tomltest
