/*
 * Runs short texts through toml::parse and checks the tree, the error code and the position that
 * come back. One table of cases pairs valid texts with the text their tree is written as, another
 * pairs broken texts with the first error and its place. Valid trees are judged largely through
 * toml::writeDocument and tomltest::sameTable, so a fault in the writer can fail these tests too.
 * Further tests look straight at the tree for what canonical text cannot show, such as positions
 * and table states.
 */
#include "state/toml/TomlReader.h"
#include "state/toml/TomlWriter.h"
#include "state/toml/TomlTreeEquality.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
// Used both as the document limit when parsing and as the output limit when writing, so a tree the
// reader accepts also has enough room in writeText.
constexpr std::uint64_t kStateLimit = 57718746;
constexpr std::uint64_t kStringLimit = 5665993;

toml::ParseResult parseText (const std::string& text, std::uint64_t documentLimit = kStateLimit,
                             std::uint64_t stringLimit = kStringLimit)
{
    return toml::parse (text.data(), text.size(), documentLimit, stringLimit);
}

std::string writeText (const toml::Table& root)
{
    std::string out;
    EXPECT_TRUE (toml::writeDocument (root, kStateLimit, kStringLimit, out));
    return out;
}

// Gives the code name and place in one string, such as "InvalidNumber at 1:5", so one comparison
// covers code, line and column. A text that parses by mistake gives "ok", which matches no
// expected error.
std::string describe (const toml::ParseResult& r)
{
    if (r.ok)
        return "ok";
    return std::string (toml::parseErrorName (r.error)) + " at " + std::to_string (r.line) + ":" + std::to_string (r.column);
}

//==============================================================================
// Valid texts and the canonical text their tree writes as: the written text
// shows the kinds, the decimal places and the string contents that were read.
struct ValidCase
{
    std::string text;
    std::string canonical;
};

// Signs and separators that carry no value disappear: +1_000 is written as 1000 and 1_0.0_1 as
// 10.01. The places of a decimal do carry over, so 1.50 stays 1.50. Zero shows the difference
// between the two kinds: the integer -0 becomes 0, while the decimal -0.0 keeps its sign.
const ValidCase kValidCases[] = {
    { "", "" },
    { "# only a comment\n\n   \t# another\n\n", "" },
    { "a = 1", "a = 1\n" },
    { "a = +1_000\nb = -0\nc = 0", "a = 1000\nb = 0\nc = 0\n" },
    { "a = -9223372036854775808\nb = 9223372036854775807", "a = -9223372036854775808\nb = 9223372036854775807\n" },
    { "a = 1.50\nb = -0.0\nc = +0.5\nd = 1_0.0_1", "a = 1.50\nb = -0.0\nc = 0.5\nd = 10.01\n" },
    { "a = 9007199.254740992\nb = -900719925474099.2", "a = 9007199.254740992\nb = -900719925474099.2\n" },
    { "a = 0.123456789", "a = 0.123456789\n" },
    { "t = true\nf = false", "t = true\nf = false\n" },
    // Basic strings and their escapes; TAB may stand raw, NUL is kept as a byte.
    { "a = \"t\\tq\\\"\\\\ \\b\\f\\r\\u00e9\\U0001F600\"", "a = \"t\tq\\\"\\\\ \\b\\f\\ré\xF0\x9F\x98\x80\"\n" },
    { "a = \"x\\u0000y\"\nb = \"\tz\"", "a = \"x\\u0000y\"\nb = \"\tz\"\n" },
    // Multi-line basic strings: first line break dropped, CR LF stored as LF,
    // line-ending backslashes, quotes before the closing three.
    { "a = \"\"\"\nline1\r\nline2\"\"\"", "a = \"\"\"\nline1\nline2\"\"\"\n" },
    { "a = \"\"\"ab \\  \n  \n   cd\"\"\"", "a = \"ab cd\"\n" },
    { "a = \"\"\"x\"\"\"\"\"", "a = \"x\\\"\\\"\"\n" },
    { "a = \"\"\"\"\"\"", "a = \"\"\n" },
    // Literal blocks keep their form; four or five quotes put one or two into the content.
    { "a = '''\nit''s'''''", "a = '''\nit''s'''''\n" },
    { "a = '''\r\nx\r\ny\\n'''", "a = '''\nx\ny\\n'''\n" },
    { "a = '''\n'''", "a = '''\n'''\n" },
    // Keys.
    { "\"\" = 1\n\"a b\" = 2\n\"\\u0001\" = 3\nA-z_0 = 4", "\"\" = 1\n\"a b\" = 2\n\"\\u0001\" = 3\nA-z_0 = 4\n" },
    { "\ta\t=\t1\t# c\r\n", "a = 1\n" },
    { "a . \"b\" . c = 1\nx = 2", "x = 2\n\n[a]\n\n[a.b]\nc = 1\n" },
    // Tables, their states and sections: sub-tables before table arrays.
    { "[a.b]\nx = 1\n[a]\ny = 2", "[a]\ny = 2\n\n[a.b]\nx = 1\n" },
    { "[a]\nb.c = 1\n[a.b.d]\ne = 2", "[a]\n\n[a.b]\nc = 1\n\n[a.b.d]\ne = 2\n" },
    { "[[p]]\nn = 1\n[[p]]\nn = 2\n[p.q]\nx = 1", "[[p]]\nn = 1\n\n[[p]]\nn = 2\n\n[p.q]\nx = 1\n" },
    { "[[p]]\n[[p.r]]\n[s]", "[s]\n\n[[p]]\n\n[[p.r]]\n" },
    { "[ x . y ]  # c\nk = 1", "[x]\n\n[x.y]\nk = 1\n" },
    // Inline tables, with dotted keys inside (written as nested inline tables).
    { "a = {}\nb = { c = 1, d = \"e\" }", "a = {}\nb = { c = 1, d = \"e\" }\n" },
    { "a = { b.c = 1, b.d = 2, e = { f = [1] } }", "a = { b = { c = 1, d = 2 }, e = { f = [1] } }\n" },
    // Arrays: trailing comma, comments and line breaks between elements.
    { "a = []\nb = [ 1, 2, ]\nc = [\n  \"x\", # one\r\n\n  \"y\"\n]", "a = []\nb = [1, 2]\nc = [\"x\", \"y\"]\n" },
    { "a = [1.5, 2.25]\nb = [true]\nc = [\"\"\"\nm\nn\"\"\"]", "a = [1.5, 2.25]\nb = [true]\nc = [\"m\\nn\"]\n" },
    { "a = [{x = 1}, {}]", "a = [\n    { x = 1 },\n    {},\n]\n" },
    { "a = { b = [{c = 1}, {d = {}}] }", "a = { b = [{ c = 1 }, { d = {} }] }\n" },
};

