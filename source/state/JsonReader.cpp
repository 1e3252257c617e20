/*
 * Turns JSON text into a tree of vars in one pass over its bytes, with a stack of open containers
 * in place of recursion. readJson first settles size, zero bytes and UTF-8, then hands the text to
 * a Reader. There value() completes a scalar or opens a container, next() takes one step inside
 * the innermost container, and attach() puts a completed value into its parent or makes it the
 * root. The first reason for a failure is kept and returned with a void value, so a half-built
 * tree never leaves the Reader. Keys and string values share readJsonString, which also works by
 * itself.
 */
#include "state/JsonReader.h"

#include "state/toml/TomlUtf8.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

namespace
{
bool isSpace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit (char c) noexcept
{
    return c >= '0' && c <= '9';
}

// Takes hex digits of either case and moves pos past them. On failure pos may stand after some of
// the digits, which is harmless since the whole read ends there.
bool readHex4 (std::string_view text, std::size_t& pos, std::uint32_t& out) noexcept
{
    // The subtraction is unsigned, so pos must not be beyond the end of the text.
    if (text.size() - pos < 4)
        return false;
    out = 0;
    for (int i = 0; i < 4; ++i)
    {
        // The step through unsigned char keeps a byte above 0x7F from turning into a negative
        // character.
        const auto digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) text[pos++]);
        if (digit < 0)
            return false;
        out = out * 16 + (std::uint32_t) digit;
    }
    return true;
}

// At the character after a backslash.
bool readEscape (std::string_view text, std::size_t& pos, std::string& out, JsonEscapes escapes)
{
    if (pos >= text.size())
        return false;

    switch (text[pos++])
    {
        case '"':  out += '"'; return true;
        case '\\': out += '\\'; return true;
        case '/':  out += '/'; return true;
        case 'b':  out += '\b'; return true;
        case 'f':  out += '\f'; return true;
        case 'n':  out += '\n'; return true;
        case 'r':  out += '\r'; return true;
        case 't':  out += '\t'; return true;
        case 'a':
            if (escapes != JsonEscapes::frameworkWriter)
                return false;
            out += '\a';
            return true;
        case 'u':  break;
        default:   return false;
    }

    std::uint32_t code = 0;
    // A low surrogate cannot come first, and a code of zero is refused here because a framework
    // string ends at its first zero.
    if (! readHex4 (text, pos, code) || code == 0 || (code >= 0xDC00 && code <= 0xDFFF))
        return false;

    if (code >= 0xD800 && code <= 0xDBFF)
    {
        std::uint32_t low = 0;
        if (text.substr (pos, 2) != "\\u")
            return false;
        pos += 2;
        if (! readHex4 (text, pos, low) || low < 0xDC00 || low > 0xDFFF)
            return false;
        // Each half carries ten bits. D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600.
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }

    toml::utf8::append (out, code);
    return true;
}

class Reader
{
public:
    Reader (std::string_view textToRead, const JsonLimits& limitsToKeep, JsonEscapes escapesToTake)
        : text (textToRead), limits (limitsToKeep), escapes (escapesToTake)
    {
    }

    // The first value either completes the root or opens a container. The loop then runs until the
    // last container closes, so a scalar root skips it.
    JsonReadResult read()
    {
        skipSpace();
        if (! value())
            return refused();
        while (! open.empty())
        {
            skipSpace();
            if (! next())
                return refused();
        }
        skipSpace();
        // Only white space may follow the root; "1 2" stops here.
        if (pos != text.size())
            return refused (JsonRefusal::malformed);
        return { std::move (root), JsonRefusal::none };
    }

private:
    // An array or object whose closing bracket is still to come. Its values go into it as
    // they complete; an object's key waits here while its value is read.
    struct Open
    {
        juce::var container;
        juce::Identifier key;
        int count = 0;
    };

    std::string_view text;
    std::size_t pos = 0;
    // Held by reference, so the limits must outlive the Reader. readJson uses the Reader as a
    // temporary within one call, which keeps to that.
    const JsonLimits& limits;
    const JsonEscapes escapes;
    std::vector<Open> open;
    juce::var root;
    std::string scratch;   // the string being read, reused
    // Decoded keys; ordered rather than hashed, so that chosen keys cannot make a lookup slow.
    std::set<std::string, std::less<>> distinctKeys;
    JsonRefusal refusal = JsonRefusal::none;

