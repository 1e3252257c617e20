/*
 * Reads values out of toml::Table trees and checks both the result and the diagnostics left
 * behind. A table is parsed from text or filled by hand, readers append to a vector that the test
 * owns, and the vector is compared as text in call order. A reader for a nested table shares its
 * parent's vector, so the order of calls is part of what is expected. finish() comes after the
 * reads, because it reports the keys that nothing has used.
 */
#include "state/toml/TableReader.h"
#include "state/toml/TomlReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
using toml::Issue;

toml::Table parseOk (const std::string& text)
{
    // Both limits are 1 MiB, far above these texts. A failed parse marks the test as failed but
    // still returns its root, since a fatal assertion cannot leave a function that returns a
    // value.
    auto r = toml::parse (text, 1 << 20, 1 << 20);
    EXPECT_TRUE (r.ok) << text;
    // A member of a local is not moved implicitly on return, hence the explicit move.
    return std::move (r.root);
}

std::string describe (const toml::Diagnostic& d)
{
    std::string s = std::string (toml::issueName (d.code)) + " " + d.path + " at " + std::to_string (d.line) + ":" + std::to_string (d.column);
    // A detail of zero is left out, so the text cannot tell it from a detail that was not given.
    if (d.detail != 0)
        s += " detail " + std::to_string (d.detail);
    return s;
}

std::vector<std::string> describeAll (const std::vector<toml::Diagnostic>& list)
{
    std::vector<std::string> out;
    for (const auto& d : list)
        out.push_back (describe (d));
    return out;
}

TEST (TableReader, MissingKeysAreReportedAtTheirTable)
{
    // The root table stands at 1:1 and the header of sound at 3:1; a missing key has no position
    // of its own and takes its table's.
    const auto root = parseOk ("x = 1\n\n[sound]\nampOn = true\n");
    std::vector<toml::Diagnostic> diagnostics;
    toml::TableReader reader (root, diagnostics, {});

    // The start values differ from anything in the text, so they show that a failed read leaves
    // its target alone.
    std::int64_t format = 7;
    EXPECT_FALSE (reader.getInteger ("format", format));
    EXPECT_EQ (format, 7);

    std::string name = "kept";
    EXPECT_FALSE (reader.getString ("name", name, true));   // optional: no diagnostic, no read
    EXPECT_EQ (name, "kept");
    EXPECT_EQ (reader.lookup ("other", true), nullptr);

    toml::TableReader sound (root.find ("sound")->asTable(), diagnostics, reader.pathOf ("sound"));
    bool fx = false;
    sound.getBool ("fxOn", fx);
    double decay = 0.0;
    EXPECT_FALSE (sound.getDecimal ("revDecayHall", decay, 0.25, 10.0));

    // The optional keys leave no entry, and neither does the unread x, because finish() is not
    // called here.
    EXPECT_EQ (describeAll (diagnostics), (std::vector<std::string> { "Missing format at 1:1",
                                                                      "Missing sound.fxOn at 3:1",
                                                                      "Missing sound.revDecayHall at 3:1" }));
}