TEST (TomlReader, ValidTextsReadAsTheirCanonicalTree)
{
    for (const auto& c : kValidCases)
    {
        SCOPED_TRACE (c.text);
        const auto r = parseText (c.text);
        // ASSERT_TRUE returns from the whole test, so the first text that fails to parse hides the
        // cases after it.
        ASSERT_TRUE (r.ok) << describe (r);
        EXPECT_EQ (writeText (r.root), c.canonical);
    }
}

// Compares in two ways because each sees something the other does not. sameTable checks that keys
// and values survive but ignores key order and the literal-block style; the second written text
// must then match the first byte for byte, which brings order and style back in.
TEST (TomlReader, WritingValidTextsIsIdempotent)
{
    for (const auto& c : kValidCases)
    {
        SCOPED_TRACE (c.text);
        const auto first = parseText (c.text);
        ASSERT_TRUE (first.ok);
        const auto written = writeText (first.root);
        const auto second = parseText (written);
        ASSERT_TRUE (second.ok) << describe (second);
        EXPECT_TRUE (tomltest::sameTable (first.root, second.root));
        EXPECT_EQ (writeText (second.root), written);
    }
}

//==============================================================================
struct ErrorCase
{
    std::string text;
    toml::ParseError code;
    int line;
    // Counted from 1 in code points, not bytes: in the case with a quoted two-byte key, the stray
    // x is the tenth byte but the ninth character, and 9 is expected. An error at the end of the
    // text is one past the last character, so a lone a gives column 2.
    int column;
    // Counted in bytes, unlike the column. With a limit of 3, ab followed by a two-byte character
    // fails at that character, column 8, since it would bring the length to 4. An escape that goes
    // over is reported at its backslash.
    std::uint64_t stringLimit = kStringLimit;
};

using E = toml::ParseError;