    // Keeps the first reason, so the general one that refused() adds on the way out cannot hide a
    // more exact one. Returns false so that a caller can return the call itself.
    bool fail (JsonRefusal why) noexcept
    {
        if (refusal == JsonRefusal::none)
            refusal = why;
        return false;
    }

    JsonReadResult refused (JsonRefusal why = JsonRefusal::malformed)
    {
        fail (why);
        return { {}, refusal };
    }

    // Leaves pos alone when the character differs, so alternatives can be tried one after another.
    bool take (char c) noexcept
    {
        if (pos >= text.size() || text[pos] != c)
            return false;
        ++pos;
        return true;
    }

    // Does not look at what follows the word. In "[truex]" the word is taken, and next() then
    // refuses the x because it is no comma.
    bool takeWord (std::string_view word) noexcept
    {
        if (text.substr (pos, word.size()) != word)
            return false;
        pos += word.size();
        return true;
    }

    bool takeDigits() noexcept
    {
        const auto start = pos;
        while (pos < text.size() && isDigit (text[pos]))
            ++pos;
        return pos > start;
    }

    void skipSpace() noexcept
    {
        while (pos < text.size() && isSpace (text[pos]))
            ++pos;
    }

    // For an object, key() must have set the waiting key before its value arrives here. A
    // container that is not an object was opened as an array, so getArray() has something to
    // return.
    void attach (juce::var v)
    {
        if (open.empty())
            root = std::move (v);
        else if (auto* object = open.back().container.getDynamicObject())
            object->setProperty (open.back().key, std::move (v));
        else
            open.back().container.getArray()->add (std::move (v));
    }

    void close()
    {
        // The container leaves the stack before it is attached, because attach() looks at the top
        // entry and that must now be the parent.
        auto closing = std::move (open.back().container);
        open.pop_back();
        attach (std::move (closing));
    }

    // Inside the innermost open array or object, just past its opening bracket or one of its values.
    bool next()
    {
        // This reference ends with close() or value(): one pops the entry, the other may push and
        // so move the whole stack. Nothing may use it after either call.
        auto& top = open.back();
        const bool inObject = top.container.getDynamicObject() != nullptr;
        if (take (inObject ? '}' : ']'))
        {
            close();
            return true;
        }
        // The closing bracket is tried only before a comma, so after a comma a value has to come.
        // "[1,]" takes the comma, then value() meets the bracket and refuses it; "[,1]" fails in
        // the same way on its first step.
        if (top.count++ > 0)
        {
            if (! take (','))
                return fail (JsonRefusal::malformed);
            skipSpace();
        }
        if (inObject)
        {
            if (! key())
                return false;
            skipSpace();
            if (! take (':'))
                return fail (JsonRefusal::malformed);
            skipSpace();
        }
        return value();
    }

    // Each key counts before the framework pools it: no more keys than the bound go there.
    bool key()
    {
        scratch.clear();
        if (pos >= text.size() || text[pos] != '"' || ! readJsonString (text, pos, scratch, escapes) || scratch.empty())
            return fail (JsonRefusal::malformed);
        // A repeated key costs nothing and still passes once the bound is reached; only a new one
        // is counted.
        if (distinctKeys.find (scratch) == distinctKeys.end())
        {
            if ((int) distinctKeys.size() >= limits.maxDistinctKeys)
                return fail (JsonRefusal::tooManyKeys);
            distinctKeys.insert (scratch);
        }
        // The length fits an int, since readJson refuses text beyond INT_MAX bytes and decoding
        // never makes a string longer.
        open.back().key = juce::Identifier (juce::String::fromUTF8 (scratch.data(), (int) scratch.size()));
        return true;
    }

