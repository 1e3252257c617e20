/*
 * Tests readJson, which turns a text into a juce::var tree or refuses it with a reason, and
 * readJsonString, which decodes a single string. Ordinary texts are compared with the tree
 * juce::JSON::parse builds; the cases where the two differ, such as surrogate pairs, huge numbers
 * and loose syntax, have expected values of their own. The remaining tests pin the limits on size,
 * depth and distinct keys from both sides. Most go through the read helper, which supplies the
 * shared limits unless a test passes its own.
 */
#include <gtest/gtest.h>

#include "state/JsonReader.h"
#include "support/RepeatedText.h"
#include "support/SameVarTree.h"

#include <cstring>
#include <limits>
#include <string>

namespace
{
// In order: the size of the text in bytes, the nesting depth and the number of distinct keys. Each
// is the largest value still accepted.
constexpr JsonLimits kTestLimits { 1024u * 1024u, 16, 1024 };

// Passes the length along with the data, so that a text with a zero byte in it reaches the reader
// whole.
JsonReadResult read (const std::string& text, const JsonLimits& limits = kTestLimits)
{
    return readJson (text.data(), text.size(), limits);
}

// A page of a code host's releases reply, shortened but with every kind of member it holds.
const char* const kReleasesPage = R"([
  {
    "url": "https://api.github.com/repos/morrowgate/halvorne/releases/150001234",
    "assets_url": "https://api.github.com/repos/morrowgate/halvorne/releases/150001234/assets",
    "html_url": "https://github.com/morrowgate/halvorne/releases/tag/halvorne-1.3.0",
    "id": 150001234,
    "author": {
      "login": "morrowgate-bot", "id": 41898282, "node_id": "MDM6Qm90NDE4OTgyODI=",
      "avatar_url": "https://avatars.githubusercontent.com/in/15368?v=4", "gravatar_id": "",
      "type": "Bot", "user_view_type": "public", "site_admin": false
    },
    "node_id": "RE_kwDOJx1Hzs4I8Qxy",
    "tag_name": "halvorne-1.3.0",
    "target_commitish": "main",
    "name": "Halvorne 1.3.0 \u2014 Spring",
    "draft": false,
    "prerelease": false,
    "created_at": "2026-03-01T10:00:00Z",
    "published_at": "2026-03-01T10:05:00Z",
    "assets": [
      {
        "url": "https://api.github.com/repos/morrowgate/halvorne/releases/assets/230001",
        "id": 230001, "name": "halvorne-1.3.0-linux-x86_64.tar.gz", "label": null,
        "uploader": { "login": "morrowgate-bot", "id": 41898282, "site_admin": false },
        "content_type": "application/gzip", "state": "uploaded", "size": 3221225472,
        "digest": "sha256:9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08",
        "download_count": 1204, "created_at": "2026-03-01T10:04:00Z"
      }
    ],
    "tarball_url": "https://api.github.com/repos/morrowgate/halvorne/tarball/halvorne-1.3.0",
    "body": "## Changes\r\n* Quieter \"Tight\" knob\r\n* Caf\u00e9 \\ path\/to\tfile\r\n",
    "reactions": { "total_count": 3, "+1": 2, "-1": 0, "heart": 1 },
    "mentions_count": 0
  },
  {
    "tag_name": "halvorne-1.2.0", "draft": true, "prerelease": false, "assets": [], "author": {},
    "score": -0.5, "ratio": 1e3, "small": 2.5E-3, "exact": 1.0, "negativeZero": -0.0,
    "limits": [ 2147483647, -2147483647, 2147483648, -2147483648, 9223372036854775807, -9223372036854775807, 0, -0 ]
  }
])";