// A malformed number is reported at its first character, so 1. and 1__2 both give column 5, while
// too many decimal places is reported at the tenth one, column 16, even though that digit is 0. A
// clash of tables points at the key segment that cannot be used: a.b.c = 2 after a.b = 1 fails at
// b, column 3. An encoding fault inside a token comes first, so 1x with a bad byte behind it gives
// column 7, not the number's 5.
const ErrorCase kErrorCases[] = {
    // Numbers.
    { "a = 01", E::InvalidNumber, 1, 5 },
    { "a = 1e3", E::InvalidNumber, 1, 5 },
    { "a = 1__2", E::InvalidNumber, 1, 5 },
    { "a = 1_", E::InvalidNumber, 1, 5 },
    { "a = +_1", E::InvalidNumber, 1, 5 },
    { "a = 1_.5", E::InvalidNumber, 1, 5 },
    { "a = 1.", E::InvalidNumber, 1, 5 },
    { "a = -", E::InvalidNumber, 1, 5 },
    { "a = 0x1F", E::InvalidNumber, 1, 5 },
    { "a = 1979-05-27", E::InvalidNumber, 1, 5 },
    { "a = +inf", E::InvalidNumber, 1, 5 },
    { "a = tru", E::InvalidNumber, 1, 5 },
    { "a = inf", E::UnsupportedValue, 1, 5 },
    { "a = nan", E::UnsupportedValue, 1, 5 },
    { "a = .5", E::UnsupportedValue, 1, 5 },
    { "a = 'x'", E::UnsupportedValue, 1, 5 },
    { "a = '''x'''", E::UnsupportedValue, 1, 5 },
    { "a = [[1]]", E::UnsupportedValue, 1, 6 },
    { "a = 9223372036854775808", E::IntegerRange, 1, 5 },
    { "a = -9223372036854775809", E::IntegerRange, 1, 5 },
    { "a = 9007199.254740993", E::DecimalRange, 1, 5 },
    { "a = 0.1234567890", E::DecimalScale, 1, 16 },
    { "a =", E::ExpectedValue, 1, 4 },
    { "a = # c", E::ExpectedValue, 1, 5 },
    { "a = \nb = 1", E::ExpectedValue, 1, 5 },
    // Strings.
    { "a = \"abc", E::UnterminatedString, 1, 9 },
    { "a = \"ab\ncd\"", E::UnterminatedString, 1, 8 },
    { "a = \"\\", E::UnterminatedString, 1, 7 },
    { "a = \"\"\"\nabc\"\"", E::UnterminatedString, 2, 6 },
    { "a = '''\nabc''", E::UnterminatedString, 2, 6 },
    { "a = \"\\q\"", E::InvalidEscape, 1, 7 },
    { "a = \"\\ \"", E::InvalidEscape, 1, 7 },
    { "a = \"\"\"\nab\\  x\n\"\"\"", E::InvalidEscape, 2, 4 },
    { "a = \"\\u12\"", E::InvalidUnicodeEscape, 1, 10 },
    { "a = \"\\U0001F60\"", E::InvalidUnicodeEscape, 1, 15 },
    { "a = \"\\uD800\"", E::InvalidUnicodeEscape, 1, 6 },
    { "a = \"\\U00110000\"", E::InvalidUnicodeEscape, 1, 6 },
    { "a = \"abcd\"\nb = \"abcde\"", E::StringLimit, 2, 10, 4 },
    { "a = \"ab\xC3\xA9\"", E::StringLimit, 1, 8, 3 },
    { "a = \"abc\\n\"", E::StringLimit, 1, 9, 3 },
    { "a = '''\nabcde'''", E::StringLimit, 2, 5, 4 },
    // Keys and statements.
    { "= 1", E::ExpectedKey, 1, 1 },
    { "a. = 1", E::ExpectedKey, 1, 4 },
    { "'a' = 1", E::ExpectedKey, 1, 1 },
    { "a 1", E::ExpectedEquals, 1, 3 },
    { "a", E::ExpectedEquals, 1, 2 },
    { "a = 1 b", E::TrailingCharacters, 1, 7 },
    { "\"\xC3\xA9\" = 1 x", E::TrailingCharacters, 1, 9 },
    { "[t] x", E::TrailingCharacters, 1, 5 },
    { "[t", E::ExpectedHeaderEnd, 1, 3 },
    { "[[t]", E::ExpectedHeaderEnd, 1, 4 },
    { "[[t] ]", E::ExpectedHeaderEnd, 1, 4 },
    { "a = 1\r\nb = 2\r\nc", E::ExpectedEquals, 3, 2 },
    // Table states.
    { "[a]\n[a]", E::RedefinedTable, 2, 2 },
    { "a.b = 1\n[a]", E::RedefinedTable, 2, 2 },
    { "[a]\nb = 1\n[c]\n[a]", E::RedefinedTable, 4, 2 },
    { "[a.b]\n[a]\nb.c = 1", E::RedefinedTable, 3, 1 },
    { "a = {}\na.b = 1", E::TableValueConflict, 2, 1 },
    { "a = {b = 1}\n[a]", E::TableValueConflict, 2, 2 },
    { "a = {b = 1}\n[a.c]", E::TableValueConflict, 2, 2 },
    { "a = 1\n[a]", E::TableValueConflict, 2, 2 },
    { "a.b = 1\na = 2", E::TableValueConflict, 2, 1 },
    { "a.b = 1\na.b.c = 2", E::TableValueConflict, 2, 3 },
    { "x = { a = [{}], a = 1 }", E::DuplicateKey, 1, 17 },
    { "[a]\n[[a]]", E::TableValueConflict, 2, 3 },
    { "x = [{}]\n[[x]]", E::TableValueConflict, 2, 3 },
    { "x = [{}]\n[x.y]", E::TableValueConflict, 2, 2 },
    { "a = [{}]\na.b = 1", E::TableValueConflict, 2, 1 },
    { "[[x]]\n[x]", E::TableValueConflict, 2, 2 },
    { "a = 1\na = 2", E::DuplicateKey, 2, 1 },
    { "a = {}\na = 2", E::DuplicateKey, 2, 1 },
    { "a.b = 1\na.b = 2", E::DuplicateKey, 2, 3 },
    // Inline tables.
    { "a = {b = 1", E::UnterminatedInlineTable, 1, 11 },
    { "a = {b = 1\n}", E::UnterminatedInlineTable, 1, 11 },
    { "a = {b =\n1}", E::UnterminatedInlineTable, 1, 9 },
    { "a = { # c\n}", E::UnterminatedInlineTable, 1, 7 },
    { "a = {b = 1,", E::UnterminatedInlineTable, 1, 12 },
    { "a = {b = 1,}", E::ExpectedKey, 1, 12 },
    { "a = {b = 1 c = 2}", E::ExpectedInlineTableSeparator, 1, 12 },
    { "a = {b 1}", E::ExpectedEquals, 1, 8 },
    { "a = {b = }", E::ExpectedValue, 1, 10 },
    { "a = {b = 1, b = 2}", E::DuplicateKey, 1, 13 },
    { "a = {b = {}, b.c = 1}", E::TableValueConflict, 1, 14 },
    // Arrays.
    { "a = [1, 2.0]", E::MixedArray, 1, 9 },
    { "a = [1, \"x\"]", E::MixedArray, 1, 9 },
    { "a = [{}, 1]", E::MixedArray, 1, 10 },
    { "a = [1, {}]", E::MixedArray, 1, 9 },
    { "a = [1 2]", E::ExpectedArraySeparator, 1, 8 },
    { "a = [1,", E::UnterminatedArray, 1, 8 },
    { "a = [", E::UnterminatedArray, 1, 6 },
    { "a = [\n1\n", E::UnterminatedArray, 3, 1 },
    { "a = [1,,2]", E::ExpectedValue, 1, 8 },
    // Encoding: reported where the fault is, unless a syntax error comes first.
    { "\xEF\xBB\xBF" "a = 1", E::Bom, 1, 1 },
    { "a = 1\rb = 2", E::BareCarriageReturn, 1, 6 },
    { "a = 1\n\r", E::BareCarriageReturn, 2, 1 },
    { "a = \"\x01\"", E::InvalidControl, 1, 6 },
    { "a = \"abcdefgh\x01ijklmnop\"", E::InvalidControl, 1, 14 },
    { "a = \"abcdefgh\x1Fijklmnop\"", E::InvalidControl, 1, 14 },
    { "a = \"abcdefgh\x7Fijklmnop\"", E::InvalidControl, 1, 14 },
    { "a = \"abcdefgh\xFFijklmnop\"", E::InvalidUtf8, 1, 14 },
    { "a = \"abcdefgh\rijklmnop\"", E::BareCarriageReturn, 1, 14 },
    { "a = 1\x7F", E::InvalidControl, 1, 6 },
    { "a = \"\xC3\x28\"", E::InvalidUtf8, 1, 6 },
    { "a = \"\xC0\xAF\"", E::InvalidUtf8, 1, 6 },
    { "a = \"\xED\xA0\x80\"", E::InvalidUtf8, 1, 6 },
    { "a = \"\xF4\x90\x80\x80\"", E::InvalidUtf8, 1, 6 },
    { "a = \"\xE2\x82", E::InvalidUtf8, 1, 6 },
    { "\xEF\xBB", E::InvalidUtf8, 1, 1 },
    { "a = 1 y\nb = \"\x01\"", E::TrailingCharacters, 1, 7 },
    { "a = \"\x01\"\nb = 1 y", E::InvalidControl, 1, 6 },
    { "a = 1x\xFF", E::InvalidUtf8, 1, 7 },
    { "\xC3\xA9\xC3\xA9 = 1", E::ExpectedKey, 1, 1 },
};