    bool value()
    {
        if (pos >= text.size())
            return fail (JsonRefusal::malformed);

        switch (text[pos])
        {
            case '{':
            case '[':
            {
                // Checked before the push, so the stack never grows past the limit. With maxDepth
                // 32 the 33rd open container is refused, and with 0 only a scalar root can pass.
                if ((int) open.size() >= limits.maxDepth)
                    return fail (JsonRefusal::tooDeep);
                const bool object = text[pos++] == '{';
                open.push_back ({ object ? juce::var (new juce::DynamicObject()) : juce::var (juce::Array<juce::var>()), {}, 0 });
                return true;
            }
            case '"':
                scratch.clear();
                if (! readJsonString (text, pos, scratch, escapes))
                    return fail (JsonRefusal::malformed);
                attach (juce::String::fromUTF8 (scratch.data(), (int) scratch.size()));
                return true;
            case 't':
            case 'f':
            case 'n':
                if (takeWord ("true"))
                    attach (true);
                else if (takeWord ("false"))
                    attach (false);
                else if (takeWord ("null"))
                    attach ({});
                else
                    return fail (JsonRefusal::malformed);
                return true;
            // Any other character lands here, and number() refuses those that cannot begin a
            // number.
            default:
                return number();
        }
    }

    // Walks the grammar first and notes where the digits, fraction and exponent lie. Only then
    // does it choose a type, so the conversions below see nothing but well-formed numbers.
    bool number()
    {
        const auto start = pos;
        const bool negative = take ('-');
        const auto digitsStart = pos;
        if (take ('0'))
        {
            if (pos < text.size() && isDigit (text[pos]))
                return fail (JsonRefusal::malformed);   // a leading zero
        }
        else if (! takeDigits())
        {
            return fail (JsonRefusal::malformed);
        }
        const auto digitsEnd = pos;

        // Equal ends mean that there is no fraction; a point must have at least one digit after
        // it.
        auto fractionStart = pos, fractionEnd = pos;
        if (take ('.'))
        {
            fractionStart = pos;
            if (! takeDigits())
                return fail (JsonRefusal::malformed);
            fractionEnd = pos;
        }
        bool exponentNegative = false;
        auto exponentStart = pos;
        if (take ('e') || take ('E'))
        {
            if (! take ('+'))
                exponentNegative = take ('-');
            exponentStart = pos;
            if (! takeDigits())
                return fail (JsonRefusal::malformed);
        }
        // An exponent has at least one digit, so its start equals pos only when there is none.
        // "1.0" and "1e2" are therefore doubles although their values are whole.
        const bool integral = fractionStart == fractionEnd && exponentStart == pos;

        // As the framework's parser types them: by the size of the digits, the sign applied
        // after; -2^63 as well, which fits though its size does not.
        if (integral && digitsEnd - digitsStart <= 19)
        {
            // Nineteen digits reach at most 9999999999999999999, which is below 2^64, so this sum
            // cannot wrap.
            std::uint64_t magnitude = 0;
            for (auto i = digitsStart; i < digitsEnd; ++i)
                magnitude = magnitude * 10 + (std::uint64_t) (text[i] - '0');
            // 2147483647 becomes an int and 2147483648 an int64. -2147483648 is an int64 too,
            // although it would fit an int. "-0" becomes the int 0 and loses its sign.
            if (magnitude < (std::uint64_t (1) << 31))
            {
                const auto small = (int) magnitude;
                attach (negative ? -small : small);
                return true;
            }
            if (magnitude <= (std::uint64_t) INT64_MAX)
            {
                const auto large = (juce::int64) magnitude;
                attach (negative ? -large : large);
                return true;
            }
            // Negating this size as an int64 would overflow, so the value is written directly.
            // Without the minus sign, 9223372036854775808 goes on to become a double.
            if (negative && magnitude == std::uint64_t (1) << 63)
            {
                attach (std::numeric_limits<juce::int64>::min());
                return true;
            }
        }

        // Everything else to the nearest double, rounded once from all its digits.
        double value = 0.0;
        // The span starts at the minus sign, which from_chars takes itself. It needs no
        // terminating zero and ignores the locale's decimal point.
        const auto* first = text.data() + start;
        const auto* last = text.data() + pos;
        const auto [end, error] = std::from_chars (first, last, value);
        // from_chars leaves value untouched in this case and reports too large and too small
        // alike.
        if (error == std::errc::result_out_of_range)
        {
            // Either beyond the largest double or below half the smallest: the place of the
            // first significant digit tells which (the exponent saturates, far beyond either).
            if (leadingDigitPower (digitsStart, digitsEnd, fractionStart, fractionEnd, exponentStart, exponentNegative) >= 0)
                return fail (JsonRefusal::outOfRange);
            value = negative ? -0.0 : 0.0;
        }
        else if (error != std::errc() || end != last)
        {
            return fail (JsonRefusal::malformed);
        }
        attach (value);
        return true;
    }

