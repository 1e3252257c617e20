/*
 * Turns a table tree into TOML text, or runs the same walk only to check the tree and count its
 * bytes. WalkImpl::table writes one table's body in three passes and calls itself for sections,
 * while putValue hands each value to the function for its kind. The walk's output goes through
 * put, which enforces the byte limit. A failure sets the Writer's failed flag, after which put
 * refuses and false travels up through the callers. Neither writeTable nor measure resets the flag
 * and counts, so a second walk on the same Writer adds to them.
 */
#include "state/toml/TomlWriter.h"

#include "state/toml/TomlUtf8.h"

#include <cmath>

namespace toml
{

namespace
{
// These five match the subset limits declared in TomlReader.h. Change both together, or the text
// written here could exceed the limits declared there.
constexpr std::uint64_t kMaxEntryCount = 65536;
constexpr std::size_t kMaxArraySize = 65536;
constexpr std::size_t kMaxKeyLength = 256;
constexpr int kMaxDepth = 16;
constexpr std::uint64_t kMaxMagnitude = 9007199254740992ull;   // 2^53

// Indexed by the number of decimal places, 0 to 9.
constexpr std::uint64_t kPowersOfTen[] = { 1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull,
                                           1000000ull, 10000000ull, 100000000ull, 1000000000ull };

bool isBareKeyByte (unsigned char c) noexcept
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

/** True for the bytes a basic string must escape. */
bool needsEscape (unsigned char c) noexcept
{
    return (c < 0x20 && c != '\t') || c == 0x7F || c == '"' || c == '\\';
}

/** The escape for one byte (which needsEscape) into out; returns its length. */
int escapeByte (unsigned char c, char* out) noexcept
{
    out[0] = '\\';
    switch (c)
    {
        case '\b': out[1] = 'b'; return 2;
        case '\n': out[1] = 'n'; return 2;
        case '\f': out[1] = 'f'; return 2;
        case '\r': out[1] = 'r'; return 2;
        case '"':  out[1] = '"'; return 2;
        case '\\': out[1] = '\\'; return 2;
        default: break;
    }
    static const char hex[] = "0123456789ABCDEF";
    out[1] = 'u';
    out[2] = '0';
    out[3] = '0';
    out[4] = hex[c >> 4];
    out[5] = hex[c & 15];
    return 6;
}

bool isBareKey (std::string_view key) noexcept
{
    if (key.empty())
        return false;
    for (const char c : key)
        if (! isBareKeyByte (static_cast<unsigned char> (c)))
            return false;
    return true;
}

/** Content that can stand unchanged between ''' delimiters and read back the same. */
bool fitsLiteralBlock (std::string_view s) noexcept
{
    // A branch-free pass over the bytes (it vectorises), then a search for the delimiter.
    bool control = false;
    for (const char ch : s)
    {
        const auto c = static_cast<unsigned char> (ch);
        // CR counts as a control byte here, so text holding one falls back to a quoted form, where
        // it is written as \r.
        control |= (c < 0x20 && c != '\t' && c != '\n') || c == 0x7F;
    }
    return ! control && s.find ("'''") == std::string_view::npos;
}

/** Appends to a text, or only counts: the walk below runs on either, so the
    measured length is the written length by construction. Appending stops at
    the output limit; that is the same failure a later check would find. */
struct TextSink
{
    std::string& text;
    static constexpr bool writes = true;
    void add (const char* data, std::size_t n) { text.append (data, n); }
};

struct CountSink
{
    static constexpr bool writes = false;
    void add (const char*, std::size_t) {}
};

} // namespace

template <typename Sink>
struct WalkImpl
{
    Writer& w;
    Sink sink;

    bool fail()
    {
        w.failed_ = true;
        return false;
    }

    bool put (const char* data, std::size_t n)
    {
        if (w.failed_)
            return false;
        // This check lets byteCount_ reach at most maxOutputBytes, so the subtraction does not
        // wrap, while adding n to the count could. With a limit of 10 and 8 bytes put, 2 more fit
        // and 3 fail.
        if (n > w.maxOutputBytes - w.byteCount_)
            return fail();
        sink.add (data, n);
        w.byteCount_ += n;
        return true;
    }

    bool put (std::string_view s) { return put (s.data(), s.size()); }
    bool put (char c) { return put (&c, 1); }

    // The count runs over the whole document. A key costs one and each element of a table array
    // one more, so a key holding 3 tables costs 4 plus whatever those tables contain.
    bool countEntry()
    {
        if (++w.entryCount_ > kMaxEntryCount)
            return fail();
        return true;
    }

    bool checkKey (std::string_view key)
    {
        if (key.size() > kMaxKeyLength || ! utf8::isValid (key.data(), key.size()))
            return fail();
        return true;
    }