TEST (TomlReader, InvalidTextsGiveTheFirstErrorAtItsLineAndColumn)
{
    for (const auto& c : kErrorCases)
    {
        SCOPED_TRACE (c.text);
        const auto r = parseText (c.text, kStateLimit, c.stringLimit);
        const std::string expected = std::string (toml::parseErrorName (c.code)) + " at "
                                     + std::to_string (c.line) + ":" + std::to_string (c.column);
        EXPECT_EQ (describe (r), expected);
        // No partial tree is handed out: when a = 2 follows a = 1, the first entry has been read
        // before the duplicate is found, yet the root comes back empty.
        EXPECT_TRUE (r.root.empty());
    }
}

TEST (TomlReader, ErrorNamesCoverEveryCode)
{
    // parseErrorName takes plain numbers too, which pins the value of a code as well as its name:
    // moving DocumentLimit or DuplicateKey to another number fails here.
    EXPECT_STREQ (toml::parseErrorName (0), "DocumentLimit");
    EXPECT_STREQ (toml::parseErrorName (E::ExpectedInlineTableSeparator), "ExpectedInlineTableSeparator");
    EXPECT_STREQ (toml::parseErrorName (26), "DuplicateKey");
    EXPECT_STREQ (toml::parseErrorName (32), "Unknown");
    EXPECT_STREQ (toml::parseErrorName (-1), "Unknown");
}

