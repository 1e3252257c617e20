/*
 * Drives toml::parse to its limits and one step beyond, and checks which error comes back and at
 * which line and column. Most cases build a text, pass it through parseText and compare the
 * one-line result of describe. Larger inputs that are accepted are also written back under the
 * same limits, so that reader and writer agree on what fits. The 50 MB document is built once and
 * kept, and the last test replays stored inputs through tomlfuzz::roundTripHolds.
 */
#include "state/toml/TomlFuzzCheck.h"
#include "state/toml/TomlReader.h"
#include "state/toml/TomlWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace
{
// Bytes in a whole document. Nine strings of the full string limit take 50993937 bytes, so the
// large document below fits with room to spare.
constexpr std::uint64_t kStateLimit = 57718746;
constexpr std::uint64_t kStringLimit = 5665993;

std::string describe (const toml::ParseResult& r)
{
    // Success and failure both become one string, so a single comparison covers either outcome and
    // prints the real one when it fails.
    if (r.ok)
        return "ok";
    return std::string (toml::parseErrorName (r.error)) + " at " + std::to_string (r.line) + ":" + std::to_string (r.column);
}

toml::ParseResult parseText (const std::string& text, std::uint64_t documentLimit = kStateLimit,
                             std::uint64_t stringLimit = kStringLimit)
{
    // The size is passed along with the pointer, so zero bytes inside a text would not cut it
    // short.
    return toml::parse (text.data(), text.size(), documentLimit, stringLimit);
}

// A key of n parts is 2n - 1 characters long, and part n starts at column 2n - 1: "k.k.k" has its
// third part at 5.
std::string dottedKey (int parts)
{
    std::string key = "k";
    for (int i = 1; i < parts; ++i)
        key += ".k";
    return key;
}

TEST (TomlBadInput, KeyPathsStopAtSixteenPartsHeadersIncluded)
{
    EXPECT_EQ (describe (parseText (dottedKey (16) + " = 1")), "ok");
    // The 17th part would start at column 33.
    EXPECT_EQ (describe (parseText (dottedKey (17) + " = 1")), "DepthLimit at 1:33");
    EXPECT_EQ (describe (parseText ("[" + dottedKey (8) + "]\n" + dottedKey (8) + " = 1")), "ok");
    EXPECT_EQ (describe (parseText ("[" + dottedKey (8) + "]\n" + dottedKey (9) + " = 1")), "DepthLimit at 2:17");
    EXPECT_EQ (describe (parseText ("[" + dottedKey (17) + "]")), "DepthLimit at 1:34");
}

TEST (TomlBadInput, DeepNestingEndsAtTheDepthLimitWithoutRecursingFurther)
{
    // a = {k = {k = ... : the keys of enclosing inline tables count as parts.
    std::string nested = "a = ";
    // The key a and 15 nested k make 16 parts in 79 characters. The next brace is at column 80,
    // and a key inside it at 81; an empty table there adds no part and is accepted.
    for (int i = 0; i < 15; ++i)
        nested += "{k = ";
    const std::string closing (15, '}');
    EXPECT_EQ (describe (parseText (nested + "1" + closing)), "ok");
    EXPECT_EQ (describe (parseText (nested + "{}" + closing)), "ok");
    EXPECT_EQ (describe (parseText (nested + "{k = 1}" + closing)), "DepthLimit at 1:81");

    std::string hostile = "a = ";
    for (int i = 0; i < 200000; ++i)
        hostile += "{k = [";
    // Each round is six characters and adds one part, as the arrays between do not count. The 16th
    // k is part 17, at 4 + 15 * 6 + 2 = 96, so parsing ends there however much follows.
    EXPECT_EQ (describe (parseText (hostile)), "DepthLimit at 1:96");
    // An array directly inside an array is refused at its opening bracket, so this shape never
    // gets deep.
    EXPECT_EQ (describe (parseText ("a = " + std::string (200000, '['))), "UnsupportedValue at 1:6");
}

TEST (TomlBadInput, HugeNumbers)
{
    const std::string digits (1000, '7');
    EXPECT_EQ (describe (parseText ("a = " + digits)), "IntegerRange at 1:5");
    EXPECT_EQ (describe (parseText ("a = -" + digits)), "IntegerRange at 1:5");
    EXPECT_EQ (describe (parseText ("a = " + digits + ".5")), "DecimalRange at 1:5");
    // The first decimal place is at column 7, so column 16 is the tenth: nine places are allowed.
    // Range errors point at the start of the number instead.
    EXPECT_EQ (describe (parseText ("a = 0." + digits)), "DecimalScale at 1:16");
    EXPECT_EQ (describe (parseText ("a = " + std::string (100000, '0'))), "InvalidNumber at 1:5");
}

TEST (TomlBadInput, KeysAtAndOverTheirLimit)
{
    const std::string bare (256, 'k');
    EXPECT_EQ (describe (parseText (bare + " = 1")), "ok");
    EXPECT_EQ (describe (parseText (bare + "k = 1")), "KeyLimit at 1:257");
    EXPECT_EQ (describe (parseText ("\"" + bare + "\" = 1")), "ok");
    EXPECT_EQ (describe (parseText ("\"" + bare + "k\" = 1")), "KeyLimit at 1:258");
    // The escape counts as the one byte it stands for, and the error points at its backslash.
    EXPECT_EQ (describe (parseText ("[x]\n\"" + bare + "\\n\" = 1")), "KeyLimit at 2:258");
}

TEST (TomlBadInput, DocumentAtAndOverItsLimit)
{
    const std::string text = "a = \"" + std::string (90, 'x') + "\"\n";   // 97 bytes
    EXPECT_EQ (describe (parseText (text, text.size())), "ok");
    // The position is that of the first byte that does not fit, here the line feed at the end.
    EXPECT_EQ (describe (parseText (text, text.size() - 1)), "DocumentLimit at 1:97");

    // Over the limit nothing else is looked at, not even a byte-order mark.
    EXPECT_EQ (describe (parseText ("\xEF\xBB\xBF\n\n\x01", 3)), "DocumentLimit at 1:2");
    EXPECT_EQ (describe (parseText ("\n\n\x01", 2)), "DocumentLimit at 3:1");
}

TEST (TomlBadInput, FiveMegabyteStringsAtAndOverTheStringLimit)
{
    const std::string atLimit (kStringLimit, 'Q');
    for (const bool literal : { false, true })
    {
        SCOPED_TRACE (literal);
        const std::string open = literal ? "'''\n" : "\"";
        const std::string close = literal ? "'''" : "\"";

        const auto accepted = parseText ("x = 1\ns = " + open + atLimit + close + "\n");
        ASSERT_TRUE (accepted.ok) << describe (accepted);
        EXPECT_EQ (accepted.root.find ("s")->asString().size(), kStringLimit);
        std::string written;
        EXPECT_TRUE (toml::writeDocument (accepted.root, kStateLimit, kStringLimit, written));

        // The byte that would be one over is reported where it stands.
        const auto refused = parseText ("x = 1\ns = " + open + atLimit + "Q" + close + "\n");
        // The literal's extra byte follows kStringLimit others on its line; in the basic string,
        // five characters of "s = " and the quote come first.
        const int column = literal ? static_cast<int> (kStringLimit) + 1 : static_cast<int> (kStringLimit) + 6;
        EXPECT_EQ (describe (refused), "StringLimit at " + std::string (literal ? "3:" : "2:") + std::to_string (column));
    }

    // Writing refuses a string one byte over, too.
    toml::Table root;
    // The value is made directly, without the reader, so that the writer's own limit is what
    // refuses it.
    root.insert ("s", toml::Value::makeString (std::string (kStringLimit + 1, 'Q')));
    std::string written;
    EXPECT_FALSE (toml::writeDocument (root, kStateLimit, kStringLimit, written));
}

std::string arrayOf (std::size_t elements)
{
    std::string text = "a = [";
    for (std::size_t i = 0; i < elements; ++i)
        text += "1,";
    return text + "]";
}

TEST (TomlBadInput, ArraysAtAndOverTheElementLimit)
{
    EXPECT_EQ (describe (parseText (arrayOf (65536))), "ok");
    // Element i, counted from zero, starts at column 6 + 2 * i, and the first one too many has
    // index 65536.
    EXPECT_EQ (describe (parseText (arrayOf (65537))), "ArrayLimit at 1:" + std::to_string (6 + 2 * 65536));

    std::string tables = "a = [";
    for (int i = 0; i < 65535; ++i)
        tables += "{},";
    // 65535 tables and the key a make exactly 65536 entries.
    EXPECT_EQ (describe (parseText (tables + "]")), "ok");
    // Each inline table in an array is an entry besides the key that holds them.
    EXPECT_EQ (describe (parseText (tables + "{}]")), "EntryLimit at 1:1");
    // The 65536th table already exceeds the entries, yet the array error is the one reported: the
    // array's length is checked as it is read, before its tables are counted against the document.
    EXPECT_EQ (describe (parseText (tables + "{},{},]")), "ArrayLimit at 1:" + std::to_string (6 + 3 * 65536));
}

TEST (TomlBadInput, EntriesAtAndOverTheDocumentLimit)
{
    std::string text;
    for (int i = 0; i < 65536; ++i)
        text += "k" + std::to_string (i) + " = 1\n";
    EXPECT_EQ (describe (parseText (text)), "ok");
    EXPECT_EQ (describe (parseText (text + "one = 1\n")), "EntryLimit at 65537:1");

    // A table-array header adds its table; the first also adds its key.
    std::string headers;
    for (int i = 0; i < 65535; ++i)
        headers += "[[x]]\n";
    // One key and 65535 tables make 65536 entries.
    EXPECT_EQ (describe (parseText (headers)), "ok");
    EXPECT_EQ (describe (parseText (headers + "[[x]]\n")), "EntryLimit at 65536:3");

    // Implicit tables count as they are created.
    std::string fewer;
    for (int i = 0; i < 65535; ++i)
        fewer += "k" + std::to_string (i) + " = 1\n";
    // The table a is the 65536th entry and still fits; b is one too many, at column 4.
    EXPECT_EQ (describe (parseText (fewer + "[a.b]\n")), "EntryLimit at 65536:4");
}

//==============================================================================
// A state-like document of about 50 MB: plain keys and nine Base64-like blocks
// of nearly the largest string, with an error on its very last line.
const std::string& fiftyMegabytes()
{
    // Built on first use and then shared, so callers must not depend on changing it.
    static const std::string text = []
    {
        std::string line;
        for (int i = 0; i < 76; ++i)
            line.push_back ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[(i * 7) % 64]);
        line.push_back ('\n');

        std::string doc = "format = 1\nname = \"Big\"\n\n[sound]\nampOn = true\n";
        for (int block = 0; block < 9; ++block)
        {
            doc += "\n[[ir]]\nid = \"ir-" + std::to_string (block) + "\"\nwav = '''\n";
            // Whole lines of 77 bytes only: 73584 of them make 5665968 bytes, 25 short of the
            // string limit.
            for (std::size_t n = 0; n + line.size() <= kStringLimit; n += line.size())
                doc += line;
            doc += "'''\n";
        }
        return doc;
    }();
    return text;
}