// Legacy preset metadata as the framework's writer left it in earlier releases.
const char* const kLegacyMetas[] = {
    R"({ "schemaVersion": 1, "name": "Old Lead", "author": "Someone", "description": "Two \"quoted\" words", "tags": [ "lead", "bright" ] })",
    R"({ "schemaVersion": 3, "name": "Lead", "author": "Ana", "description": "Bright",
        "tags": [ "rock", 5 ], "createdAt": "2019-01-01", "modifiedAt": "2019-02-01", "appVersion": "0.9",
        "irRefs": [ { "slot": "A", "id": "ir-1", "name": "Cab", "fallback": "ER01", "bundled": true, "gain": 2 }, 7 ],
        "colour": "red" })",
    "{\n  \"schemaVersion\": 2,\n  \"name\": \"Cr\\u00e8me \\u00e0 l'\\u00e9t\\u00e9\",\n  \"irRefs\": [\n    {\n      \"slot\": \"B\",\n"
    "      \"bundled\": false\n    }\n  ],\n  \"nested\": [ { \"y\": [ [ \"]]]\" ] ] } ]\n}",
    R"({ "name": "Nested", "x": [ { "y": [ [ "]]]" ] ] } ] })",
};
} // namespace

// The texts are strict JSON, which both parsers take, so the trees have to agree in kinds, values
// and the order of members.
TEST (JsonReader, BuildsTheFrameworkParsersTreeFromRealTexts)
{
    std::vector<std::string> texts { kReleasesPage, "{}", "[]", " [ [ ] , { } ] \r\n\t",
                                     R"({"a": 1, "b": 2, "a": [3]})" };   // a repeated key: the first's place, the last's value
    for (const auto* meta : kLegacyMetas)
        texts.emplace_back (meta);

    for (const auto& text : texts)
    {
        const auto ours = read (text);
        // Checked first because a refused text has a void value, and comparing that would hide the
        // reason.
        ASSERT_TRUE (ours.isValid()) << text.substr (0, 60);
        EXPECT_TRUE (testsupport::sameVarTree (ours.value, juce::JSON::parse (juce::String::fromUTF8 (text.data(), (int) text.size()))))
            << text.substr (0, 60) << "\n" << juce::JSON::toString (ours.value, true);
    }
}

TEST (JsonReader, ReadsWhatTheFrameworksParserCannot)
{
    // A surrogate pair is one character (the framework's parser writes each half as if alone),
    // a value may stand alone, and an integer beyond 64 bits is a double rather than an overflow.
    const auto guitar = read (R"(["\ud83c\udfb8", "\uD83C\uDFB8x"])").value;
    // The pair stands for 0x10000 + 0x3C * 0x400 + 0x3B8 = U+1F3B8, which is these four bytes in
    // UTF-8. The second string has the same escapes with capital hex digits.
    EXPECT_EQ (guitar[0].toString(), juce::String::fromUTF8 ("\xF0\x9F\x8E\xB8"));
    EXPECT_EQ (guitar[1].toString(), juce::String::fromUTF8 ("\xF0\x9F\x8E\xB8x"));

    EXPECT_TRUE (read ("\"text\"").value.isString());
    EXPECT_TRUE (read (" 7 ").value.isInt());
    const auto null = read ("null");
    // null reads as a void value, and so does a refused text; only isValid tells them apart.
    EXPECT_TRUE (null.isValid() && null.value.isVoid());

    // The first two lie one step outside the 64-bit range, above and below.
    for (const auto* text : { "[9223372036854775808]", "[-9223372036854775809]", "[123456789012345678901234567890]" })
    {
        const auto huge = read (text).value[0];
        EXPECT_TRUE (huge.isDouble()) << text;
        // text + 1 skips the bracket, and std::stod stops by itself at the closing one.
        EXPECT_EQ ((double) huge, std::stod (std::string (text + 1))) << text;
    }
}