//==============================================================================
TEST (TomlReader, NumbersKeepTheirExactForm)
{
    // A decimal is held as a whole number and a count of places, so trailing zeros are not lost:
    // 1.50 is 150 with 2 places. The sign sits in the whole number, as in -5 with 3 places for
    // -0.005.
    const auto r = parseText ("a = -0.0\nb = -0\nc = 1.50\nd = -0.005\ne = -9223372036854775808");
    ASSERT_TRUE (r.ok);

    const auto& a = r.root.find ("a")->asDecimal();
    // A whole number of 0 cannot hold a sign, so -0.0 needs the third field set; it stays false
    // for -0.005.
    EXPECT_EQ (a, (toml::Decimal { 0, 1, true }));

    const auto* b = r.root.find ("b");
    ASSERT_TRUE (b->isInteger());
    EXPECT_EQ (b->asInteger(), 0);

    EXPECT_EQ (r.root.find ("c")->asDecimal(), (toml::Decimal { 150, 2, false }));
    EXPECT_EQ (r.root.find ("d")->asDecimal(), (toml::Decimal { -5, 3, false }));
    // Its magnitude is one more than the largest std::int64_t, so converting the digits first and
    // negating afterwards would overflow.
    EXPECT_EQ (r.root.find ("e")->asInteger(), INT64_MIN);
}

