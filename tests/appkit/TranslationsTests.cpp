/*
 * Checks the translation tables themselves and the functions that choose and use them. The locale
 * name comes from the environment, languageForLocale reduces it to a language code, findLanguage
 * gives the table for that code, and translateTextIn looks up the English text in it. formatText
 * then fills the placeholders in the result. English text is itself the key, so a failed lookup
 * still gives something readable.
 */
#include <gtest/gtest.h>

#include "appkit/Translations.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

using namespace quillstrand::appkit;

namespace
{
// Only the languages listed here are checked, so a new table needs its code added to this list.
const char* const kCodes[] = { "en", "de", "uk", "ru", "cs", "es", "fr", "it", "pl", "pt", "ro", "tr" };

// Returns each placeholder with its braces, repeats included: "v{version}, download" gives
// "{version}". A brace that never closes adds an empty string, so it still counts when two lists
// are compared.
juce::StringArray placeholdersOf (const juce::String& text)
{
    juce::StringArray found;
    for (int start = text.indexOfChar ('{'); start >= 0; start = text.indexOfChar (start + 1, '{'))
        found.add (text.substring (start, text.indexOfChar (start, '}') + 1));
    return found;
}
} // namespace

TEST (Translations, EveryLanguageCarriesTheSameKeysAndKeepsPlaceholders)
{
    const auto* english = findLanguage ("en", 2);
    ASSERT_NE (english, nullptr);
    // English needs no messages, since its keys already are the text to show.
    EXPECT_EQ (english->messageCount, 0u);

    // German serves as the reference for the number and order of keys in the other tables.
    const auto* german = findLanguage ("de", 2);
    ASSERT_NE (german, nullptr);
    ASSERT_GT (german->messageCount, 0u);

    for (const auto* code : kCodes)
    {
        SCOPED_TRACE (code);
        const auto* table = findLanguage (code, 2);
        ASSERT_NE (table, nullptr);
        EXPECT_EQ (std::string (table->code, table->codeLength), code);
        if (table == english)
            continue;

        // This has to be an ASSERT: the loop indexes the German messages with the same i, and a
        // longer table would read past their end.
        ASSERT_EQ (table->messageCount, german->messageCount);
        std::set<std::string> keys;
        for (size_t i = 0; i < table->messageCount; ++i)
        {
            const auto& message = table->messages[i];
            SCOPED_TRACE (message.english);
            EXPECT_STREQ (message.english, german->messages[i].english) << "same keys in the same order";
            EXPECT_TRUE (keys.insert (message.english).second) << "no key twice";

            const auto key = juce::String::fromUTF8 (message.english);
            const auto text = juce::String::fromUTF8 (message.translated);
            EXPECT_TRUE (text.isNotEmpty());
            EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (message.translated, (int) std::strlen (message.translated)));

            // A translation may need its placeholders in another order, so both lists are sorted
            // first. Sorting keeps repeats, so losing one of two equal placeholders is still
            // noticed.
            auto expected = placeholdersOf (key), actual = placeholdersOf (text);
            expected.sort (false);
            actual.sort (false);
            EXPECT_EQ (actual, expected) << text;
            // The placeholder comparison sees only the braces, so the v in front of them needs a
            // check of its own.
            if (key.contains ("v{version}"))
                EXPECT_TRUE (text.contains ("v{version}")) << text;
            if (key.contains ("github.com"))
                EXPECT_TRUE (text.contains ("github.com")) << text;
        }
    }
}

TEST (Translations, LookupIsExactAndFallsBackToTheInput)
{
    EXPECT_EQ (translateTextIn ("de", "Up to date"), "Aktuell");
    EXPECT_EQ (translateTextIn ("de", "Close"), juce::String::fromUTF8 ("Schließen"));
    EXPECT_EQ (translateTextIn ("fr", "Could not check (offline?)"), juce::String::fromUTF8 ("Vérification impossible (hors ligne ?)"));
    EXPECT_EQ (translateTextIn ("fr", "Update available: v{version}, download"),
               juce::String::fromUTF8 ("Mise à jour disponible : v{version}, télécharger"));

    // The English table is empty, so this goes through the same fallback as an unknown key.
    EXPECT_EQ (translateTextIn ("en", "Up to date"), "Up to date");
    EXPECT_EQ (translateTextIn ("ja", "Up to date"), "Up to date") << "no table: English";
    EXPECT_EQ (translateTextIn ("de", "check for updates"), "check for updates") << "other capitals are not a key";
    EXPECT_EQ (translateTextIn ("de", "Up to date "), "Up to date ");
    EXPECT_EQ (translateTextIn ("de", nullptr), "");

    // Whatever the locale of the run, the process-wide lookup agrees with its language.
    EXPECT_EQ (translateText ("Download"), translateTextIn (currentLanguage(), "Download"));
    EXPECT_NE (findLanguage (currentLanguage().toRawUTF8(), 2), nullptr);
}