TEST (JsonReader, ReadsEveryNumberToTheNearestDouble)
{
    // Integers that fit keep the framework's kinds; every other number is the nearest double,
    // whatever its digits and exponent; beyond the largest double it is refused.
    enum Kind { integer, integer64, real, outOfRange };
    // real is compared only for the kind real, and integer only for the two integer kinds; a case
    // that is out of range needs neither.
    struct Case { std::string text; Kind kind; double real = 0.0; juce::int64 integer = 0; };
    // Gives 1 followed by count - 1 zeros. digits (1018) is 1e1017 and too large for a double,
    // while digits (1100) with the exponent -1000 is 1e1099 / 1e1000 = 1e99, so digits and
    // exponent must be weighed together.
    const auto digits = [] (int count) { return "1" + std::string ((std::size_t) count - 1, '0'); };
    // Many cases sit right at an edge. 9007199254740993 is 2^53 + 1, halfway between two doubles,
    // so its last decimal digit decides for 9007199254740994. The 5000 zeros after the point are
    // cancelled by the exponent 5000 and leave 0.1.
    const Case cases[] = {
        { "2147483647", integer, 0.0, 2147483647 },
        { "-2147483648", integer64, 0.0, -2147483648LL },   // typed by its size, as the framework does
        { "9223372036854775807", integer64, 0.0, std::numeric_limits<juce::int64>::max() },
        { "-9223372036854775808", integer64, 0.0, std::numeric_limits<juce::int64>::min() },
        { "9223372036854775808", real, 9223372036854775808.0 },
        { "-0", integer, 0.0, 0 },
        { "1E+2", real, 100.0 },
        { "1e4294967297", outOfRange },     // the framework's exponent wraps to 1
        { "1e2147483648", outOfRange },     // ... and to a negative number
        { "1e99999999999999999999", outOfRange },
        { "1.7976931348623159e308", outOfRange },
        { digits (1018), outOfRange },
        { digits (1100) + "e-1000", real, 1e99 },
        { "1.7976931348623157e308", real, 1.7976931348623157e308 },
        { "1e-2147483649", real, 0.0 },
        { "-1e-400", real, -0.0 },
        { "0e99999999999999999999", real, 0.0 },
        { "-0.0", real, -0.0 },
        { "1e-309", real, 1e-309 },
        { "2.4703282292062328e-324", real, std::numeric_limits<double>::denorm_min() },   // just above half of it
        { "2.4703282292062327e-324", real, 0.0 },
        { "0.0000000000000000000001", real, 1e-22 },
        { "9007199254740993.0000000000001", real, 9007199254740994.0 },   // past the tie only at its last digit
        { "0." + std::string (5000, '0') + "1e5000", real, 0.1 },
    };
    for (const auto& c : cases)
    {
        const auto result = read ("[" + c.text + "]");
        const auto what = c.text.substr (0, 40);
        if (c.kind == outOfRange)
        {
            EXPECT_EQ (result.refusal, JsonRefusal::outOfRange) << what;
            continue;
        }
        ASSERT_TRUE (result.isValid()) << what;
        const auto& value = result.value[0];
        // Both flags are checked for each case, so a real number must not be typed as either
        // integer kind.
        EXPECT_EQ (value.isInt(), c.kind == integer) << what;
        EXPECT_EQ (value.isInt64(), c.kind == integer64) << what;
        if (c.kind == real)
        {
            const double read = value;
            // Compares the bytes because == takes -0.0 and 0.0 for equal, and the sign of a zero
            // must survive, as in "-1e-400".
            EXPECT_TRUE (value.isDouble() && std::memcmp (&read, &c.real, sizeof (double)) == 0)
                << what << " read as " << juce::String (read, 20, true);
        }
        else
        {
            // Widened to 64 bits, so one comparison serves both integer kinds.
            EXPECT_EQ ((juce::int64) value, c.integer) << what;
        }
    }
}

