/*
 * Builds small tables by hand, writes them and compares the result byte for byte, then checks that
 * limits and malformed trees make the writer refuse. toml::writeDocument is reached through the
 * local write helper, while toml::Writer is used directly where the failure state, byte count or
 * entry count matters. Measuring and writing are held to the same verdict, and in the test of
 * refused trees the text that does get written is parsed again. The last two tests follow a float
 * into a decimal, its text and back.
 */
#include "state/toml/TomlReader.h"
#include "state/toml/TomlWriter.h"
#include "state/toml/TableReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>

namespace
{
constexpr std::uint64_t kOutputLimit = 57718746;
constexpr std::uint64_t kStringLimit = 5665993;

using toml::Decimal;
using toml::Table;
using toml::Value;

// A refusal comes back as "<failed>", which no document can equal: a line starts with a bracket or
// a key, and a key with < in it is quoted. Tests can therefore compare one string for both
// outcomes.
std::string write (const Table& root, std::uint64_t maxOutput = kOutputLimit, std::uint64_t maxString = kStringLimit)
{
    std::string out;
    if (! toml::writeDocument (root, maxOutput, maxString, out))
        return "<failed>";
    return out;
}

Table tableOf (std::string key, Value value)
{
    Table t;
    t.insert (std::move (key), std::move (value));
    return t;
}

Table inlineTable (Table t)
{
    t.inlineForm = true;
    return t;
}

TEST (TomlWriter, EmptyRootWritesNothing)
{
    Table root;
    toml::Writer writer (kOutputLimit, kStringLimit);
    writer.writeTable (root, {}, 0);
    EXPECT_FALSE (writer.failed());
    EXPECT_EQ (writer.text(), "");
}

TEST (TomlWriter, PlainKeysThenSubTablesThenTableArraysEachInEntryOrder)
{
    Table root;
    root.insert ("arr", Value::makeTableArray ({ tableOf ("n", Value::makeInteger (1)), Table() }));
    Table sub = tableOf ("s", Value::makeBoolean (true));
    sub.insert ("inner", Value::makeTable (tableOf ("x", Value::makeInteger (1))));
    root.insert ("sub", Value::makeTable (std::move (sub)));
    root.insert ("k", Value::makeInteger (1));
    // A table that holds only further tables still gets its own header.
    root.insert ("only", Value::makeTable (tableOf ("deep", Value::makeTable (tableOf ("y", Value::makeInteger (2))))));
    // Inserted last, yet written before [sub], because an inline table counts as a plain key.
    // Plain keys have to come first, since in TOML a line after a header belongs to that header's
    // table: k written after [sub] would read back as sub.k.
    root.insert ("inl", Value::makeTable (inlineTable (tableOf ("z", Value::makeInteger (3)))));

    EXPECT_EQ (write (root),
               "k = 1\n"
               "inl = { z = 3 }\n"
               "\n[sub]\ns = true\n"
               "\n[sub.inner]\nx = 1\n"
               "\n[only]\n"
               "\n[only.deep]\ny = 2\n"
               "\n[[arr]]\nn = 1\n"
               "\n[[arr]]\n");
}

TEST (TomlWriter, PathsQuoteKeysThatAreNotBare)
{
    Table root = tableOf ("a b", Value::makeTable (tableOf ("", Value::makeTable (tableOf ("c", Value::makeInteger (1))))));
    // Each path segment is quoted on its own, since one pair of quotes around the whole path would
    // name a single key. The first header has no blank line before it, as nothing stands above it.
    EXPECT_EQ (write (root), "[\"a b\"]\n\n[\"a b\".\"\"]\nc = 1\n");
}

TEST (TomlWriter, ChoosesTheFirstStringFormThatFits)
{
    struct Case
    {
        std::string content;
        bool literal;
        std::string line;
    };
    // The forms are tried in order: the literal block if asked for, even without a line break,
    // then the multi-line form if the content has an LF, then one line. So it'''s falls to the
    // multi-line form when a line break follows and to one line when none does. Escaping the first
    // of two quotes, or one at the end, keeps three raw quotes from closing the string early.
    // Content with a NUL is given its length, or std::string would stop there.
    const Case cases[] = {
        { "plain", false, "a = \"plain\"" },
        { "plain", true, "a = '''\nplain'''" },
        { "", true, "a = '''\n'''" },
        { "x\ny", false, "a = \"\"\"\nx\ny\"\"\"" },
        { "x\ny", true, "a = '''\nx\ny'''" },
        // Three single quotes in a row, or a CR, rule out the literal block.
        { "it'''s\nz", true, "a = \"\"\"\nit'''s\nz\"\"\"" },
        { "it'''s", true, "a = \"it'''s\"" },
        { "a\rb", true, "a = \"a\\rb\"" },
        { "a\r\nb", true, "a = \"\"\"\na\\r\nb\"\"\"" },
        // In a multi-line string a quote is escaped only before another quote or at the end.
        { "a\"\"b\nc\"", false, "a = \"\"\"\na\\\"\"b\nc\\\"\"\"\"" },
        { std::string ("\x1F\x7F\t\\\b\f", 6), false, "a = \"\\u001F\\u007F\t\\\\\\b\\f\"" },
        { std::string ("n\0l", 3), false, "a = \"n\\u0000l\"" },
        { "\xC3\xA9", false, "a = \"\xC3\xA9\"" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.content);
        EXPECT_EQ (write (tableOf ("a", Value::makeString (c.content, c.literal))), c.line + "\n");
    }

    // Away from the top position only the one-line basic form exists.
    std::vector<Value> elements;
    elements.push_back (Value::makeString ("x\ny", true));
    EXPECT_EQ (write (tableOf ("a", Value::makeArray (std::move (elements)))), "a = [\"x\\ny\"]\n");
    EXPECT_EQ (write (tableOf ("a", Value::makeTable (inlineTable (tableOf ("b", Value::makeString ("q\n", true)))))),
               "a = { b = \"q\\n\" }\n");
}

TEST (TomlWriter, NumberForms)
{
    struct Case
    {
        Value value;
        std::string text;
    };
    // The text is the whole number with the point moved left by the number of places, padded with
    // zeros: -5 with 3 places is -0.005 and 250 with 2 is 2.50. 9007199254740992 is 2^53, the
    // largest magnitude accepted; one more is refused in a later test.
    const Case cases[] = {
        { Value::makeDecimal ({ -5, 3, false }), "-0.005" },
        { Value::makeDecimal ({ 0, 1, true }), "-0.0" },
        { Value::makeDecimal ({ 0, 1, false }), "0.0" },
        { Value::makeDecimal ({ 250, 2, false }), "2.50" },
        { Value::makeDecimal ({ 9007199254740992, 9, false }), "9007199.254740992" },
        { Value::makeDecimal ({ -9007199254740992, 1, false }), "-900719925474099.2" },
        { Value::makeInteger (std::numeric_limits<std::int64_t>::min()), "-9223372036854775808" },
        { Value::makeInteger (std::numeric_limits<std::int64_t>::max()), "9223372036854775807" },
        { Value::makeInteger (0), "0" },
        { Value::makeBoolean (false), "false" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (write (tableOf ("n", c.value)), "n = " + c.text + "\n");
}

TEST (TomlWriter, TableArrayValuesOfInlineTables)
{
    const auto twoTables = []
    {
        return Value::makeTableArray ({ inlineTable (tableOf ("a", Value::makeInteger (1))), inlineTable (Table()) });
    };
    // As the value of a top-level key the array is spread out, one table per indented line with a
    // trailing comma. Inside an inline table it stays on one line, because the reader reports an
    // error when a line break comes before the closing brace.
    EXPECT_EQ (write (tableOf ("t", twoTables())), "t = [\n    { a = 1 },\n    {},\n]\n");
    EXPECT_EQ (write (tableOf ("x", Value::makeTable (inlineTable (tableOf ("t", twoTables()))))),
               "x = { t = [{ a = 1 }, {}] }\n");
}

TEST (TomlWriter, OutputLimitIsInclusive)
{
    const auto root = tableOf ("a", Value::makeString ("\xC3\xA9\n"));
    const std::string expected = "a = \"\"\"\n\xC3\xA9\n\"\"\"\n";
    // The text is 15 bytes long, the accented letter counting as 2, so a limit of 15 passes and 14
    // fails. The last byte is the LF, which shows that it counts too.
    EXPECT_EQ (write (root, expected.size()), expected);
    EXPECT_EQ (write (root, expected.size() - 1), "<failed>");

    const auto sections = tableOf ("s", Value::makeTable (Table()));
    EXPECT_EQ (write (sections, 4), "[s]\n");
    EXPECT_EQ (write (sections, 3), "<failed>");
}

TEST (TomlWriter, StringLimitIsInclusive)
{
    EXPECT_EQ (write (tableOf ("a", Value::makeString ("abcd")), kOutputLimit, 4), "a = \"abcd\"\n");
    EXPECT_EQ (write (tableOf ("a", Value::makeString ("abcde")), kOutputLimit, 4), "<failed>");
}

TEST (TomlWriter, MeasureAgreesWithTheWrittenText)
{
    const char* texts[] = {
        "a = 1\n[t]\nb = \"\"\"\nx\"\"y\"\"\"\n[[u]]\nv = [{w = '''\nz'''}]\n",
        "k = \"\\u0001\\t\\\"\"\n\"q k\".x = [1.5, 2.0]\n[[a.b]]\nc = { d = -0.0 }\n",
        "s = '''\nit''s'''\nt = [\"\\n\", \"\\u007F\"]\n",
    };
    for (const auto* text : texts)
    {
        SCOPED_TRACE (text);
        const auto parsed = toml::parse (text, std::strlen (text), kOutputLimit, kStringLimit);
        ASSERT_TRUE (parsed.ok);

        toml::Writer writer (kOutputLimit, kStringLimit);
        writer.writeTable (parsed.root, {}, 0);
        ASSERT_FALSE (writer.failed());
        // Taken from the written text, so no size is counted by hand. measure must then accept
        // this length and refuse one byte less, just as writing does.
        const auto length = writer.text().size();

        toml::Writer measuring (kOutputLimit, kStringLimit);
        EXPECT_TRUE (measuring.measure (parsed.root));
        EXPECT_EQ (measuring.byteCount(), length);
        EXPECT_EQ (measuring.entryCount(), writer.entryCount());

        toml::Writer exact (length, kStringLimit);
        EXPECT_TRUE (exact.measure (parsed.root));
        toml::Writer under (length - 1, kStringLimit);
        EXPECT_FALSE (under.measure (parsed.root));
        EXPECT_EQ (write (parsed.root, length - 1), "<failed>");
    }
}

// Wraps the bottom table depth times, so the returned root holds a chain of depth tables under
// keys named t. With an entry at the bottom the longest key path has depth + 1 segments: fifteen
// times t and then x makes 16, which is written, while sixteen times t and then x makes 17, which
// is refused.
Table nestedTables (int depth, bool withEntryAtBottom)
{
    Table bottom;
    if (withEntryAtBottom)
        bottom.insert ("x", Value::makeInteger (1));
    for (int i = 0; i < depth; ++i)
        bottom = tableOf ("t", Value::makeTable (std::move (bottom)));
    return bottom;
}

Table nestedInline (int depth, bool withEntryAtBottom)
{
    Table bottom;
    if (withEntryAtBottom)
        bottom.insert ("x", Value::makeInteger (1));
    // Makes depth - 1 wraps, and the return adds the last one, so the chain is as long as in
    // nestedTables and meets the same limit of 16 segments.
    for (int i = 1; i < depth; ++i)
        bottom = tableOf ("t", Value::makeTable (inlineTable (std::move (bottom))));
    return tableOf ("t", Value::makeTable (inlineTable (std::move (bottom))));
}

TEST (TomlWriter, RefusesWhatTheSubsetCannotReadBack)
{
    struct Case
    {
        const char* what;
        // A function rather than a table, so each tree is built when its case runs and the large
        // arrays do not all exist at once.
        std::function<Table()> make;
        bool writes;
    };
    // Sizes are tested in pairs, the last that passes beside the first that does not, such as keys
    // of 256 and 257 bytes. The array of 65536 passes although its elements and its key together
    // would be more than the 65536 entries a document may hold, so the elements of a plain array
    // are not counted as entries.
    const Case cases[] = {
        { "key of 256 bytes", [] { return tableOf (std::string (256, 'k'), Value::makeInteger (1)); }, true },
        { "key of 257 bytes", [] { return tableOf (std::string (257, 'k'), Value::makeInteger (1)); }, false },
        { "key not UTF-8", [] { return tableOf ("\xFF", Value::makeInteger (1)); }, false },
        { "string not UTF-8", [] { return tableOf ("a", Value::makeString ("\xC0\xAF")); }, false },
        { "mixed array", [] {
              std::vector<Value> v;
              v.push_back (Value::makeInteger (1));
              v.push_back (Value::makeDecimal ({ 1, 1, false }));
              return tableOf ("a", Value::makeArray (std::move (v)));
          }, false },
        { "nested array", [] {
              std::vector<Value> v;
              v.push_back (Value::makeArray ({}));
              return tableOf ("a", Value::makeArray (std::move (v)));
          }, false },
        { "table in array", [] {
              std::vector<Value> v;
              v.push_back (Value::makeTable (inlineTable (Table())));
              return tableOf ("a", Value::makeArray (std::move (v)));
          }, false },
        { "array of 65536", [] { return tableOf ("a", Value::makeArray (std::vector<Value> (65536, Value::makeBoolean (true)))); }, true },
        { "array of 65537", [] { return tableOf ("a", Value::makeArray (std::vector<Value> (65537, Value::makeBoolean (true)))); }, false },
        { "empty table array", [] { return tableOf ("a", Value::makeTableArray ({})); }, false },
        { "decimal with 0 places", [] { return tableOf ("a", Value::makeDecimal ({ 1, 0, false })); }, false },
        { "decimal with 10 places", [] { return tableOf ("a", Value::makeDecimal ({ 1, 10, false })); }, false },
        { "decimal above 2^53", [] { return tableOf ("a", Value::makeDecimal ({ 9007199254740993, 1, false })); }, false },
        { "negative zero flag on a non-zero decimal", [] { return tableOf ("a", Value::makeDecimal ({ 1, 1, true })); }, false },
        { "16 nested tables, empty at the bottom", [] { return nestedTables (16, false); }, true },
        { "16 nested tables with an entry at the bottom", [] { return nestedTables (16, true); }, false },
        { "15 nested tables with an entry at the bottom", [] { return nestedTables (15, true); }, true },
        { "inline tables to depth 15 with an entry", [] { return nestedInline (15, true); }, true },
        { "inline tables to depth 16, empty at the bottom", [] { return nestedInline (16, false); }, true },
        { "inline tables to depth 16 with an entry", [] { return nestedInline (16, true); }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto root = c.make();
        const auto text = write (root);
        EXPECT_EQ (text != "<failed>", c.writes);
        toml::Writer measuring (kOutputLimit, kStringLimit);
        EXPECT_EQ (measuring.measure (root), c.writes);

        // Whatever is written reads back.
        if (c.writes)
        {
            // Parsed under the same two limits it was written with, so the reader's own check of
            // the canonical length applies as well.
            EXPECT_TRUE (toml::parse (text, kOutputLimit, kStringLimit).ok);
        }
    }
}

TEST (TomlWriter, CountsEveryEntryAgainstTheDocumentLimit)
{
    const auto flat = [] (int keys)
    {
        Table root;
        for (int i = 0; i < keys; ++i)
            root.insert ("k" + std::to_string (i), Value::makeBoolean (true));
        return root;
    };
    EXPECT_NE (write (flat (65536)), "<failed>");
    EXPECT_EQ (write (flat (65537)), "<failed>");

    // The tables of a table array count too: one key plus 65535 tables is the most.
    const auto tableArray = [] (int tables) { return tableOf ("a", Value::makeTableArray (std::vector<Table> (static_cast<std::size_t> (tables)))); };
    EXPECT_NE (write (tableArray (65535)), "<failed>");
    EXPECT_EQ (write (tableArray (65536)), "<failed>");
}

TEST (TomlWriter, KeysAndEscapes)
{
    const auto key = [] (std::string_view k)
    {
        std::string s;
        toml::writeKey (s, k);
        return s;
    };
    EXPECT_EQ (key ("A-z_09"), "A-z_09");
    EXPECT_EQ (key (""), "\"\"");
    EXPECT_EQ (key ("a.b"), "\"a.b\"");
    EXPECT_EQ (key ("\xC3\xA9\n"), "\"\xC3\xA9\\n\"");

    const auto escaped = [] (unsigned char byte)
    {
        std::string s;
        toml::appendEscaped (s, byte);
        return s;
    };
    EXPECT_EQ (escaped (0x1F), "\\u001F");
    EXPECT_EQ (escaped (0x00), "\\u0000");
    EXPECT_EQ (escaped (0x7F), "\\u007F");
    EXPECT_EQ (escaped ('\b'), "\\b");
    EXPECT_EQ (escaped ('"'), "\\\"");
    EXPECT_EQ (escaped ('\t'), "\t");
    EXPECT_EQ (escaped (0x80), "\x80");
}

TEST (TomlWriter, InsertKeepsTheFirstValue)
{
    Table t;
    EXPECT_TRUE (t.insert ("a", Value::makeInteger (1)));
    EXPECT_FALSE (t.insert ("a", Value::makeInteger (2)));
    EXPECT_EQ (t.size(), 1u);
    EXPECT_EQ (t.find ("a")->asInteger(), 1);
    EXPECT_EQ (t.entries().front().line, 0u);
}

//==============================================================================
TEST (DecimalFromFloat, Examples)
{
    struct Case
    {
        float x;
        Decimal expected;
    };
    // At least one place is kept, since the writer refuses a decimal with none: 1 becomes 10 with
    // 1 place. At most nine are used, so 1e-10 rounds to 0 with 9 places and keeps just its sign.
    // 1e15 would need 1e16 as the whole number, above 2^53 (about 9.007e15), so it gives 0 places,
    // as do infinity and NaN, and the writer turns that down.
    const Case cases[] = {
        { 0.1f, { 1, 1, false } },
        { 2.5f, { 25, 1, false } },
        { 1.0f, { 10, 1, false } },
        { -0.0f, { 0, 1, true } },
        { 0.0f, { 0, 1, false } },
        { 0.3333333f, { 3333333, 7, false } },
        { -0.75f, { -75, 2, false } },
        { 1e10f, { 100000000000, 1, false } },
        { 1e-10f, { 0, 9, false } },
        { -1e-10f, { 0, 9, true } },
        { 1e15f, { 0, 0, false } },
        { std::numeric_limits<float>::infinity(), { 0, 0, false } },
        { std::numeric_limits<float>::quiet_NaN(), { 0, 0, false } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.x);
        const auto v = toml::decimalFromFloat (c.x);
        ASSERT_TRUE (v.isDecimal());
        EXPECT_EQ (v.asDecimal(), c.expected);
    }

    EXPECT_EQ (write (tableOf ("x", toml::decimalFromFloat (-0.0f))), "x = -0.0\n");
    EXPECT_EQ (write (tableOf ("x", toml::decimalFromFloat (1e15f))), "<failed>");
}

TEST (DecimalFromFloat, WrittenDecimalsReadBackAsTheSameFloat)
{
    // These sit near the edges: 8.5e14 becomes 8.5e15 with one place, still below 2^53, and 1e-9
    // is the smallest step nine places can hold.
    std::vector<float> values = { 0.001f, 0.5f, 1.0f / 3.0f, 123.456f, 20000.0f, 1e-9f, 7e-6f, -440.0f,
                                  3.4e13f, 8.5e14f, std::nextafter (1.0f, 2.0f), std::nextafter (0.25f, 0.0f) };
    // The fixed seed gives the engine the same sequence in each run, so a value that fails can be
    // met again.
    std::mt19937 random (12345);
    std::uniform_real_distribution<float> wide (-1000.0f, 1000.0f);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (int i = 0; i < 2000; ++i)
    {
        values.push_back (wide (random));
        values.push_back (unit (random));
    }

    for (const float x : values)
    {
        SCOPED_TRACE (x);
        const auto text = write (tableOf ("x", toml::decimalFromFloat (x)));
        const auto parsed = toml::parse (text, kOutputLimit, kStringLimit);
        ASSERT_TRUE (parsed.ok) << text;

        std::vector<toml::Diagnostic> diagnostics;
        toml::TableReader reader (parsed.root, diagnostics, {});
        double read = 0.0;
        ASSERT_TRUE (reader.getDecimal ("x", read));
        // Nine places hold every float from 0.1 up; a smaller one that needs
        // more digits gets the nearest multiple of 1e-9 instead.
        if (std::fabs (x) >= 0.1f)
        {
            // The double is narrowed before comparing, because the decimal need not equal the
            // float exactly, just lie nearest to it. Slightly above 0.1 neighbouring floats are
            // about 7.5e-9 apart, wide enough for steps of 1e-9 to tell them apart.
            EXPECT_EQ (static_cast<float> (read), x) << text;
        }
        else if (static_cast<float> (read) != x)
        {
            // Rounding to a multiple of 1e-9 moves a value by at most half a step, 0.5e-9; the
            // small factor leaves room for rounding in the double arithmetic.
            EXPECT_NEAR (read, static_cast<double> (x), 0.5e-9 * 1.000001) << text;
        }
    }
}

} // namespace