TEST (TableReader, KindsAndRanges)
{
    // An integer read as a decimal has a narrower range: ten times 900719925474099 is
    // 9007199254740990, just within 2^53 = 9007199254740992, while ten times 900719925474100 is
    // beyond it.
    const auto root = parseOk ("flag = true\n"
                               "count = 3\n"
                               "big = 900719925474100\n"
                               "edge = -900719925474099\n"
                               "five = 5\n"
                               "quarter = 0.25\n"
                               "low = 0.24\n"
                               "negzero = -0.0\n"
                               "text = \"t\"\n"
                               "list = [1]\n");
    std::vector<toml::Diagnostic> diagnostics;
    toml::TableReader reader (root, diagnostics, "s");

    std::int64_t i = -1;
    EXPECT_FALSE (reader.getInteger ("flag", i));             // a Boolean read as an integer
    // The value 3 lies above 0 to 2 and then below a minimum of 4; the later range of 3 to 3 shows
    // that both ends are inclusive.
    EXPECT_FALSE (reader.getInteger ("count", i, 0, 2));
    EXPECT_FALSE (reader.getInteger ("count", i, 4));
    EXPECT_EQ (i, -1);
    EXPECT_TRUE (reader.getInteger ("count", i, 3, 3));
    EXPECT_EQ (i, 3);

    double d = -1.0;
    EXPECT_TRUE (reader.getDecimal ("five", d));
    EXPECT_EQ (d, 5.0);
    EXPECT_TRUE (reader.getDecimal ("edge", d));
    EXPECT_EQ (d, -900719925474099.0);
    d = -1.0;
    EXPECT_FALSE (reader.getDecimal ("big", d));
    EXPECT_TRUE (reader.getDecimal ("quarter", d, 0.25, 10.0));
    EXPECT_EQ (d, 0.25);
    EXPECT_FALSE (reader.getDecimal ("low", d, 0.25, 10.0));
    EXPECT_FALSE (reader.getDecimal ("negzero", d, 0.25, 10.0));
    EXPECT_EQ (d, 0.25);
    // Negative zero compares equal to 0.0, so it passes this minimum though it failed 0.25. The
    // comparison with 0.0 cannot see the sign, which is why signbit is checked as well.
    EXPECT_TRUE (reader.getDecimal ("negzero", d, 0.0));
    EXPECT_EQ (d, 0.0);
    EXPECT_TRUE (std::signbit (d));
    EXPECT_FALSE (reader.getDecimal ("text", d));

    bool b = false;
    reader.getBool ("count", b);
    EXPECT_FALSE (b);
    reader.getBool ("flag", b);
    EXPECT_TRUE (b);

    std::string s;
    EXPECT_FALSE (reader.getString ("list", s));
    EXPECT_TRUE (reader.getString ("text", s));
    EXPECT_EQ (s, "t");

    // Each failed read adds its own entry, even for the same key, so s.count appears three times.
    // Columns point at the value, not the key: in "flag = true" the value starts at 8.
    EXPECT_EQ (describeAll (diagnostics), (std::vector<std::string> {
                                              "WrongType s.flag at 1:8",
                                              "OutOfRange s.count at 2:9",
                                              "OutOfRange s.count at 2:9",
                                              "OutOfRange s.big at 3:7",
                                              "OutOfRange s.low at 7:7",
                                              "OutOfRange s.negzero at 8:11",
                                              "WrongType s.text at 9:8",
                                              "WrongType s.count at 2:9",
                                              "WrongType s.list at 10:8" }));
}

TEST (TableReader, DecimalsConvertWithOneDivision)
{
    // The values are inserted by hand, so they reach the reader without passing the parser, and
    // the reader's own checks have to catch the bad ones.
    toml::Table root;
    root.insert ("third", toml::Value::makeDecimal ({ 3333333, 7, false }));
    root.insert ("max", toml::Value::makeDecimal ({ -9007199254740992, 9, false }));
    root.insert ("badPlaces", toml::Value::makeDecimal ({ 1, 0, false }));
    root.insert ("badZero", toml::Value::makeDecimal ({ 1, 1, true }));
    root.insert ("tooBig", toml::Value::makeDecimal ({ 9007199254740993, 1, false }));

    std::vector<toml::Diagnostic> diagnostics;
    toml::TableReader reader (root, diagnostics, {});
    double d = 0.0;
    EXPECT_TRUE (reader.getDecimal ("third", d));
    // The digits and 1e7 are both exact as doubles, so a single division rounds once and exact
    // equality can be asked for. Scaling in several steps could round more than once and miss the
    // last bit.
    EXPECT_EQ (d, 3333333.0 / 1e7);
    EXPECT_TRUE (reader.getDecimal ("max", d));
    EXPECT_EQ (d, -9007199254740992.0 / 1e9);
    EXPECT_FALSE (reader.getDecimal ("badPlaces", d));
    EXPECT_FALSE (reader.getDecimal ("badZero", d));
    // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold.
    EXPECT_FALSE (reader.getDecimal ("tooBig", d));
    ASSERT_EQ (diagnostics.size(), 3u);
    for (const auto& diagnostic : diagnostics)
        EXPECT_EQ (diagnostic.code, Issue::OutOfRange);
}