TEST (TomlBadInput, FiftyMegabyteDocumentReadsAndWritesBack)
{
    const auto& text = fiftyMegabytes();
    // Guards the test's premise: if the limits or the blocks change, the document must stay large
    // and still be acceptable.
    ASSERT_GT (text.size(), 50000000u);
    ASSERT_LE (text.size(), kStateLimit);

    const auto r = parseText (text);
    ASSERT_TRUE (r.ok) << describe (r);
    ASSERT_EQ (r.root.find ("ir")->asTableArray().size(), 9u);
    const auto lastBlock = text.rfind ("wav = '" "''");
    const auto lastBlockLine = std::count (text.begin(), text.begin() + static_cast<std::ptrdiff_t> (lastBlock), '\n') + 1;
    // The stored line is that of the key, counted from 1, hence the line feeds before it plus one.
    EXPECT_EQ (r.root.find ("ir")->asTableArray()[8].find ("wav")->line, static_cast<std::uint32_t> (lastBlockLine));

    std::string written;
    ASSERT_TRUE (toml::writeDocument (r.root, kStateLimit, kStringLimit, written));
    // Byte equality holds only while fiftyMegabytes() lays out blank lines, quotes and key order
    // as the writer does.
    EXPECT_EQ (written, text);

    // Positions stay exact at the far end.
    const auto bad = parseText (text + "x = 1 y\n");
    // The text ends with a line feed, so the added line has the next number, and its stray y is at
    // column 7.
    const auto lines = static_cast<int> (std::count (text.begin(), text.end(), '\n')) + 1;
    EXPECT_EQ (describe (bad), "TrailingCharacters at " + std::to_string (lines) + ":7");
}

//==============================================================================
// Every input the fuzzer kept, including fixed crashes, must still round-trip.
TEST (TomlBadInput, FuzzCorpusStillRoundTrips)
{
    const auto folder = std::filesystem::path (HALVORNE_TEST_DATA_DIR).parent_path() / "fuzz" / "corpus";
    // Stops here if the folder is missing, as the directory iterator would throw.
    ASSERT_TRUE (std::filesystem::is_directory (folder)) << folder;

    int files = 0;
    for (const auto& item : std::filesystem::directory_iterator (folder))
    {
        // Binary mode keeps the bytes and their number as stored. roundTripHolds picks its limits
        // from the size: 10 bytes give a string limit of 200 and a document limit of 26.
        std::ifstream in (item.path(), std::ios::binary);
        const std::string bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE (tomlfuzz::roundTripHolds (bytes.data(), bytes.size())) << item.path();
        ++files;
    }
    // An empty folder would otherwise pass without checking anything.
    EXPECT_GT (files, 0);
}

} // namespace
