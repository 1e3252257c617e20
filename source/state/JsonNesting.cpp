#include "state/JsonNesting.h"

bool isJsonNestedAtMost (const juce::String& json, int deepest)
{
    // The parser's own pointer type, so that every byte sequence, a malformed one included,
    // decodes to the code point the parser sees.
    auto p = json.getCharPointer();
    int depth = 0;
    juce::juce_wchar quote = 0;   // the open string's quote character, 0 outside strings

    for (;;)
    {
        const auto c = p.getAndAdvance();
        if (c == 0)
            return true;   // the parser stops at the first zero as well

        if (quote != 0)
        {
            if (c == quote)
                quote = 0;
            else if (c == '\\')
            {
                const auto escaped = p.getAndAdvance();
                if (escaped == 0)
                    return true;

                // The parser reads four code points after "\u" whatever they are, and
                // gives up unless they are hex digits.
                if (escaped == 'u')
                    for (int i = 0; i < 4; ++i)
                        if (juce::CharacterFunctions::getHexDigitValue (p.getAndAdvance()) < 0)
                            return true;
            }
        }
        else if (c == '"' || c == '\'')
            quote = c;
        else if (c == '[' || c == '{')
        {
            if (++depth > deepest)
                return false;
        }
        else if (c == ']' || c == '}')
        {
            // The parser reads one array or object and ignores what follows it; a stray
            // closing bracket ends its reading too.
            if (--depth <= 0)
                return true;
        }
    }
}
