#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string>
#include <string_view>

/* The reader of JSON text from outside (a code host's releases reply, a legacy preset's
   metadata). The framework's parser must never see such text: it recurses once per nested
   array or object, reads a grammar of its own (single-quoted strings, anything after the
   root ignored, "- 1" as a number), and its number reader keeps a long exponent in an int
   that overflows; so no check with a grammar of its own can vouch for what it will do.

   This reader accepts strict JSON only: one value with white space (space, tab, line
   ends) around it, strings in double quotes with the standard escapes, surrogate pairs
   joined, numbers in JSON's grammar, valid UTF-8 with no zero byte. Text the framework's
   writer made may also hold "\a" for U+0007, the one escape that writer has beyond JSON's;
   it is taken only where the caller asks for it.

   It builds the tree the framework's parser builds from such text: objects as
   DynamicObjects with their members in order, a repeated key keeping the first one's place
   and the last one's value, as the framework sets them; integers below 2^31 in size as int
   and other integers that fit in 64 bits as int64, typed by their size with the sign
   applied after, as that parser types them. Like that parser it refuses "\u0000" and an
   empty key, which its tree cannot hold. Where that parser reads a text wrongly, this one
   departs from its tree:
   - a surrogate pair is one character, where the framework joins no pair;
   - -2^63 is an int64, where the framework overflows;
   - every other number (a fraction, an exponent, an integer beyond 64 bits) is the double
     nearest to it, rounded once, however many digits or however long an exponent it has.
     A number nearer zero than the smallest double reads as zero (with its sign); one
     beyond the largest is refused as out of range, since JSON has no infinity for it. The
     framework's reader keeps 18 digits, keeps the exponent in an int that overflows, and
     takes a written exponent below -308 for zero and one above 309 for infinity;
   - a value other than an array or an object may stand alone as the root.
   It keeps an explicit stack instead of recursing, and takes time in proportion to the text. */

/** The most a text may hold. */
struct JsonLimits
{
    std::size_t maxBytes = 0;
    int maxDepth = 0;           ///< arrays and objects open at once, the root's being 1
    int maxDistinctKeys = 0;    ///< object keys in the whole text, each counted once
};

enum class JsonRefusal
{
    none,
    malformed,     ///< not strict JSON, or a lone surrogate, "\u0000" or an empty key
    tooLarge,
    tooDeep,
    tooManyKeys,   ///< more distinct object keys than the limits allow
    outOfRange     ///< a number too large in size for a double
};

/** The escapes a string may hold. */
enum class JsonEscapes
{
    strict,            ///< JSON's own
    frameworkWriter    ///< also "\a" for U+0007, as the framework's writer writes it
};

struct JsonReadResult
{
    juce::var value;   ///< void when refused (and for a text of "null")
    JsonRefusal refusal = JsonRefusal::none;

    bool isValid() const noexcept { return refusal == JsonRefusal::none; }
};

/** Reads the text (UTF-8, size bytes) into a tree of vars, or refuses it. */
JsonReadResult readJson (const char* utf8, std::size_t size, const JsonLimits& limits,
                         JsonEscapes escapes = JsonEscapes::strict);
JsonReadResult readJson (const juce::String& text, const JsonLimits& limits, JsonEscapes escapes = JsonEscapes::strict);

/** Decodes the strict JSON string whose opening quote is at text[pos], appending its UTF-8
    to out and moving pos past the closing quote. False, with pos anywhere in the string,
    for a control character, an escape the escapes given lack, a lone surrogate, "\u0000",
    invalid UTF-8 or a missing closing quote. */
bool readJsonString (std::string_view text, std::size_t& pos, std::string& out, JsonEscapes escapes = JsonEscapes::strict);
