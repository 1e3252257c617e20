/*
 * Parses a release endpoint's JSON reply and prepares what it says for showing and opening.
 * readReleaseReply runs the body through FlatObjectReader, which gathers the members in a list,
 * then checks the kind of the members it uses before filling a ReleaseReply. The notes leave that
 * step as decoded text for cleanReleaseNotes to filter, and releasePageFor accepts the reply's url
 * only on the endpoint's own base. Bad input gives an empty result or a fallback page, so callers
 * must allow for both.
 */
#include "appkit/ReleaseReply.h"

#include "appkit/UpdateChecker.h"
#include "state/JsonReader.h"
#include "state/toml/TomlUtf8.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quillstrand::appkit
{

namespace
{
    // 2^53 - 1, or 9007199254740991: up to here a double holds each whole number exactly, so a
    // program that keeps numbers as doubles reads the same value.
    constexpr int64_t kLargestExactInteger = (int64_t (1) << 53) - 1;
    constexpr size_t kMostMembers = 32;
    constexpr int kMostNoteCharacters = 1000;
    constexpr int kLongestReleaseUrl = 2048;

    struct JsonValue
    {
        enum class Kind { String, Integer, Number, Boolean, Null };

        Kind kind = Kind::Null;
        std::string text;       // decoded UTF-8 of a string
        int64_t integer = 0;    // kept only for integers
    };

    using Members = std::vector<std::pair<std::string, JsonValue>>;

    /** Reads one flat JSON object: strings, numbers, booleans and null as values,
        nothing nested. Every method returns false at the first broken rule. */
    class FlatObjectReader
    {
    public:
        // Keeps only a view, so the text behind it must outlive the reader.
        explicit FlatObjectReader (std::string_view text) : body (text) {}

        // Makes one pass with pos as the shared cursor, which the helpers move past what they
        // accept. After false, members may still hold the entries read before the break, so the
        // caller has to discard them.
        bool read (Members& members)
        {
            skipBlanks();
            if (! take ('{'))
                return false;

            skipBlanks();
            // An empty object ends here. Inside the loop a closing brace is looked for only after
            // a value, so the trailing comma in {"a":1,} leads on to a key that is not there.
            if (! take ('}'))
            {
                for (;;)
                {
                    std::string key;
                    JsonValue value;
                    skipBlanks();
                    if (! readString (key))
                        return false;
                    skipBlanks();
                    if (! take (':'))
                        return false;
                    skipBlanks();
                    if (! readValue (value))
                        return false;

                    // Keys are compared once decoded, so two spellings of one key, one of them
                    // with an escape, still count as a repeat.
                    for (const auto& member : members)
                        if (member.first == key)
                            return false;
                    // Tested before the insertion: the 32nd member still fits, the 33rd fails the
                    // whole reply.
                    if (members.size() == kMostMembers)
                        return false;
                    members.emplace_back (std::move (key), std::move (value));

                    skipBlanks();
                    if (take ('}'))
                        break;
                    if (! take (','))
                        return false;
                }
            }

            skipBlanks();
            // Only blanks may follow the closing brace; a second object or stray text fails here.
            return pos == body.size();
        }

    private:
        bool atEnd() const noexcept { return pos >= body.size(); }
        // The '\0' at the end matches no case in readValue or readNumber, so they need no end
        // check of their own.
        char peek() const noexcept { return atEnd() ? '\0' : body[pos]; }

        bool take (char c) noexcept
        {
            if (atEnd() || body[pos] != c)
                return false;
            ++pos;
            return true;
        }

        // substr stops at the end of the body, so a reply cut off at "tru" compares unequal
        // instead of being read past its end. A longer word such as "trueish" passes here but
        // fails in read, which then finds neither a comma nor a brace.
        bool takeWord (std::string_view word) noexcept
        {
            if (body.substr (pos, word.size()) != word)
                return false;
            pos += word.size();
            return true;
        }

        void skipBlanks() noexcept
        {
            while (! atEnd() && (body[pos] == ' ' || body[pos] == '\t' || body[pos] == '\n' || body[pos] == '\r'))
                ++pos;
        }

        bool readValue (JsonValue& value)
        {
            const auto c = peek();
            if (c == '"')
            {
                value.kind = JsonValue::Kind::String;
                return readString (value.text);
            }
            if (c == '-' || (c >= '0' && c <= '9'))
                return readNumber (value);
            // Which of the two words it was is not kept, as readReleaseReply asks only for the
            // kind.
            if (takeWord ("true") || takeWord ("false"))
            {
                value.kind = JsonValue::Kind::Boolean;
                return true;
            }
            if (takeWord ("null"))
            {
                value.kind = JsonValue::Kind::Null;
                return true;
            }
            return false;   // objects, arrays and anything else
        }

        bool takeDigits() noexcept
        {
            const auto start = pos;
            while (! atEnd() && body[pos] >= '0' && body[pos] <= '9')
                ++pos;
            return pos > start;
        }

        // Follows JSON's number grammar by hand: an optional minus, digits, then an optional
        // fraction and exponent. Only a number without those last two gets its value stored.
        bool readNumber (JsonValue& value)
        {
            const bool negative = take ('-');
            const auto digitsStart = pos;
            // A leading zero must be the whole integer part: "0" and "0.5" pass, "01" does not.
            if (take ('0'))
            {
                if (peek() >= '0' && peek() <= '9')
                    return false;   // leading zero
            }
            else if (! takeDigits())
            {
                return false;
            }
            const auto digitsEnd = pos;

            bool integral = true;
            if (take ('.'))
            {
                integral = false;
                if (! takeDigits())
                    return false;
            }
            if (take ('e') || take ('E'))
            {
                integral = false;
                if (! take ('+'))
                    take ('-');
                if (! takeDigits())
                    return false;
            }

            // The spelling decides the kind, not the value: 1.0 and 1e0 become Number, so neither
            // is accepted as "schema" 1.
            if (! integral)
            {
                value.kind = JsonValue::Kind::Number;
                return true;
            }

            int64_t magnitude = 0;
            for (auto i = digitsStart; i < digitsEnd; ++i)
            {
                // The limit is tested after each digit, so magnitude is at most 2^53 - 1 before
                // the next step, and ten times that plus 9 still fits easily in 64 bits. Testing
                // only after the loop would let a long run of digits overflow.
                magnitude = magnitude * 10 + (body[i] - '0');
                if (magnitude > kLargestExactInteger)
                    return false;
            }
            value.kind = JsonValue::Kind::Integer;
            value.integer = negative ? -magnitude : magnitude;
            return true;
        }

        bool readString (std::string& out) { return readJsonString (body, pos, out); }

        std::string_view body;
        size_t pos = 0;
    };

    // The pointer leads into members, so it holds only while that list is left unchanged.
    const JsonValue* find (const Members& members, std::string_view key)
    {
        for (const auto& member : members)
            if (member.first == key)
                return &member.second;
        return nullptr;
    }

    bool isHiddenCharacter (juce::juce_wchar c) noexcept
    {
        // Controls, bidirectional overrides and isolates, zero-width marks and
        // tag characters: they can make shown text read differently from what it is.
        return (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            || (c >= 0x7F && c <= 0x9F)
            || c == 0x061C || c == 0x200B || c == 0x200E || c == 0x200F
            || (c >= 0x2028 && c <= 0x202E)
            || (c >= 0x2066 && c <= 0x2069)
            || c == 0xFEFF
            || (c >= 0xE0000 && c <= 0xE007F);
    }

    // Narrower than what a URL may hold: blanks, quotes, backslashes, brackets and non-ASCII
    // letters fail, and so have to arrive percent-encoded.
    bool isUrlCharacter (juce::juce_wchar c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || juce::String ("#%&+,-./:=?@_~").containsChar (c);
    }
} // namespace

std::optional<ReleaseReply> readReleaseReply (std::string_view body)
{
    // With NUL bytes refused up front, the '\0' from peek can only mean the end of the body.
    if (body.find ('\0') != std::string_view::npos)
        return std::nullopt;

    Members members;
    if (! FlatObjectReader (body).read (members))
        return std::nullopt;

    const auto* schema = find (members, "schema");
    const auto* latest = find (members, "latest");
    const auto* outdated = find (members, "outdated");
    const auto* url = find (members, "url");
    const auto* notes = find (members, "notes");

    if (schema == nullptr || schema->kind != JsonValue::Kind::Integer || schema->integer != 1)
        return std::nullopt;
    if (latest == nullptr || latest->kind != JsonValue::Kind::String)
        return std::nullopt;
    // Whether an update exists is decided here, so only the kind of "outdated" matters.
    if (outdated == nullptr || outdated->kind != JsonValue::Kind::Boolean)
        return std::nullopt;
    // Notes may be absent, but notes of a wrong kind refuse the whole reply. A url of a wrong kind
    // is merely left out further down, since releasePageFor has other pages to fall back on.
    if (notes != nullptr && notes->kind != JsonValue::Kind::String && notes->kind != JsonValue::Kind::Null)
        return std::nullopt;

    ReleaseReply reply;
    reply.latest = juce::String::fromUTF8 (latest->text.data(), (int) latest->text.size());
    if (! isCanonicalVersion (reply.latest))
        return std::nullopt;

    if (url != nullptr && url->kind == JsonValue::Kind::String)
        reply.url = juce::String::fromUTF8 (url->text.data(), (int) url->text.size());
    if (notes != nullptr && notes->kind == JsonValue::Kind::String)
        reply.notes = notes->text;
    return reply;
}

// Decodes one character at a time, so the limit counts characters, not bytes, and cannot cut one
// in half.
juce::String cleanReleaseNotes (std::string_view utf8)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (utf8.data());
    juce::String cleaned;
    size_t pos = 0;

    // kept goes up for dropped characters too, so text full of hidden characters comes out shorter
    // than the limit.
    for (int kept = 0; pos < utf8.size() && kept < kMostNoteCharacters; ++kept)
    {
        // Has to come before the decoding below, which is not told where the view ends. Broken
        // UTF-8 ends the text here, and what was read before it stays.
        const auto length = toml::utf8::sequenceLength (bytes + pos, utf8.size() - pos);
        if (length == 0)
            break;

        const auto c = juce::CharPointer_UTF8 (utf8.data() + pos).getAndAdvance();
        pos += (size_t) length;

        // A line break written as "\r\n" becomes a blank and a line feed, so the lines stay apart.
        if (c == '\t' || c == '\r')
            cleaned += ' ';
        else if (! isHiddenCharacter (c))
            cleaned += c;
    }

    return cleaned.trimCharactersAtStart (" \n").trimCharactersAtEnd (" \n");
}

juce::String endpointBaseHost (const juce::String& endpointBase)
{
    if (! endpointBase.startsWith ("https://"))
        return {};

    const auto host = endpointBase.substring (8);
    if (host.isEmpty() || host.length() > 253 || ! host.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789-."))
        return {};
    if (host.startsWithChar ('-') || host.startsWithChar ('.') || host.endsWithChar ('.'))
        return {};
    return host;
}

juce::String releasePageFor (const std::optional<juce::String>& replyUrl,
                             const juce::String& endpointBase,
                             const juce::String& downloadPage)
{
    if (replyUrl.has_value())
    {
        const auto& url = *replyUrl;
        bool plain = url.length() <= kLongestReleaseUrl && url.startsWith ("https://");
        // The length is tested first, which bounds this walk, and the first character outside the
        // set ends it.
        for (auto p = url.getCharPointer(); plain && ! p.isEmpty(); ++p)
            plain = isUrlCharacter (*p);

        // On the endpoint's own host: the base, then the end or a path, query or fragment.
        if (plain && url.substring (0, endpointBase.length()).equalsIgnoreCase (endpointBase))
        {
            // What follows the base decides whether the host really ends there: after a base
            // ending in "host", "/v2" is accepted, while "name", ".net" or ":8080" belongs to
            // another host or port. With an empty base next is the 'h' of "https", so the url is
            // not taken.
            const auto next = url[endpointBase.length()];
            if (next == 0 || next == '/' || next == '?' || next == '#')
                return url;
        }
    }

    return downloadPage.isNotEmpty() ? downloadPage : endpointBase;
}

} // namespace quillstrand::appkit