    /** Bytes as a basic string body; in a multi-line body LF stays raw and a
        quote stays raw unless another quote or the closing delimiter follows. */
    bool putEscaped (std::string_view s, bool multiLine)
    {
        const auto* p = reinterpret_cast<const unsigned char*> (s.data());
        const std::size_t n = s.size();
        std::size_t runStart = 0;
        for (std::size_t i = 0; i < n; ++i)
        {
            const unsigned char c = p[i];
            if (! needsEscape (c))
                continue;
            // In a multi-line body a""b becomes a\""b: the first quote has a quote after it and is
            // escaped, the second is followed by b and stays raw. A quote at the very end is
            // escaped, so it cannot merge with the closing delimiter.
            if (multiLine && (c == '\n' || (c == '"' && i + 1 < n && p[i + 1] != '"')))
                continue;

            // Bytes that need no escape are gathered and put in one call. The run ends just before
            // the byte to escape and the next one starts right after it.
            if (! put (s.data() + runStart, i - runStart))
                return false;
            char buffer[6];
            if (! put (buffer, static_cast<std::size_t> (escapeByte (c, buffer))))
                return false;
            runStart = i + 1;
        }
        return put (s.data() + runStart, n - runStart);
    }

    bool putKey (std::string_view key)
    {
        if (isBareKey (key))
            return put (key);
        return put ('"') && putEscaped (key, false) && put ('"');
    }

    // top means that the value stands directly on a key/value line. Only there may a string spread
    // over several lines; inside arrays and inline tables a line feed is written as \n.
    bool putString (const Value& v, bool top)
    {
        const auto& s = v.asString();
        if (s.size() > w.maxStringBytes || ! utf8::isValid (s.data(), s.size()))
            return fail();

        // TOML drops a line feed that directly follows the opening delimiter, so the one added
        // here is not part of the value, and a value that itself begins with a line feed keeps it.
        if (top && v.literalBlock && fitsLiteralBlock (s))
            return put ("'''\n") && put (s) && put ("'''");

        if (top && s.find ('\n') != std::string::npos)
            return put ("\"\"\"\n") && putEscaped (s, true) && put ("\"\"\"");

        return put ('"') && putEscaped (s, false) && put ('"');
    }

    // Digits fill the buffer from its end. The loop body runs at least once, so 0 gives one digit,
    // and it pads with zeros up to minimumDigits: 5 with a minimum of 3 gives 005. The largest
    // 64-bit value needs 20 of the 24 bytes.
    bool putUnsigned (std::uint64_t magnitude, int minimumDigits)
    {
        char digits[24];
        int count = 0;
        do
        {
            digits[sizeof (digits) - 1 - count] = static_cast<char> ('0' + magnitude % 10);
            magnitude /= 10;
            ++count;
        } while (magnitude != 0 || count < minimumDigits);
        return put (digits + sizeof (digits) - count, static_cast<std::size_t> (count));
    }

    bool putInteger (std::int64_t v)
    {
        if (v < 0 && ! put ('-'))
            return false;
        // Negating in unsigned arithmetic keeps the smallest 64-bit value exact.
        const auto magnitude = v < 0 ? std::uint64_t (0) - static_cast<std::uint64_t> (v) : static_cast<std::uint64_t> (v);
        return putUnsigned (magnitude, 1);
    }

    bool putDecimal (const Decimal& d)
    {
        // This also keeps the index into kPowersOfTen in range.
        if (d.places < 1 || d.places > 9)
            return fail();
        const auto magnitude = d.scaled < 0 ? std::uint64_t (0) - static_cast<std::uint64_t> (d.scaled)
                                            : static_cast<std::uint64_t> (d.scaled);
        if (magnitude > kMaxMagnitude || (d.negativeZero && d.scaled != 0))
            return fail();

        // The sign is put separately because the whole part may be 0 and cannot carry it: scaled
        // -5 with 1 place is -0.5.
        if ((d.scaled < 0 || d.negativeZero) && ! put ('-'))
            return false;
        // The fraction is padded to the full number of places: scaled 1005 with 3 places splits
        // into 1 and 5, and gives 1.005.
        const auto scale = kPowersOfTen[d.places];
        return putUnsigned (magnitude / scale, 1) && put ('.') && putUnsigned (magnitude % scale, d.places);
    }

    bool putArray (const std::vector<Value>& elements, int depth)
    {
        if (elements.size() > kMaxArraySize)
            return fail();
        if (! put ('['))
            return false;
        for (std::size_t i = 0; i < elements.size(); ++i)
        {
            const auto& e = elements[i];
            // Integer and Decimal are different kinds, so an array of 1 and 1.5 is refused. An
            // empty array never gets here and is written as [].
            if (! e.isScalar() || e.kind() != elements.front().kind())
                return fail();
            if (i > 0 && ! put (", "))
                return false;
            if (! putValue (e, depth, false))
                return false;
        }
        return put (']');
    }

