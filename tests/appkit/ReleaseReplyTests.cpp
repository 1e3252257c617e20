/*
 * Pins down, table by table, what is accepted from outside when looking for a release: the JSON
 * reply, the notes in it, the endpoint base and the address of the page to open. A body goes
 * through readReleaseReply, which yields either a whole reply or an empty optional. Notes are
 * plain UTF-8 strings that cleanReleaseNotes turns into text fit to show. The optional url goes to
 * releasePageFor together with the base and a download page, and one of those three addresses
 * comes back. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "appkit/ReleaseReply.h"

#include <string>

using namespace quillstrand::appkit;

namespace
{
// Three fixed members come first, then one extra for each i from 3 up to count - 1. For 32 that
// makes 3 + 29, with keys extra3 to extra31, so no key repeats and the number of members is the
// only thing that differs between the 32 and 33 rows. A count below 3 still gives three members.
std::string withMembers (int count)
{
    std::string body = R"({"schema":1,"latest":"1.2.3","outdated":true)";
    for (int i = 3; i < count; ++i)
        body += ",\"extra" + std::to_string (i) + "\":" + std::to_string (i);
    return body + "}";
}
} // namespace

TEST (ReleaseReply, EveryReplyRule)
{
    using namespace std::string_literals;
    // The body is a std::string because some rows hold NUL bytes, which would end a plain C string
    // early and hide what follows them from the reader.
    struct Case { std::string body; bool accepted; const char* why; };
    // Kept without its braces so that a row can append members, cut the object short or wrap it.
    // Each row built on it then departs from an accepted reply in one place, and a refusal points
    // at that place.
    const std::string ok = R"("schema":1,"latest":"1.2.3","outdated":false)";
    // Raw literals leave backslashes for the reader to decode, while ordinary literals put the
    // bytes themselves into the body. A literal is split after a hex escape when the next letter
    // is a hex digit: \x9F followed directly by e would be read as one longer escape. The limit of
    // 2^53 - 1 is the end of the range in which a double holds every integer exactly.
    const Case cases[] = {
        { "{" + ok + "}", true, "the three required members" },
        { " \t\r\n{ " + ok + " }\n", true, "white space around" },
        { "{" + ok + R"(,"url":"https://morrowgate.example/r","notes":"Fixes"})", true, "optional members" },
        { "{" + ok + R"(,"notes":null,"url":7,"size":1.5e3,"beta":false,"n":-12})", true, "null notes, a non-string url and other members" },
        { "{" + ok + R"(,"big":9007199254740991,"small":-9007199254740991})", true, "integers up to 2^53 - 1" },
        { "{" + ok + R"(,"big":9007199254740992})", false, "an integer past 2^53 - 1" },
        { "{" + ok + R"(,"big":-9007199254740992})", false, "a negative integer past 2^53 - 1" },
        { "{" + ok + R"(,"big":99999999999999999999999999})", false, "a very long integer" },
        { "{" + ok + R"(,"n":012})", false, "a leading zero" },
        { "{" + ok + R"(,"n":+1})", false, "a plus sign" },
        { "{" + ok + R"(,"n":1.})", false, "a fraction without digits" },
        { "{" + ok + R"(,"n":1e})", false, "an exponent without digits" },
        { withMembers (32), true, "32 members" },
        { withMembers (33), false, "33 members" },
        { "{" + ok + R"(,"schema":1})", false, "a repeated key" },
        { "{" + ok + R"(,"\u0073chema":1})", false, "a key repeated through an escape" },
        { "{" + ok + "}x", false, "something after the object" },
        { "{" + ok + "}{}", false, "a second object" },
        { "{" + ok + ",}", false, "a trailing comma" },
        { "{" + ok, false, "no closing brace" },
        { "[{" + ok + "}]", false, "an array around it" },
        { "{" + ok + R"(,"meta":{}})", false, "an object as a value" },
        { "{" + ok + R"(,"list":[]})", false, "an array as a value" },
        { "{" + ok + R"(,"notes":"a)" + "\0"s + R"(b"})", false, "a NUL byte" },
        { "{" + ok + "}\0"s, false, "a NUL byte after the object" },
        { "{" + ok + R"(,"notes":"\x41"})", false, "an unknown escape" },
        { "{" + ok + R"(,"notes":"\u004"})", false, "a short u escape" },
        { "{" + ok + R"(,"notes":"\u0000"})", false, "the escape of code 0" },
        { "{" + ok + R"(,"notes":"\uDC00"})", false, "a lone low surrogate" },
        { "{" + ok + R"(,"notes":"\uD83D"})", false, "a high surrogate alone" },
        { "{" + ok + R"(,"notes":"\uD83Dx"})", false, "a high surrogate before a plain character" },
        { "{" + ok + R"(,"notes":"\uD83D\u0041"})", false, "a high surrogate before a non-surrogate escape" },
        { "{" + ok + R"(,"notes":"\ud83d\ude00 \"\\\/\b\f\n\r\t"})", true, "a surrogate pair and every short escape" },
        { "{" + ok + ",\"notes\":\"tab\there\"}", false, "a raw control character" },
        { "{" + ok + ",\"notes\":\"\xC0\xAF\"}", false, "an overlong form" },
        { "{" + ok + ",\"notes\":\"\xED\xA0\x80\"}", false, "an encoded surrogate" },
        { "{" + ok + ",\"notes\":\"\xF4\x90\x80\x80\"}", false, "a code point above U+10FFFF" },
        { "{" + ok + ",\"notes\":\"\xC3\"}", false, "a cut sequence" },
        { "{" + ok + ",\"notes\":\"Gr\xC3\xBC\xC3\x9F" "e\"}", true, "proper UTF-8" },
        { "{" + ok + R"(,"notes":"unterminated})", false, "an unterminated string" },
        { "{" + ok + R"(,"notes":5})", false, "notes of another kind" },
        { R"({"schema":1,"latest":"1.2.3"})", false, "outdated missing" },
        { R"({"schema":1,"latest":"1.2.3","outdated":"yes"})", false, "outdated not a boolean" },
        { R"({"schema":2,"latest":"1.2.3","outdated":true})", false, "another schema" },
        { R"({"schema":1.0,"latest":"1.2.3","outdated":true})", false, "a schema that is no integer" },
        { R"({"schema":"1","latest":"1.2.3","outdated":true})", false, "a schema that is a string" },
        { R"({"latest":"1.2.3","outdated":true})", false, "schema missing" },
        { R"({"schema":1,"latest":"1.02.3","outdated":true})", false, "a leading zero in latest" },
        { R"({"schema":1,"latest":"v1.2.3","outdated":true})", false, "a v in latest" },
        { R"({"schema":1,"latest":"0.0.0","outdated":true})", false, "latest 0.0.0" },
        { R"({"schema":1,"latest":123,"outdated":true})", false, "latest not a string" },
        { R"({"schema":1,"outdated":true})", false, "latest missing" },
        { R"({"schema":1,"latest":"1.2.3","outdated":tru})", false, "a misspelt literal" },
        { "{}", false, "an empty object" },
        { "", false, "an empty body" },
    };
    // EXPECT lets the remaining rows run after a mismatch, and the why text names the row that
    // failed.
    for (const auto& c : cases)
        EXPECT_EQ (readReleaseReply (c.body).has_value(), c.accepted) << c.why;
}

TEST (ReleaseReply, KeepsWhatTheResultNeeds)
{
    const auto reply = readReleaseReply (R"({"schema":1,"latest":"10.0.0","outdated":true,"url":"https://morrowgate.example/r","notes":"A\u00e9\ud83d\ude00"})");
    ASSERT_TRUE (reply.has_value());
    EXPECT_EQ (reply->latest, "10.0.0");
    ASSERT_TRUE (reply->url.has_value());
    EXPECT_EQ (*reply->url, "https://morrowgate.example/r");
    EXPECT_EQ (reply->notes, "A\xC3\xA9\xF0\x9F\x98\x80");

    // A null url reads the same as an absent one, and missing notes become an empty string, so
    // callers need no separate check for notes.
    const auto bare = readReleaseReply (R"({"schema":1,"latest":"1.2.3","outdated":false,"url":null})");
    ASSERT_TRUE (bare.has_value());
    EXPECT_FALSE (bare->url.has_value());
    EXPECT_TRUE (bare->notes.empty());

    // Hostile sizes end quickly and fail.
    EXPECT_FALSE (readReleaseReply (std::string (1048576, '{')).has_value());
    // Here the size sits in a single string that never closes, whereas the body above opens a new
    // object with each character.
    EXPECT_FALSE (readReleaseReply ("{\"notes\":\"" + std::string (1048576, 'a')).has_value());
}

TEST (ReleaseReply, NotesAreCleanedBeforeShowing)
{
    struct Case { std::string raw; juce::String shown; };
    // Tabs and carriage returns turn into spaces, a newline inside the text survives, and white
    // space at both ends goes. Invisible and direction-changing characters are dropped without a
    // space in their place, so the letters around them join up. Malformed bytes are not replaced:
    // the text before them is kept and the rest is lost.
    const Case cases[] = {
        { "  Fixes\n\n", "Fixes" },
        { "a\tb\rc\nd", "a b c\nd" },
        { "\x01\x1f" "ok\x7f", "ok" },
        { "\xC2\x80\xC2\x9F" "x", "x" },                       // C1 controls
        { "ab\xE2\x80\xAE" "cd\xE2\x81\xA6" "e\xE2\x81\xA9", "abcde" },   // bidi override and isolates
        { "a\xE2\x80\x8B" "b\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C" "c", "abc" }, // zero-width space, marks
        { "\xEF\xBB\xBF" "a\xE2\x80\xA8" "b", "ab" },          // BOM, line separator
        { "a\xF3\xA0\x80\x81" "b", "ab" },                     // a tag character
        { "ok\xC3" "more", "ok" },                             // decoding stops at a broken sequence
        { "\t \r\n", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (cleanReleaseNotes (c.raw), c.shown) << c.raw;

    // The order of cutting and cleaning shows in the 999 case below. The zero-width space is
    // character 1000, so the cut keeps it and drops yz, and cleaning then leaves 999. Cleaning
    // first would let y move up and give 1000.
    const auto longNotes = cleanReleaseNotes (std::string (1500, 'x'));
    EXPECT_EQ (longNotes.length(), 1000);
    // The limit counts characters, not bytes, and applies before the cleaning.
    EXPECT_EQ (cleanReleaseNotes (std::string (999, 'x') + "\xE2\x80\x8B" "yz").length(), 999);
    // Each C3 announces a second byte that never comes, so decoding stops at the very first one
    // and nothing is left.
    EXPECT_EQ (cleanReleaseNotes (std::string (2000, '\xC3')).length(), 0);
    // 1200 two-byte characters make 2400 bytes. A limit counted in bytes would stop at 500
    // characters instead of 1000.
    std::string umlauts;
    for (int i = 0; i < 1200; ++i)
        umlauts += "\xC3\xBC";
    EXPECT_EQ (cleanReleaseNotes (umlauts).length(), 1000);
}

TEST (ReleaseReply, EndpointHostRule)
{
    struct Case { const char* base; const char* host; };
    // An empty host stands for a refused base. The base has to be the scheme and a lower-case host
    // with nothing after it, so even a closing slash or a port refuses it; callers can then append
    // a path that starts with a slash.
    const Case cases[] = {
        { "https://morrowgate.example", "morrowgate.example" },
        { "https://a", "a" },
        { "https://morrowgate.example/", "" },
        { "https://morrowgate.example:8443", "" },
        { "https://Morrowgate.example", "" },
        { "http://morrowgate.example", "" },
        { "https://", "" },
        { "https://-morrowgate.example", "" },
        { "https://.morrowgate.example", "" },
        { "https://morrowgate.example.", "" },
        { "https://user@morrowgate.example", "" },
        { "https://morrow gate.example", "" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (endpointBaseHost (c.base), c.host) << c.base;

    // The limit counts the host alone, without the eight characters of the scheme. The run of
    // letters has no dot, so it is the whole host that is measured, not one label.
    EXPECT_EQ (endpointBaseHost ("https://" + juce::String::repeatedString ("a", 253)).length(), 253);
    EXPECT_EQ (endpointBaseHost ("https://" + juce::String::repeatedString ("a", 254)), "");
}

TEST (ReleaseReply, ReleaseAddressRule)
{
    const juce::String base = "https://morrowgate.example";
    const juce::String page = "https://morrowgate.example/halvorne";
    struct Case { const char* url; bool kept; };
    // A kept address comes back exactly as given, capitals in the host included; otherwise the
    // download page takes its place. Starting with the text of the base is not enough: the host
    // must end there, followed by nothing, a slash, a question mark or a hash. That is what tells
    // morrowgate.example/ from morrowgate.example.elsewhere.example/.
    const Case cases[] = {
        { "https://morrowgate.example", true },
        { "https://morrowgate.example/halvorne/1.1.0?from=app#notes", true },
        { "https://MORROWGATE.example/r", true },
        { "https://morrowgate.example?x=1", true },
        { "https://morrowgate.example#top", true },
        { "https://morrowgate.example/a%20b~_-.,+&=@:", true },
        { "https://elsewhere.example/halvorne", false },
        { "https://morrowgate.example.elsewhere.example/", false },
        { "https://morrowgate.example@elsewhere.example/", false },
        { "https://morrowgate.example:8443/", false },
        { "https://morrowgate.example/a b", false },
        { "https://morrowgate.example/a\"b", false },
        { "https://morrowgate.example/<script>", false },
        { "http://morrowgate.example/", false },
        { "javascript:alert(1)", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (releasePageFor (juce::String (c.url), base, page), c.kept ? juce::String (c.url) : page) << c.url;

    // The slash adds one to the 2048 characters: 26 + 1 + 2022 = 2049, just over the limit.
    // Dropping the last letter gives 2048, which is kept.
    const auto tooLong = base + "/" + juce::String::repeatedString ("a", 2048 - base.length());
    EXPECT_EQ (releasePageFor (tooLong, base, page), page);
    EXPECT_EQ (releasePageFor (tooLong.dropLastCharacters (1), base, page), tooLong.dropLastCharacters (1));
    // A letter outside ASCII is refused when written raw, while the percent form in the table
    // above passes.
    EXPECT_EQ (releasePageFor (juce::String::fromUTF8 ("https://morrowgate.example/\xC3\xBC"), base, page), page);

    // This is the case of a reply whose url was null or absent.
    EXPECT_EQ (releasePageFor (std::nullopt, base, page), page);
    EXPECT_EQ (releasePageFor (std::nullopt, base, {}), base) << "no download page: the endpoint base";
}