TEST (TableReader, RefusedKeysCountAsUsedAndFinishReportsTheRestOnce)
{
    const auto root = parseOk ("format = 2\nread = 1\n  stray = \"x\"\n[[ir]]\nid = \"a\"\nodd = 1\n");
    std::vector<toml::Diagnostic> diagnostics;
    toml::TableReader reader (root, diagnostics, {});

    // A refused key that exists is reported at its value, 1:10; an absent one falls back to the
    // table's position, 1:1. The detail number is passed through.
    reader.refuse ("format", 1);
    reader.refuse ("absent", 4);
    std::int64_t i = 0;
    reader.getInteger ("read", i);

    // This lookup also marks ir as used, so the outer finish() does not list it.
    const auto& irs = reader.lookup ("ir")->asTableArray();
    // The index is written into the path by hand, because a key alone does not say which table of
    // the array is meant.
    toml::TableReader entry (irs[0], diagnostics, reader.path() + "ir[0]");
    std::string id;
    entry.getString ("id", id);
    entry.finish();

    reader.finish();
    // The second call must add nothing, or stray would be listed twice.
    reader.finish();

    EXPECT_EQ (describeAll (diagnostics), (std::vector<std::string> {
                                              "Refused format at 1:10 detail 1",
                                              "Refused absent at 1:1 detail 4",
                                              "UnknownKey ir[0].odd at 6:1",
                                              "UnknownKey stray at 3:3" }));
}

TEST (TableReader, PathsWriteKeysAsTheWriterDoes)
{
    const auto root = parseOk ("[\"a b\"]\n\"\" = 1\n\"q\\\"\" = 2\n");
    std::vector<toml::Diagnostic> diagnostics;
    toml::TableReader top (root, diagnostics, {});
    // The table is fetched with find() on the root, past the top reader, and pathOf() only builds
    // text. The key therefore stays unused, and top.finish() reports it.
    toml::TableReader child (root.find ("a b")->asTable(), diagnostics, top.pathOf ("a b"));
    child.lookup ("x.y");
    child.finish();
    top.finish();

    // Keys that are not bare are quoted and escaped, so "x.y" cannot be taken for two parts. The
    // table itself stands at its bracket, 1:1, but its key at 1:2.
    EXPECT_EQ (describeAll (diagnostics), (std::vector<std::string> {
                                              "Missing \"a b\".\"x.y\" at 1:1",
                                              "UnknownKey \"a b\".\"\" at 2:1",
                                              "UnknownKey \"a b\".\"q\\\"\" at 3:1",
                                              "UnknownKey \"a b\" at 1:2" }));
}

TEST (TableReader, ReportAppendsExactlyWhatItIsGiven)
{
    toml::Table root;
    std::vector<toml::Diagnostic> diagnostics;
    toml::TableReader reader (root, diagnostics, {});
    // The table is empty and the path is unrelated to it: report() looks nothing up and adds no
    // prefix.
    reader.report (Issue::Malformed, "ir[2].wav", 40, 3);
    reader.report (Issue::Refused, "sound.slotA", 5, 1, 9);
    EXPECT_EQ (describeAll (diagnostics), (std::vector<std::string> { "Malformed ir[2].wav at 40:3",
                                                                      "Refused sound.slotA at 5:1 detail 9" }));
    EXPECT_STREQ (toml::issueName (5), "Malformed");
    // A number past Malformed still gives a printable name.
    EXPECT_STREQ (toml::issueName (6), "Unknown");
}

} // namespace