    /** Every table below an inline table is written inline too: the subset has
        no other form there (dotted keys inside braces make such tables). */
    bool putInlineTable (const Table& t, int depth)
    {
        if (depth > kMaxDepth)
            return fail();
        if (t.empty())
            return put ("{}");
        // depth is the number of key parts that lead to this table. At 16 an empty table still
        // fits, but a key inside it would be a 17th part.
        if (depth == kMaxDepth)
            return fail();

        if (! put ("{ "))
            return false;
        bool first = true;
        for (const auto& entry : t.entries())
        {
            if (! countEntry() || ! checkKey (entry.key))
                return false;
            if (! first && ! put (", "))
                return false;
            first = false;
            if (! putKey (entry.key) || ! put (" = ") || ! putValue (entry.value, depth + 1, false))
                return false;
        }
        return put (" }");
    }

    bool putTableArrayValue (const std::vector<Table>& tables, int depth, bool top)
    {
        // An empty table array is refused because [] is what putArray writes for an empty Array,
        // and the kind would be lost.
        if (tables.empty() || tables.size() > kMaxArraySize)
            return fail();
        if (! put (top ? "[\n" : "["))
            return false;
        for (std::size_t i = 0; i < tables.size(); ++i)
        {
            if (! countEntry())
                return false;
            if (top)
            {
                // Elements keep the array's own depth, as they add no key part.
                if (! put ("    ") || ! putInlineTable (tables[i], depth) || ! put (",\n"))
                    return false;
            }
            else
            {
                if (i > 0 && ! put (", "))
                    return false;
                if (! putInlineTable (tables[i], depth))
                    return false;
            }
        }
        return put (']');
    }

    bool putValue (const Value& v, int depth, bool top)
    {
        switch (v.kind())
        {
            case Value::Kind::String:     return putString (v, top);
            case Value::Kind::Integer:    return putInteger (v.asInteger());
            case Value::Kind::Decimal:    return putDecimal (v.asDecimal());
            case Value::Kind::Boolean:    return put (v.asBoolean() ? std::string_view ("true") : std::string_view ("false"));
            case Value::Kind::Array:      return putArray (v.asArray(), depth);
            case Value::Kind::Table:      return putInlineTable (v.asTable(), depth);
            case Value::Kind::TableArray: return putTableArrayValue (v.asTableArray(), depth, top);
        }
        return fail();
    }

    static bool allInline (const std::vector<Table>& tables)
    {
        for (const auto& t : tables)
            if (! t.inlineForm)
                return false;
        return true;
    }

    /** Entries written on a key/value line rather than as their own section. */
    static bool writtenOnLine (const Value& v)
    {
        if (v.isTable())
            return v.asTable().inlineForm;
        // One element without inlineForm sends the whole array to [[ ]] sections. An empty array
        // is not on a line either, so the third pass of table meets it and fails.
        if (v.isTableArray())
            return ! v.asTableArray().empty() && allInline (v.asTableArray());
        return true;
    }

    bool putHeader (std::string_view path, bool arrayHeader)
    {
        // The text so far ends with a line feed, so this one leaves a blank line between sections.
        if (w.byteCount_ > 0 && ! put ('\n'))
            return false;
        return put (arrayHeader ? "[[" : "[") && put (path) && put (arrayHeader ? "]]\n" : "]\n");
    }

    std::string childPath (const std::string& path, std::string_view key)
    {
        std::string result = path;
        if (! result.empty())
            result.push_back ('.');
        // Each part is quoted on its own where needed, so a dot inside a key is no separator: path
        // a with key b.c gives a."b.c".
        writeKey (result, key);
        return result;
    }