    // The power of ten of a number's first significant digit, for a number that is not zero.
    std::int64_t leadingDigitPower (std::size_t digitsStart, std::size_t digitsEnd, std::size_t fractionStart,
                                    std::size_t fractionEnd, std::size_t exponentStart, bool exponentNegative) const noexcept
    {
        // Far above any count of digits in a text of at most INT_MAX bytes, so those digits cannot
        // cancel a saturated exponent, and low enough that ten times it still fits 64 bits.
        constexpr std::int64_t saturated = std::int64_t (1) << 40;
        std::int64_t exponent = 0;
        for (auto i = exponentStart; i < pos; ++i)
            exponent = std::min (exponent * 10 + (text[i] - '0'), saturated);
        if (exponentNegative)
            exponent = -exponent;

        // "123e400" gives 400 + 3 - 1 = 402, so it is too large.
        if (text[digitsStart] != '0')
            return exponent + (std::int64_t) (digitsEnd - digitsStart) - 1;
        // The integer part is a single 0 here. "0.001e-400" skips two zeros and gives -400 - 2 - 1
        // = -403, so it reads as zero.
        auto firstSignificant = fractionStart;
        while (firstSignificant < fractionEnd && text[firstSignificant] == '0')
            ++firstSignificant;
        return exponent - (std::int64_t) (firstSignificant - fractionStart) - 1;
    }
};
} // namespace

bool readJsonString (std::string_view text, std::size_t& pos, std::string& out, JsonEscapes escapes)
{
    if (pos >= text.size() || text[pos] != '"')
        return false;
    ++pos;

    // Plain char may be signed, which would make bytes from 0x80 up negative and break the
    // comparisons below.
    const auto* bytes = reinterpret_cast<const unsigned char*> (text.data());
    while (pos < text.size())
    {
        // Plain ASCII is copied a run at a time; the loop stops at the first byte that needs a
        // decision.
        const auto run = pos;
        while (pos < text.size() && bytes[pos] >= 0x20 && bytes[pos] < 0x80 && bytes[pos] != '"' && bytes[pos] != '\\')
            ++pos;
        out.append (text.data() + run, pos - run);
        if (pos == text.size())
            break;

        const auto c = bytes[pos];
        if (c == '"')
        {
            ++pos;
            return true;
        }
        if (c < 0x20)
            return false;
        if (c == '\\')
        {
            ++pos;
            if (! readEscape (text, pos, out, escapes))
                return false;
            continue;
        }

        // readJson has checked its whole text already, but a direct caller of this function may
        // not have.
        const auto length = toml::utf8::sequenceLength (bytes + pos, text.size() - pos);
        if (length == 0)
            return false;
        out.append (text.data() + pos, (std::size_t) length);
        pos += (std::size_t) length;
    }
    return false;   // unterminated
}

JsonReadResult readJson (const char* utf8, std::size_t size, const JsonLimits& limits, JsonEscapes escapes)
{
    if (utf8 == nullptr)
        return { {}, JsonRefusal::malformed };
    // The size comes before the scans below, so they never run over an oversized text. INT_MAX
    // applies whatever the caller's limit, because the framework takes string lengths as int.
    if (size > std::min<std::size_t> (limits.maxBytes, INT_MAX))
        return { {}, JsonRefusal::tooLarge };
    if (std::memchr (utf8, '\0', size) != nullptr || ! toml::utf8::isValid (utf8, size))
        return { {}, JsonRefusal::malformed };

    return Reader (std::string_view (utf8, size), limits, escapes).read();
}

JsonReadResult readJson (const juce::String& text, const JsonLimits& limits, JsonEscapes escapes)
{
    return readJson (text.toRawUTF8(), text.getNumBytesAsUTF8(), limits, escapes);
}
