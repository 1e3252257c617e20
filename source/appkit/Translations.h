#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <initializer_list>
#include <string_view>

namespace quillstrand::appkit
{

/** The kit's texts in one language. English carries no messages: its keys are
    its texts. Every other table holds the same keys in the same order. */
struct LanguageTable
{
    /** An English text (the key) and its translation, both UTF-8. */
    struct Message
    {
        const char* english;
        const char* translated;
    };

    const char* code;        // lower-case two-letter language code
    size_t codeLength;       // always 2
    const Message* messages;
    size_t messageCount;     // 0 for English
};

/** The release check's privacy notes in English, the keys their translations are
    found under: short and long, for the code-hosting service and, as templates
    with {site}, for a maker's own site. */
inline constexpr const char* kCodeHostPrivacyNote = "Asks GitHub for the latest release. Nothing is sent to us.";
inline constexpr const char* kCodeHostPrivacyDetails =
    "The request goes to github.com, the code-hosting service, which sees your IP address and this product's name "
    "and version. Nothing reaches us, and the versions are compared here on your machine.";
inline constexpr const char* kSitePrivacyNote = "Asks {site} for the latest release.";
inline constexpr const char* kSitePrivacyDetails =
    "The request goes to {site}, the maker's site, which sees your IP address and this product's name and version. "
    "Nothing else is sent, and the versions are compared here on your machine.";

/** One placeholder of formatText: the key without its braces, and its value. */
struct FormatPair
{
    std::string_view key;
    juce::String value;
};

/** The kit's text in the language in use, or the text itself when it is not a
    key or the language is English. Null counts as the empty text. */
juce::String translateText (const char* english);

/** The same lookup in the given language (two-letter code); unknown codes give
    the English text. */
juce::String translateTextIn (const juce::String& language, const char* english);

/** The template with every "{key}" that has a pair replaced by its value; when a
    key has several pairs the last wins. Unknown placeholders and a "{" without a
    later "}" stay as they are; values are inserted without being scanned again.
    Translate first, then fill: formatText (translateText (key), ...). */
juce::String formatText (const juce::String& textTemplate, const FormatPair* pairs, size_t pairCount);
juce::String formatText (const juce::String& textTemplate, std::initializer_list<FormatPair> pairs);

/** The two-letter code of the language in use, settled once per process from the
    locale; "en" when the locale names a language without a table. */
juce::String currentLanguage();

/** The table of a two-letter code (exact, lower case), or null. */
const LanguageTable* findLanguage (const char* code, size_t length);

/** The lower-case language part of a language or locale name: "pt-BR" and
    "pt_BR" give "pt", " de " gives "de". */
juce::String normaliseLanguage (const juce::String& name);

/** The language in use for a locale or language name: its table's code, or "en". */
juce::String languageForLocale (const juce::String& name);

/** The user's locale name from the environment: LC_ALL, then LC_MESSAGES, then
    LANG, the first that is set and not empty; its encoding and modifier
    ("de_DE.UTF-8@euro" gives "de_DE") are dropped. Empty when none is set. */
juce::String systemLocaleName();

} // namespace quillstrand::appkit