TEST (TomlReader, RecordsPositionsInCodePoints)
{
    const auto r = parseText ("a = 1\n[t]\n  \"\xC3\xA9\" = [1]\n[[u]]\nv = { w = '''\nx''' }\nz.y = 1");
    ASSERT_TRUE (r.ok) << describe (r);
    EXPECT_EQ (r.root.line, 1u);
    EXPECT_EQ (r.root.column, 1u);

    const auto* t = r.root.findEntry ("t");
    // The entry points at the key t inside the header, column 2, while the table it holds points
    // at the opening bracket, column 1.
    EXPECT_EQ (t->line, 2u);
    EXPECT_EQ (t->column, 2u);
    EXPECT_EQ (t->value.asTable().line, 2u);
    EXPECT_EQ (t->value.asTable().column, 1u);

    const auto* e = t->value.asTable().findEntry ("\xC3\xA9");
    EXPECT_EQ (e->line, 3u);
    EXPECT_EQ (e->column, 3u);
    EXPECT_EQ (e->value.line, 3u);
    EXPECT_EQ (e->value.column, 9u);   // the '[' after a two-byte character

    const auto& u = r.root.find ("u")->asTableArray().front();
    EXPECT_EQ (u.line, 4u);
    EXPECT_EQ (u.column, 1u);
    const auto* v = u.find ("v");
    EXPECT_EQ (v->asTable().column, 5u);
    EXPECT_TRUE (v->asTable().inlineForm);
    EXPECT_TRUE (v->asTable().find ("w")->literalBlock);

    const auto& z = u.find ("z")->asTable();
    EXPECT_EQ (z.state, toml::Table::State::Dotted);
    EXPECT_EQ (z.line, 7u);
    EXPECT_EQ (z.column, 1u);
}

TEST (TomlReader, TableStatesFollowHowTablesWereMade)
{
    // Here a is named merely as the parent in [a.b], b by the header itself, d by the dotted key
    // d.e and f by braces. The state decides what may follow, as kErrorCases shows: a second [a]
    // is refused, and so is a header for a table made by a dotted key, while [a] after [a.b] is
    // allowed.
    const auto r = parseText ("[a.b]\n[c]\nd.e = 1\nf = {}\n[[g]]");
    ASSERT_TRUE (r.ok);
    const auto& a = r.root.find ("a")->asTable();
    EXPECT_EQ (a.state, toml::Table::State::Implicit);
    EXPECT_EQ (a.find ("b")->asTable().state, toml::Table::State::Defined);
    const auto& c = r.root.find ("c")->asTable();
    EXPECT_EQ (c.state, toml::Table::State::Defined);
    EXPECT_EQ (c.find ("d")->asTable().state, toml::Table::State::Dotted);
    EXPECT_EQ (c.find ("f")->asTable().state, toml::Table::State::Inline);
    EXPECT_EQ (r.root.find ("g")->asTableArray().front().state, toml::Table::State::Defined);

    // The implicit table takes the header's position once it is defined.
    const auto later = parseText ("[a.b]\n\n[a]");
    ASSERT_TRUE (later.ok);
    EXPECT_EQ (later.root.find ("a")->asTable().state, toml::Table::State::Defined);
    EXPECT_EQ (later.root.find ("a")->asTable().line, 3u);
}

TEST (TomlReader, EntriesKeepInsertionOrderAndFindUsesExactBytes)
{
    const auto r = parseText ("b = 1\na = 2\n\"a \" = 3\nab = 4");
    ASSERT_TRUE (r.ok);
    const auto& entries = r.root.entries();
    ASSERT_EQ (entries.size(), 4u);
    EXPECT_EQ (entries[0].key, "b");
    EXPECT_EQ (entries[1].key, "a");
    EXPECT_EQ (entries[2].key, "a ");
    EXPECT_EQ (r.root.find ("ab")->asInteger(), 4);
    EXPECT_EQ (r.root.find ("a ")->asInteger(), 3);
    EXPECT_EQ (r.root.find ("A"), nullptr);
}

TEST (TomlReader, TextNeedNotBeTerminated)
{
    const std::string buffer = "a = 12345";
    // The length stops in the middle of the digits. A reader that ran on to the NUL would take
    // 12345 from the same buffer, so the result shows that the size alone ends the text.
    const auto r = toml::parse (buffer.data(), 6, kStateLimit, kStringLimit);   // "a = 12"
    ASSERT_TRUE (r.ok);
    EXPECT_EQ (r.root.find ("a")->asInteger(), 12);
}

TEST (TomlReader, RefusesTreesItCannotWriteBackWithinTheLimit)
{
    // "a.b = 1" is written as a section, which is longer than the text read.
    const std::string text = "a.b = 1";
    // The text read has 7 bytes, but its canonical form is [a], LF, b = 1, LF, which takes 4 + 6 =
    // 10. A limit of 10 is therefore just enough.
    EXPECT_TRUE (parseText (text, 10).ok);
    const auto r = parseText (text, 9);
    // A limit of 9 would cover the input, so the refusal comes from the canonical length. It is
    // reported at the end of the text, column 8, one past the last character.
    EXPECT_EQ (describe (r), "CanonicalLimit at 1:8");
}

} // namespace