TEST (JsonReader, TakesTheFrameworkWritersBellWhereAsked)
{
    // The framework's writer escapes U+0007 as "\a", in keys and values; nothing else it
    // writes lies outside JSON.
    const juce::var tree (new juce::DynamicObject());
    // Puts the bell in a key and in a value, next to other control characters that have to come
    // back unchanged too.
    tree.getDynamicObject()->setProperty ("bell\a", juce::StringArray ("ding\a", "\x01\x1f\x7f"));
    const auto written = juce::JSON::toString (tree, true);
    // Makes sure the writer really used the escape; otherwise the checks below would not touch it.
    ASSERT_TRUE (written.contains ("\\a"));

    const auto read = readJson (written, kTestLimits, JsonEscapes::frameworkWriter);
    ASSERT_TRUE (read.isValid());
    EXPECT_TRUE (testsupport::sameVarTree (read.value, tree));
    // Without the extra argument the same text is refused: the escape is taken only on request.
    EXPECT_EQ (readJson (written, kTestLimits).refusal, JsonRefusal::malformed);

    // The option adds "\a" and nothing more. These are raw strings, so the backslashes are part of
    // the text.
    for (const auto* other : { R"(["\x41"])", R"(["\'"])", R"(["\v"])", R"(["\0"])" })
        EXPECT_EQ (readJson (juce::String (other), kTestLimits, JsonEscapes::frameworkWriter).refusal, JsonRefusal::malformed) << other;
}

TEST (JsonReader, RefusesAllButStrictJson)
{
    // text is a std::string because two cases hold a zero byte and give their length, 4 and 6; a
    // plain C string would end at that byte.
    struct Case { std::string text; const char* what; };
    // The ill-formed bytes are picked by rule: C0 AF is a two-byte form of the slash, which fits
    // in one byte, and ED A0 80 would be the surrogate U+D800.
    const Case cases[] = {
        { "", "nothing" }, { " \n", "only white space" },
        { "['a']", "a single-quoted string, which the framework's parser takes" },
        { "['\"', [[1]]]", "the shape that walked around a check of the parser's grammar" },
        { "[-', [[1]]]", "a quote the parser takes for a digit after a minus sign" },
        { "[1] // note", "a comment" }, { "/* note */ [1]", "a comment first" },
        { "[\"abc", "an unterminated string" }, { "[\"abc]", "an unterminated string at a bracket" },
        { "[1]]", "a stray closer after the root" }, { "[] [[[", "a second value" }, { "{}x", "trailing garbage" },
        { "[1,]", "a trailing comma" }, { "[,1]", "a leading comma" }, { "{\"a\":1,}", "a trailing comma in an object" },
        { "{\"a\" 1}", "no colon" }, { "{a:1}", "an unquoted key" }, { "{\"a\"}", "a key without a value" },
        { "[1 2]", "no comma" }, { "{\"\":1}", "an empty key, which the framework refuses as well" },
        { "[\"\\x41\"]", "an escape JSON lacks" }, { "[\"\\a\"]", "the framework's own escape" },
        { "[\"\\u12\"]", "a short \\u escape" }, { "[\"\\u12G4\"]", "a \\u escape that is not hex" },
        { "[\"\\u0000\"]", "an escaped zero" },
        { "[\"\\ud800\"]", "a lone high surrogate" }, { "[\"\\udc00\"]", "a lone low surrogate" },
        { "[\"\\ud800\\u0041\"]", "a high surrogate before another character" },
        { "[\"\\ud800\\ud800\"]", "two high surrogates" },
        { "[\"\xC0\xAF\"]", "an overlong sequence" }, { "[\"\xED\xA0\x80\"]", "an encoded surrogate" },
        { "[\"\xFF\"]", "a byte UTF-8 never holds" }, { "[1]\xC3", "a truncated sequence after the root" },
        { "[\"a\nb\"]", "a raw line end in a string" }, { "[\"a\tb\"]", "a raw tab in a string" },
        { std::string ("[1]\0", 4), "a zero byte" }, { std::string ("[\"a\0\"]", 6), "a zero byte in a string" },
        { "[01]", "a leading zero" }, { "[-01]", "a negative leading zero" }, { "[- 1]", "a space after the sign" },
        { "[+1]", "a plus sign" }, { "[1.]", "no digits after the point" }, { "[.5]", "no digits before the point" },
        { "[1e]", "no exponent digits" }, { "[1e+]", "no exponent digits after its sign" }, { "[0x10]", "hex" },
        { "[NaN]", "not a number" }, { "[-Infinity]", "infinity" }, { "[-]", "a sign alone" },
        { "[tru]", "a cut literal" }, { "[True]", "a capital literal" }, { "[nulll]", "a long literal" },
        { "[1,\f2]", "a form feed as space" }, { "\v[1]", "a vertical tab as space" },
        { "\xC2\xA0[1]", "a no-break space" }, { "\xEF\xBB\xBF[1]", "a byte order mark" },
    };
    for (const auto& c : cases)
    {
        const auto result = read (c.text);
        EXPECT_EQ (result.refusal, JsonRefusal::malformed) << c.what << ": " << c.text;
        // No partial tree may be handed out, even when the error comes after a complete root as in
        // "[1]]".
        EXPECT_TRUE (result.value.isVoid()) << c.what;
    }
}

TEST (JsonReader, KeepsItsLimits)
{
    // Builds balanced brackets, so that depth is the only thing that can be wrong with the text.
    const auto nested = [] (int levels) { return std::string ((size_t) levels, '[') + std::string ((size_t) levels, ']'); };
    EXPECT_TRUE (read (nested (16)).isValid());
    EXPECT_EQ (read (nested (17)).refusal, JsonRefusal::tooDeep);
    // The object is a level as well: 1 + 15 = 16 is accepted and 1 + 16 = 17 is not.
    EXPECT_EQ (read ("{\"a\":" + nested (15) + "}").refusal, JsonRefusal::none);
    EXPECT_EQ (read ("{\"a\":" + nested (16) + "}").refusal, JsonRefusal::tooDeep);

    // Refused at the seventeenth bracket, without a frame per level.
    EXPECT_EQ (read (std::string (1000000, '[')).refusal, JsonRefusal::tooDeep);
    // About 600000 bytes, below the size limit of 1048576, so the refusal comes from the depth.
    // Objects and arrays alternate here.
    EXPECT_EQ (read ("{\"x\":" + testsupport::repeated ("{\"x\":[", 100000)).refusal, JsonRefusal::tooDeep);

    // The text is 2 + 100 + 2 = 104 bytes long: a limit of 104 accepts it and 103 does not.
    const std::string text = "[\"" + std::string (100, 'a') + "\"]";
    EXPECT_TRUE (read (text, { text.size(), 16, 1024 }).isValid());
    EXPECT_EQ (read (text, { text.size() - 1, 16, 1024 }).refusal, JsonRefusal::tooLarge);
}

TEST (JsonReader, BoundsTheDistinctKeysBeforeTheyArePooled)
{
    // Makes one object per distinct key, each also holding "same". The empty object at the end
    // follows the last comma, which would otherwise be a trailing one.
    const auto keys = [] (int distinct, int from)
    {
        std::string text = "[";
        for (int i = 0; i < distinct; ++i)
            text += "{\"k" + std::to_string (from + i) + "\":" + std::to_string (i) + ",\"same\":0},";
        return text + "{}]";
    };

    // "same" and 1023 others; repeats, in the same object or another, count once.
    const auto full = read (keys (1023, 0));
    ASSERT_TRUE (full.isValid());
    EXPECT_EQ ((int) full.value[1022]["k1022"], 1022);
    // 1024 keys and "same" make 1025, one over the limit.
    EXPECT_EQ (read (keys (1024, 0)).refusal, JsonRefusal::tooManyKeys);
    // 100000 members but one distinct key, in about 700000 bytes, so neither the key limit nor the
    // size limit is reached.
    EXPECT_EQ (read ("[" + testsupport::repeated ("{\"a\":1,\"a\":2},", 50000) + "1]").refusal, JsonRefusal::none);

    const auto flood = keys (50000, 9000000);
    // The text is longer than the usual 1048576 bytes, so the size limit is raised to its length;
    // otherwise it would be refused as too large before its keys mattered.
    EXPECT_EQ (read (flood, { flood.size(), 16, 1024 }).refusal, JsonRefusal::tooManyKeys);
}

TEST (JsonReader, DecodesStringsForOtherReaders)
{
    // The old content has to stay: the decoded text is appended to it.
    std::string out = "kept ";
    // Index of the opening quote, after "x:". On success the position has moved just past the
    // closing quote.
    std::size_t pos = 2;
    const std::string_view text = "x:\"a\\u00e9\\n\\ud83c\\udfb8\" rest";
    ASSERT_TRUE (readJsonString (text, pos, out));
    EXPECT_EQ (out, "kept a\xC3\xA9\n\xF0\x9F\x8E\xB8");
    EXPECT_EQ (text.substr (pos), " rest");

    for (const std::string_view broken : { "abc", "\"abc", "\"a\\", "\"a\\u00", "\"\x01\"" })
    {
        // Position and output are new for each text, so nothing depends on what a failed call
        // leaves in them.
        std::size_t at = 0;
        std::string ignored;
        EXPECT_FALSE (readJsonString (broken, at, ignored)) << broken;
    }
}
