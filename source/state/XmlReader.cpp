#include "state/XmlReader.h"

#include "state/toml/TomlUtf8.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace
{
bool isSpace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The framework's parser takes these ASCII characters into a name (and, by the locale, some
// others); a name starts as XML and the framework's writer have it.
bool isNameStart (char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}

bool isNameChar (char c) noexcept
{
    return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Whether the framework's parser takes a text character for white space. It asks iswspace,
// so beyond ASCII the locale decides: every character some locale may call a space is
// "byLocale", and a text made of nothing else is refused.
enum class Blank
{
    no,
    yes,
    byLocale
};

Blank blankness (std::uint32_t c) noexcept
{
    if (c == ' ' || (c >= 9 && c <= 13))
        return Blank::yes;
    if ((c >= 0x1C && c <= 0x1F) || c == 0x85 || c == 0xA0 || c == 0x1680 || c == 0x180E || (c >= 0x2000 && c <= 0x200B)
        || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF)
        return Blank::byLocale;
    return Blank::no;
}

// The code point of a valid sequence of `length` bytes.
std::uint32_t decodeUtf8 (const char* p, int length) noexcept
{
    const auto* b = reinterpret_cast<const unsigned char*> (p);
    if (length == 1)
        return b[0];
    std::uint32_t c = b[0] & (0xFFu >> (length + 1));
    for (int i = 1; i < length; ++i)
        c = (c << 6) | (b[i] & 0x3Fu);
    return c;
}

int digitValue (char c, bool hex) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (hex && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

juce::String fromUtf8 (const std::string& bytes)
{
    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}

juce::String::CharPointerType charPointer (const char* p) noexcept
{
    return juce::String::CharPointerType (p);
}

class Reader
{
public:
    Reader (const char* text, std::size_t size, const XmlLimits& limitsToKeep)
        : pos (text), end (text + size), limits (limitsToKeep)
    {
    }

    XmlReadResult read()
    {
        if (! skipOutsideRoot())
            return refused();
        if (! (at ("<") && pos + 1 < end && isNameStart (pos[1])))
        {
            if (at ("<!"))
                markupDeclaration();
            return refused (XmlRefusal::malformed);
        }
        if (! startTag())
            return refused();
        while (! open.empty())
            if (! content())
                return refused();
        if (! skipOutsideRoot() || pos != end)
            return refused (XmlRefusal::malformed);
        return { std::move (root), XmlRefusal::none };
    }

private:
    // An element whose end tag is still to come. Its children wait here, complete, and go
    // into it when it closes: the tree appends only by walking its list of children.
    struct Open
    {
        std::unique_ptr<juce::XmlElement> element;
        std::vector<std::unique_ptr<juce::XmlElement>> children;
    };

    const char* pos;
    const char* const end;
    const XmlLimits& limits;
    std::vector<Open> open;
    std::unique_ptr<juce::XmlElement> root;
    std::string value;   // the value or text being read, reused
    // Views into the text; ordered rather than hashed, so that chosen names cannot make a lookup slow.
    std::set<std::string_view> distinctNames;
    int nodes = 0, attributes = 0;
    XmlRefusal refusal = XmlRefusal::none;

    bool fail (XmlRefusal why) noexcept
    {
        if (refusal == XmlRefusal::none)
            refusal = why;
        return false;
    }

    XmlReadResult refused (XmlRefusal why = XmlRefusal::malformed)
    {
        fail (why);
        return { nullptr, refusal };
    }

    bool at (std::string_view literal) const noexcept
    {
        return (std::size_t) (end - pos) >= literal.size() && std::memcmp (pos, literal.data(), literal.size()) == 0;
    }

    // Moves just past the next `literal` at or after `from`; an unterminated construct is malformed.
    bool skipPast (const char* from, std::string_view literal)
    {
        const auto found = std::string_view (from, (std::size_t) (end - from)).find (literal);
        if (found == std::string_view::npos)
            return fail (XmlRefusal::malformed);
        pos = from + found + literal.size();
        return true;
    }

    void skipSpace() noexcept
    {
        while (pos < end && isSpace (*pos))
            ++pos;
    }

    // White space, comments and processing instructions before and after the root.
    bool skipOutsideRoot()
    {
        for (;;)
        {
            skipSpace();
            if (at ("<!--"))
            {
                if (! skipPast (pos + 4, "-->"))
                    return false;
            }
            else if (at ("<?"))
            {
                if (! skipPast (pos + 2, "?>"))
                    return false;
            }
            else
            {
                return true;
            }
        }
    }

    // At "<!" that starts neither a comment nor a CDATA section.
    bool markupDeclaration()
    {
        for (const std::string_view marker : { std::string_view ("<!doctype"), std::string_view ("<!entity") })
        {
            if ((std::size_t) (end - pos) < marker.size())
                continue;
            if (std::equal (marker.begin(), marker.end(), pos, [] (char m, char c) {
                    return m == (c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c);
                }))
                return fail (XmlRefusal::documentType);
        }
        return fail (XmlRefusal::malformed);
    }

    // Every node the tree will hold counts, at the level it will sit.
    bool countNode()
    {
        if (++nodes > limits.maxElements)
            return fail (XmlRefusal::tooManyElements);
        if ((int) open.size() + 1 > limits.maxDepth)
            return fail (XmlRefusal::tooDeep);
        return true;
    }

    // Each name counts before the framework pools it: no more names than the bound go there.
    bool countName (const char* start, const char* nameEnd)
    {
        distinctNames.insert (std::string_view (start, (std::size_t) (nameEnd - start)));
        if ((int) distinctNames.size() > limits.maxDistinctNames)
            return fail (XmlRefusal::tooManyNames);
        return true;
    }

    void attach (std::unique_ptr<juce::XmlElement> node)
    {
        if (open.empty())
            root = std::move (node);
        else
            open.back().children.push_back (std::move (node));
    }

    void close()
    {
        auto closing = std::move (open.back());
        open.pop_back();
        for (auto i = closing.children.size(); i-- > 0;)
            closing.element->prependChildElement (closing.children[i].release());
        attach (std::move (closing.element));
    }

    // At '<' and a name's first character.
    bool startTag()
    {
        if (! countNode())
            return false;

        const auto* nameStart = ++pos;
        while (pos < end && isNameChar (*pos))
            ++pos;
        if (! countName (nameStart, pos))
            return false;
        auto element = std::make_unique<juce::XmlElement> (charPointer (nameStart), charPointer (pos));

        // Names are pooled: one text, one address.
        std::unordered_set<const char*> names;
        for (;;)
        {
            const auto* beforeSpace = pos;
            skipSpace();
            if (pos == end)
                return fail (XmlRefusal::malformed);
            if (*pos == '>')
            {
                ++pos;
                open.push_back ({ std::move (element), {} });
                return true;
            }
            if (at ("/>"))
            {
                pos += 2;
                attach (std::move (element));
                return true;
            }
            if (pos == beforeSpace || ! isNameStart (*pos))
                return fail (XmlRefusal::malformed);

            const auto* attributeStart = pos;
            while (pos < end && isNameChar (*pos))
                ++pos;
            const auto* attributeEnd = pos;
            skipSpace();
            if (! at ("="))
                return fail (XmlRefusal::malformed);
            ++pos;
            skipSpace();
            if (! (at ("\"") || at ("'")))
                return fail (XmlRefusal::malformed);
            if ((int) names.size() >= limits.maxAttributesPerElement || ++attributes > limits.maxAttributes)
                return fail (XmlRefusal::tooManyAttributes);
            if (! countName (attributeStart, attributeEnd))
                return false;
            const juce::Identifier name (charPointer (attributeStart), charPointer (attributeEnd));
            if (! quotedValue())
                return false;
            // The framework's parser would keep both; its tree's lookups would see the first.
            if (! names.insert (name.getCharPointer().getAddress()).second)
                return fail (XmlRefusal::malformed);
            element->setAttribute (name, fromUtf8 (value));
        }
    }

    bool quotedValue()
    {
        const char quote = *pos++;
        value.clear();
        for (;;)
        {
            const auto* run = pos;
            while (pos < end && *pos != quote && *pos != '&' && *pos != '<')
                ++pos;
            value.append (run, pos);
            if (pos == end || *pos == '<')
                return fail (XmlRefusal::malformed);
            if (*pos == quote)
            {
                ++pos;
                return true;
            }
            Blank ignored;
            if (! reference (ignored))
                return false;
        }
    }

    // At '&': one of the five named references or a character reference, appended to value.
    bool reference (Blank& blank)
    {
        static constexpr std::pair<std::string_view, char> kNamed[] = {
            { "&amp;", '&' }, { "&lt;", '<' }, { "&gt;", '>' }, { "&quot;", '"' }, { "&apos;", '\'' }
        };
        for (const auto& [name, character] : kNamed)
        {
            if (at (name))
            {
                pos += name.size();
                value += character;
                blank = Blank::no;
                return true;
            }
        }

        if (! at ("&#"))
            return fail (XmlRefusal::malformed);
        pos += 2;
        const bool hex = at ("x");
        if (hex)
            ++pos;

        // As many digits as the framework's parser reads without an error.
        const int maxDigits = hex ? 8 : 12;
        std::uint64_t code = 0;
        int digits = 0;
        for (; pos < end && *pos != ';'; ++pos, ++digits)
        {
            const int digit = digitValue (*pos, hex);
            if (digit < 0 || digits == maxDigits)
                return fail (XmlRefusal::malformed);
            code = code * (hex ? 16u : 10u) + (std::uint64_t) digit;
        }
        if (pos == end || digits == 0 || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return fail (XmlRefusal::malformed);
        ++pos;
        toml::utf8::append (value, (std::uint32_t) code);
        blank = blankness ((std::uint32_t) code);
        return true;
    }

    // Inside an open element.
    bool content()
    {
        // White space and comments before markup are dropped; before text they belong to it.
        const auto* runStart = pos;
        for (;;)
        {
            skipSpace();
            if (! at ("<!--"))
                break;
            if (! skipPast (pos + 4, "-->"))
                return false;
        }

        if (pos == end)
            return fail (XmlRefusal::malformed);
        if (*pos != '<')
        {
            pos = runStart;
            return text();
        }
        if (at ("</"))
            return endTag();
        if (at ("<![CDATA["))
            return cdata();
        if (pos + 1 < end && isNameStart (pos[1]))
            return startTag();
        if (at ("<!"))
            return markupDeclaration();
        return fail (XmlRefusal::malformed);   // a processing instruction, or no name
    }

    bool endTag()
    {
        pos += 2;
        const auto* nameStart = pos;
        while (pos < end && isNameChar (*pos))
            ++pos;
        const auto& name = open.back().element->getTagName();
        if (std::string_view (nameStart, (std::size_t) (pos - nameStart)) != std::string_view (name.toRawUTF8(), name.getNumBytesAsUTF8()))
            return fail (XmlRefusal::malformed);
        skipSpace();
        if (! at (">"))
            return fail (XmlRefusal::malformed);
        ++pos;
        close();
        return true;
    }

    // Its content as it stands, as one text element, even when empty.
    bool cdata()
    {
        const auto* start = pos + 9;
        if (! skipPast (start, "]]>") || ! countNode())
            return false;
        attach (std::unique_ptr<juce::XmlElement> (
            juce::XmlElement::createTextElement (juce::String (charPointer (start), charPointer (pos - 3)))));
        return true;
    }

    // Characters and references up to the next markup, comments skipped; line ends become
    // "\n". Only a run with more than white space becomes a text element.
    bool text()
    {
        value.clear();
        bool used = false, byLocale = false;
        const auto note = [&] (Blank blank) {
            used = used || blank == Blank::no;
            byLocale = byLocale || blank == Blank::byLocale;
        };

        for (;;)
        {
            if (pos == end)
                return fail (XmlRefusal::malformed);

            const char c = *pos;
            if (c == '<')
            {
                if (! at ("<!--"))
                    break;
                if (! skipPast (pos + 4, "-->"))
                    return false;
            }
            else if (c == '&')
            {
                auto blank = Blank::no;
                if (! reference (blank))
                    return false;
                note (blank);
            }
            else if (c == '\r')
            {
                value += '\n';
                pos += at ("\r\n") ? 2 : 1;
            }
            else
            {
                const auto length = toml::utf8::sequenceLength (reinterpret_cast<const unsigned char*> (pos), (std::size_t) (end - pos));
                note (blankness (decodeUtf8 (pos, length)));
                value.append (pos, (std::size_t) length);
                pos += length;
            }
        }

        if (used)
        {
            if (! countNode())
                return false;
            attach (std::unique_ptr<juce::XmlElement> (juce::XmlElement::createTextElement (fromUtf8 (value))));
            return true;
        }
        return byLocale ? fail (XmlRefusal::malformed) : true;
    }
};
} // namespace

XmlReadResult readXml (const char* text, std::size_t size, const XmlLimits& limits)
{
    if (text == nullptr)
        return { nullptr, XmlRefusal::malformed };

    size = (std::size_t) (std::find (text, text + size, '\0') - text);
    if (size > std::min<std::size_t> (limits.maxBytes, INT_MAX))
        return { nullptr, XmlRefusal::tooLarge };
    if (! toml::utf8::isValid (text, size))
        return { nullptr, XmlRefusal::malformed };

    return Reader (text, size, limits).read();
}

XmlReadResult readXml (const juce::String& text, const XmlLimits& limits)
{
    return readXml (text.toRawUTF8(), text.getNumBytesAsUTF8(), limits);
}

const char* xmlRefusalName (XmlRefusal refusal) noexcept
{
    switch (refusal)
    {
        case XmlRefusal::none:              return "";
        case XmlRefusal::malformed:         return "Malformed";
        case XmlRefusal::documentType:      return "DocumentType";
        case XmlRefusal::tooLarge:          return "DocumentLimit";
        case XmlRefusal::tooDeep:           return "DepthLimit";
        case XmlRefusal::tooManyElements:   return "ElementLimit";
        case XmlRefusal::tooManyAttributes: return "AttributeLimit";
        case XmlRefusal::tooManyNames:      return "NameLimit";
    }
    return "";
}