    bool table (const Table& t, const std::string& path, int depth)
    {
        if (w.failed_)
            return false;
        if (depth > kMaxDepth)
            return fail();

        // Key/value lines come first because a line after a header belongs to that header's table.
        // This pass also counts and checks the keys that the two later passes write, so those do
        // not repeat it.
        const auto& entries = t.entries();
        for (const auto& entry : entries)
        {
            if (! countEntry())
                return false;
            if (depth == kMaxDepth)
                return fail();
            if (! checkKey (entry.key))
                return false;
            if (! writtenOnLine (entry.value))
                continue;
            if (! putKey (entry.key) || ! put (" = ") || ! putValue (entry.value, depth + 1, true) || ! put ('\n'))
                return false;
        }

        for (const auto& entry : entries)
        {
            if (! entry.value.isTable() || entry.value.asTable().inlineForm)
                continue;
            // The header carries the full path from the root, so sections written before it do not
            // change its meaning. An empty table still gets its header.
            const auto sub = childPath (path, entry.key);
            if (! putHeader (sub, false) || ! table (entry.value.asTable(), sub, depth + 1))
                return false;
        }

        for (const auto& entry : entries)
        {
            if (! entry.value.isTableArray() || writtenOnLine (entry.value))
                continue;
            const auto& tables = entry.value.asTableArray();
            if (tables.empty() || tables.size() > kMaxArraySize)
                return fail();
            const auto sub = childPath (path, entry.key);
            // The header is repeated for each element, and an element's nested sections are
            // written before the next one, since their paths refer to the latest element.
            for (const auto& element : tables)
                if (! countEntry() || ! putHeader (sub, true) || ! table (element, sub, depth + 1))
                    return false;
        }
        return ! w.failed_;
    }
};

Writer::Writer (std::uint64_t maxOutput, std::uint64_t maxString)
    : maxOutputBytes (maxOutput), maxStringBytes (maxString)
{
}

// Appends the body of the table without a header of its own; path is only the prefix for headers
// below it. There is no result, so the caller has to ask failed().
void Writer::writeTable (const Table& table, const std::string& path, int depth)
{
    WalkImpl<TextSink> walk { *this, TextSink { text_ } };
    walk.table (table, path, depth);
}

bool Writer::measure (const Table& root)
{
    WalkImpl<CountSink> walk { *this, CountSink {} };
    walk.table (root, {}, 0);
    return ! failed_;
}

bool writeDocument (const Table& root, std::uint64_t maxOutputBytes, std::uint64_t maxStringBytes, std::string& out)
{
    Writer writer (maxOutputBytes, maxStringBytes);
    writer.writeTable (root, {}, 0);
    if (writer.failed())
        return false;
    // out is assigned only on success, so a refused tree leaves the caller's text as it was.
    out = writer.takeText();
    return true;
}

// Gives the same form as putKey but appends to a plain string with no limit check. A path built
// this way is counted when putHeader puts it.
void writeKey (std::string& text, std::string_view key)
{
    if (isBareKey (key))
    {
        text.append (key);
        return;
    }
    text.push_back ('"');
    for (const char c : key)
        appendEscaped (text, static_cast<unsigned char> (c));
    text.push_back ('"');
}

void appendEscaped (std::string& text, unsigned char byte)
{
    // Bytes from 80 up need no escape, so a UTF-8 sequence passed byte by byte stays intact.
    if (! needsEscape (byte))
    {
        text.push_back (static_cast<char> (byte));
        return;
    }
    char buffer[6];
    text.append (buffer, static_cast<std::size_t> (escapeByte (byte, buffer)));
}

Value decimalFromFloat (float x)
{
    const double magnitude = std::fabs (static_cast<double> (x));
    const bool negative = std::signbit (x);
    const double limit = static_cast<double> (kMaxMagnitude);

    // Half-up rounding of |x| x 10^places, or false when it leaves the decimal range.
    const auto scaledAt = [&] (int places, std::uint64_t& n)
    {
        const double s = magnitude * static_cast<double> (kPowersOfTen[places]);
        // The comparison is negated so that a NaN is turned away too, along with infinity.
        if (! (s <= limit))
            return false;
        double whole = std::floor (s);
        if (s - whole >= 0.5)
            whole += 1.0;
        if (whole > limit)
            return false;
        n = static_cast<std::uint64_t> (whole);
        return true;
    };
    const auto make = [&] (std::uint64_t n, int places)
    {
        // An integer 0 has no sign, so a negative float that rounds to 0 keeps it in negativeZero:
        // -0.0f is written as -0.0.
        const auto signedN = negative ? -static_cast<std::int64_t> (n) : static_cast<std::int64_t> (n);
        return Value::makeDecimal (Decimal { signedN, static_cast<std::uint8_t> (places), negative && n == 0 });
    };

    // The first number of places whose decimal reads back as the same float is the shortest text.
    for (int places = 1; places <= 9; ++places)
    {
        // For 0.25 one place gives 2.5, rounded to 3, and 0.3 is a different float. Two places
        // give 25, which reads back as 0.25 and is taken.
        std::uint64_t n = 0;
        if (! scaledAt (places, n))
            continue;
        double candidate = static_cast<double> (n) / static_cast<double> (kPowersOfTen[places]);
        if (negative)
            candidate = -candidate;
        if (static_cast<float> (candidate) == x)
            return make (n, places);
    }

    // No tried decimal read back as x. A tiny value such as 1e-12 is rounded to nine places, here
    // all zeros.
    std::uint64_t n = 0;
    if (scaledAt (9, n))
        return make (n, 9);

    // NaN, infinity and magnitudes too large even for one place end here. With places 0 the result
    // is not a valid decimal, and putDecimal refuses it when the tree is written.
    return Value::makeDecimal (Decimal { 0, 0, false });
}

} // namespace toml
