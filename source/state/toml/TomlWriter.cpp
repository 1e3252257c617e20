#include "state/toml/TomlWriter.h"

namespace toml
{

Writer::Writer (std::uint64_t maxOutput, std::uint64_t maxString)
    : maxOutputBytes (maxOutput), maxStringBytes (maxString)
{
}

void Writer::writeTable (const Table&, const std::string&, int)
{
}

bool Writer::measure (const Table&)
{
    return ! failed_;
}

bool writeDocument (const Table& root, std::uint64_t maxOutputBytes, std::uint64_t maxStringBytes, std::string& out)
{
    Writer writer (maxOutputBytes, maxStringBytes);
    writer.writeTable (root, {}, 0);
    if (writer.failed())
        return false;
    out = writer.takeText();
    return true;
}

void writeKey (std::string&, std::string_view) {}
void appendEscaped (std::string&, unsigned char) {}

Value decimalFromFloat (float)
{
    return Value::makeDecimal (Decimal { 0, 0, false });
}

} // namespace toml