TEST (Translations, LocaleNamesMapToLanguages)
{
    struct Case { const char* name; const char* language; };
    // Hyphen and underscore both end the language part, capitals and outer spaces are ignored, and
    // whatever has no table becomes English. The part must match as a whole: deu is not cut down
    // to de.
    const Case cases[] = {
        { "pt-BR", "pt" }, { "pt_BR", "pt" }, { "EN_gb", "en" }, { "zh-Hans-CN", "en" },
        { "  de  ", "de" }, { "de", "de" }, { "tr_TR", "tr" }, { "uk_UA", "uk" },
        { "C", "en" }, { "POSIX", "en" }, { "", "en" }, { "deu", "en" }, { "ja_JP", "en" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (languageForLocale (c.name), c.language) << c.name;

    // findLanguage does none of that tidying; it wants the exact lower-case code and its length,
    // so a locale name must go through languageForLocale first.
    EXPECT_EQ (findLanguage ("d", 1), nullptr);
    EXPECT_EQ (findLanguage ("deu", 3), nullptr);
    EXPECT_EQ (findLanguage ("DE", 2), nullptr) << "codes are lower case";
    EXPECT_EQ (findLanguage (nullptr, 2), nullptr);
}

TEST (Translations, TheLocaleComesFromTheEnvironmentInItsOrder)
{
    // The value is copied because a later setenv may invalidate the pointer that getenv returned.
    // The flag keeps a variable that was unset apart from one that was set but empty.
    struct Saved
    {
        const char* name;
        std::string value;
        bool set;
    };
    Saved saved[] = { { "LC_ALL", {}, false }, { "LC_MESSAGES", {}, false }, { "LANG", {}, false } };
    for (auto& s : saved)
        if (const auto* v = std::getenv (s.name))
            s = { s.name, v, true };

    // Variables are emptied rather than removed, so the checks below also show that an empty one
    // is passed over in favour of the next.
    auto setAll = [] (const char* all, const char* messages, const char* lang)
    {
        ::setenv ("LC_ALL", all, 1);
        ::setenv ("LC_MESSAGES", messages, 1);
        ::setenv ("LANG", lang, 1);
    };

    setAll ("fr_FR.UTF-8", "de_DE.UTF-8", "it_IT");
    EXPECT_EQ (systemLocaleName(), "fr_FR");
    // With LC_ALL empty, LC_MESSAGES wins over LANG, and everything from the dot on is dropped.
    setAll ("", "de_DE.UTF-8@euro", "it_IT");
    EXPECT_EQ (systemLocaleName(), "de_DE");
    setAll ("", "", "C.UTF-8");
    EXPECT_EQ (systemLocaleName(), "C");
    EXPECT_EQ (languageForLocale (systemLocaleName()), "en");
    setAll ("", "", "");
    EXPECT_EQ (systemLocaleName(), "");

    // The environment belongs to the whole process, so it is put back for later tests. The checks
    // above are EXPECTs, which do not leave the test on failure, so this loop is still reached.
    for (const auto& s : saved)
    {
        if (s.set)
            ::setenv (s.name, s.value.c_str(), 1);
        else
            ::unsetenv (s.name);
    }
}

TEST (Translations, FormatTextFillsKnownPlaceholdersOnly)
{
    EXPECT_EQ (formatText ("v{version}", { { "version", "1.2.0" } }), "v1.2.0");
    EXPECT_EQ (formatText ("v{version}", nullptr, 0), "v{version}");
    EXPECT_EQ (formatText ("{a}-{a}", { { "a", "1" }, { "a", "2" } }), "2-2") << "the last pair wins";
    EXPECT_EQ (formatText ("ends {", { { "x", "1" } }), "ends {");
    EXPECT_EQ (formatText ("{ open {x", { { "x", "1" } }), "{ open {x");
    // The first brace opens no known name and stays as text; {x} becomes 1 and the last brace is
    // left over.
    EXPECT_EQ (formatText ("{{x}}", { { "x", "1" } }), "{1}");
    EXPECT_EQ (formatText ("{}", { { "", "empty" } }), "empty");
    EXPECT_EQ (formatText ("{site} {other}", { { "site", "{site}" } }), "{site} {other}") << "values are not scanned again";
    EXPECT_EQ (formatText (juce::String::fromUTF8 ("Güncelleme mevcut: v{version}"), { { "version", juce::String::fromUTF8 ("1.0.ü") } }),
               juce::String::fromUTF8 ("Güncelleme mevcut: v1.0.ü"));

    // Translation comes before filling: the key holds {version} literally, so an already filled
    // text would match no key and stay English.
    const auto filled = formatText (translateTextIn ("fr", "Update available: v{version}, download"), { { "version", "1.1.0" } });
    EXPECT_EQ (filled, juce::String::fromUTF8 ("Mise à jour disponible : v1.1.0, télécharger"));
}
