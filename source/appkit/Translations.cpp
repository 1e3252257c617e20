/*
 * Finds the user's language and gives the interface texts in it, with English as the fallback. The
 * locale comes from the environment, is cut down to a two-letter code and settled by
 * currentLanguage, which translateText passes on to translateTextIn. The lookup key is the English
 * text itself, compared byte for byte with the tables built at compile time. formatText comes last
 * and puts values in place of the {name} marks, since a text already filled in would no longer
 * match its key.
 */
#include "appkit/Translations.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

namespace quillstrand::appkit
{

namespace
{
    // Every table carries these keys in this order; each language lists its texts
    // in the same order, and the tables pair them up at compile time.
    constexpr size_t kKeyCount = 16;
    using Texts = std::array<const char*, kKeyCount>;
    using Messages = std::array<LanguageTable::Message, kKeyCount>;

    // The order here rules all the language tables. A text left out in the middle of a table moves
    // the later ones to the wrong keys, and a list that is too short still compiles, with null
    // pointers at its end; one that is too long does not. A changed English wording must change
    // here and where it is looked up, or the lookup misses and English is shown.
    constexpr Texts kKeys {
        "{product} {version} ({format}). Click for updates",
        "Check for updates",
        "Automatically, once a day",
        kCodeHostPrivacyNote,
        kCodeHostPrivacyDetails,
        kSitePrivacyNote,
        kSitePrivacyDetails,
        "Close",
        "Copy build stamp",
        "copied",
        "Checking for updates",
        "Could not check (offline?)",
        "Up to date",
        "Update available: v{version}, download",
        "Latest release: v{version}, download",
        "Download",
    };

    // Pairs by index alone: entry 7 of the German list, "Schließen", lands beside kKeys[7],
    // "Close".
    constexpr Messages pairWithKeys (const Texts& translations)
    {
        // The braces are needed because, before C++20, a constexpr function may not declare a
        // variable without initialising it.
        Messages messages {};
        for (size_t i = 0; i < kKeyCount; ++i)
            messages[i] = { kKeys[i], translations[i] };
        return messages;
    }

    // Names in braces must stay exactly as in the keys, because formatText looks for them by
    // spelling, though they may move within the sentence. The long texts say what a request
    // reveals and to whom, so a change in what is sent has to reach each of the tables. The user
    // is addressed formally, with "Ihr".
    constexpr Messages kGerman = pairWithKeys ({
        "{product} {version} ({format}). Klicken für Updates",
        "Nach Updates suchen",
        "Automatisch, einmal am Tag",
        "Fragt GitHub nach der neuesten Version. An uns wird nichts gesendet.",
        "Die Anfrage geht an github.com, den Code-Hosting-Dienst; er sieht Ihre IP-Adresse sowie Namen und Version dieses Produkts. Bei uns kommt nichts an, und die Versionen werden hier auf Ihrem Rechner verglichen.",
        "Fragt {site} nach der neuesten Version.",
        "Die Anfrage geht an {site}, die Website des Herstellers; sie sieht Ihre IP-Adresse sowie Namen und Version dieses Produkts. Sonst wird nichts gesendet, und die Versionen werden hier auf Ihrem Rechner verglichen.",
        "Schließen",
        "Build-Stempel kopieren",
        "kopiert",
        "Suche nach Updates",
        "Prüfung fehlgeschlagen (offline?)",
        "Aktuell",
        "Update verfügbar: v{version}, herunterladen",
        "Neueste Version: v{version}, herunterladen",
        "Herunterladen",
    });

    // Uses the polite plural in lower case. {site} is filled in without a case ending, so it
    // stands after a preposition or a verb form that reads well with a bare name.
    constexpr Messages kUkrainian = pairWithKeys ({
        "{product} {version} ({format}). Натисніть, щоб перевірити оновлення",
        "Перевірити оновлення",
        "Автоматично, раз на день",
        "Запитує в GitHub останній випуск. Нам нічого не надсилається.",
        "Запит надходить до github.com, сервісу хостингу коду, який бачить вашу IP-адресу, а також назву й версію цього продукту. До нас нічого не потрапляє, а версії порівнюються тут, на вашому комп’ютері.",
        "Запитує в {site} останній випуск.",
        "Запит надходить до {site}, сайту виробника, який бачить вашу IP-адресу, а також назву й версію цього продукту. Більше нічого не надсилається, а версії порівнюються тут, на вашому комп’ютері.",
        "Закрити",
        "Копіювати позначку збірки",
        "скопійовано",
        "Перевірка оновлень",
        "Не вдалося перевірити (немає мережі?)",
        "Актуальна версія",
        "Доступне оновлення: v{version}, завантажити",
        "Останній випуск: v{version}, завантажити",
        "Завантажити",
    });

    // Polite plural in lower case. As in the Ukrainian table, {site} gets no case ending, which is
    // why a noun for the maker's site follows it in the long text.
    constexpr Messages kRussian = pairWithKeys ({
        "{product} {version} ({format}). Нажмите, чтобы проверить обновления",
        "Проверить обновления",
        "Автоматически, раз в день",
        "Запрашивает у GitHub последний выпуск. Нам ничего не отправляется.",
        "Запрос уходит на github.com, сервис хостинга кода, который видит ваш IP-адрес, а также название и версию этого продукта. К нам ничего не попадает, а версии сравниваются здесь, на вашем компьютере.",
        "Запрашивает у {site} последний выпуск.",
        "Запрос уходит на {site}, сайт производителя, который видит ваш IP-адрес, а также название и версию этого продукта. Больше ничего не отправляется, а версии сравниваются здесь, на вашем компьютере.",
        "Закрыть",
        "Копировать отметку сборки",
        "скопировано",
        "Проверка обновлений",
        "Не удалось проверить (нет сети?)",
        "Актуальная версия",
        "Доступно обновление: v{version}, скачать",
        "Последний выпуск: v{version}, скачать",
        "Скачать",
    });

    // GitHub takes an ending here ("na GitHubu") because it is written out, while {site} has to
    // stay bare.
    constexpr Messages kCzech = pairWithKeys ({
        "{product} {version} ({format}). Kliknutím vyhledáte aktualizace",
        "Vyhledat aktualizace",
        "Automaticky, jednou denně",
        "Zjistí na GitHubu nejnovější verzi. Nám se nic neodesílá.",
        "Požadavek jde na github.com, službu pro hosting kódu, která vidí vaši IP adresu a název a verzi tohoto produktu. K nám se nedostane nic a verze se porovnávají zde, na vašem počítači.",
        "Zjistí na {site} nejnovější verzi.",
        "Požadavek jde na {site}, web výrobce, který vidí vaši IP adresu a název a verzi tohoto produktu. Nic dalšího se neodesílá a verze se porovnávají zde, na vašem počítači.",
        "Zavřít",
        "Kopírovat razítko sestavení",
        "zkopírováno",
        "Hledání aktualizací",
        "Nelze zkontrolovat (bez připojení?)",
        "Aktuální",
        "Dostupná aktualizace: v{version}, stáhnout",
        "Nejnovější verze: v{version}, stáhnout",
        "Stáhnout",
    });

    // Addresses the user informally, with "tu" and "Haz clic"; new texts should keep to that.
    // Questions need the opening mark as well.
    constexpr Messages kSpanish = pairWithKeys ({
        "{product} {version} ({format}). Haz clic para buscar actualizaciones",
        "Buscar actualizaciones",
        "Automáticamente, una vez al día",
        "Consulta a GitHub la última versión. No se nos envía nada.",
        "La solicitud va a github.com, el servicio de alojamiento de código, que ve tu dirección IP y el nombre y la versión de este producto. A nosotros no nos llega nada, y las versiones se comparan aquí, en tu equipo.",
        "Consulta a {site} la última versión.",
        "La solicitud va a {site}, el sitio del fabricante, que ve tu dirección IP y el nombre y la versión de este producto. No se envía nada más, y las versiones se comparan aquí, en tu equipo.",
        "Cerrar",
        "Copiar sello de compilación",
        "copiado",
        "Buscando actualizaciones",
        "No se pudo comprobar (¿sin conexión?)",
        "Actualizado",
        "Actualización disponible: v{version}, descargar",
        "Última versión: v{version}, descargar",
        "Descargar",
    });

    // French sets a space before a colon and a question mark.
    constexpr Messages kFrench = pairWithKeys ({
        "{product} {version} ({format}). Cliquer pour les mises à jour",
        "Rechercher des mises à jour",
        "Automatiquement, une fois par jour",
        "Demande à GitHub la dernière version. Rien ne nous est envoyé.",
        "La requête est envoyée à github.com, le service d’hébergement de code, qui voit votre adresse IP ainsi que le nom et la version de ce produit. Rien ne nous parvient, et les versions sont comparées ici, sur votre machine.",
        "Demande à {site} la dernière version.",
        "La requête est envoyée à {site}, le site du fabricant, qui voit votre adresse IP ainsi que le nom et la version de ce produit. Rien d’autre n’est envoyé, et les versions sont comparées ici, sur votre machine.",
        "Fermer",
        "Copier le tampon de compilation",
        "copié",
        "Recherche de mises à jour",
        "Vérification impossible (hors ligne ?)",
        "À jour",
        "Mise à jour disponible : v{version}, télécharger",
        "Dernière version : v{version}, télécharger",
        "Télécharger",
    });

    // Informal address, as in "Fai clic" and "tuo". The apostrophes are the typographic kind, so
    // new texts should use the same.
    constexpr Messages kItalian = pairWithKeys ({
        "{product} {version} ({format}). Fai clic per gli aggiornamenti",
        "Cerca aggiornamenti",
        "Automaticamente, una volta al giorno",
        "Chiede a GitHub l’ultima versione. A noi non viene inviato nulla.",
        "La richiesta va a github.com, il servizio di hosting del codice, che vede il tuo indirizzo IP e il nome e la versione di questo prodotto. A noi non arriva nulla, e le versioni vengono confrontate qui, sul tuo computer.",
        "Chiede a {site} l’ultima versione.",
        "La richiesta va a {site}, il sito del produttore, che vede il tuo indirizzo IP e il nome e la versione di questo prodotto. Non viene inviato nient’altro, e le versioni vengono confrontate qui, sul tuo computer.",
        "Chiudi",
        "Copia il timbro della build",
        "copiato",
        "Ricerca di aggiornamenti",
        "Impossibile verificare (sei offline?)",
        "Aggiornato",
        "Aggiornamento disponibile: v{version}, scarica",
        "Ultima versione: v{version}, scarica",
        "Scarica",
    });

    // Informal, with "Twój" in its capitalised courtesy form. {site} follows a verb or preposition
    // without an ending, and the noun after it carries the grammar.
    constexpr Messages kPolish = pairWithKeys ({
        "{product} {version} ({format}). Kliknij, aby sprawdzić aktualizacje",
        "Sprawdź aktualizacje",
        "Automatycznie, raz dziennie",
        "Pyta GitHub o najnowszą wersję. Nic nie jest wysyłane do nas.",
        "Zapytanie trafia do github.com, serwisu hostingu kodu, który widzi Twój adres IP oraz nazwę i wersję tego produktu. Nic nie trafia do nas, a wersje są porównywane tutaj, na Twoim komputerze.",
        "Pyta {site} o najnowszą wersję.",
        "Zapytanie trafia do {site}, witryny producenta, która widzi Twój adres IP oraz nazwę i wersję tego produktu. Nic więcej nie jest wysyłane, a wersje są porównywane tutaj, na Twoim komputerze.",
        "Zamknij",
        "Kopiuj znacznik kompilacji",
        "skopiowano",
        "Sprawdzanie aktualizacji",
        "Nie udało się sprawdzić (brak połączenia?)",
        "Aktualna wersja",
        "Dostępna aktualizacja: v{version}, pobierz",
        "Najnowsza wersja: v{version}, pobierz",
        "Pobierz",
    });

    // One table serves all regions, since pt_BR and pt_PT both shorten to "pt"; the wording
    // follows Brazilian usage, as in "baixar".
    constexpr Messages kPortuguese = pairWithKeys ({
        "{product} {version} ({format}). Clique para procurar atualizações",
        "Procurar atualizações",
        "Automaticamente, uma vez por dia",
        "Consulta o GitHub para saber a versão mais recente. Nada é enviado para nós.",
        "A solicitação vai para github.com, o serviço de hospedagem de código, que vê o seu endereço IP e o nome e a versão deste produto. Nada chega até nós, e as versões são comparadas aqui, no seu computador.",
        "Consulta {site} para saber a versão mais recente.",
        "A solicitação vai para {site}, o site do fabricante, que vê o seu endereço IP e o nome e a versão deste produto. Nada mais é enviado, e as versões são comparadas aqui, no seu computador.",
        "Fechar",
        "Copiar carimbo de compilação",
        "copiado",
        "Procurando atualizações",
        "Não foi possível verificar (sem conexão?)",
        "Atualizado",
        "Atualização disponível: v{version}, baixar",
        "Versão mais recente: v{version}, baixar",
        "Baixar",
    });

    // Informal address, with "ta" and "tău". {site} stands alone after "Întreabă" and "la", so no
    // article has to be joined to it.
    constexpr Messages kRomanian = pairWithKeys ({
        "{product} {version} ({format}). Clic pentru actualizări",
        "Caută actualizări",
        "Automat, o dată pe zi",
        "Întreabă GitHub care este cea mai recentă versiune. Nouă nu ni se trimite nimic.",
        "Cererea ajunge la github.com, serviciul de găzduire a codului, care vede adresa ta IP, precum și numele și versiunea acestui produs. La noi nu ajunge nimic, iar versiunile sunt comparate aici, pe calculatorul tău.",
        "Întreabă {site} care este cea mai recentă versiune.",
        "Cererea ajunge la {site}, site-ul producătorului, care vede adresa ta IP, precum și numele și versiunea acestui produs. Nu se trimite nimic altceva, iar versiunile sunt comparate aici, pe calculatorul tău.",
        "Închide",
        "Copiază marcajul de compilare",
        "copiat",
        "Se caută actualizări",
        "Nu s-a putut verifica (fără conexiune?)",
        "La zi",
        "Actualizare disponibilă: v{version}, descarcă",
        "Cea mai recentă versiune: v{version}, descarcă",
        "Descarcă",
    });

    // Turkish suffixes cannot attach to a placeholder, so {site} is followed by a noun.
    constexpr Messages kTurkish = pairWithKeys ({
        "{product} {version} ({format}). Güncellemeler için tıklayın",
        "Güncellemeleri denetle",
        "Otomatik olarak, günde bir kez",
        "En son sürümü GitHub'a sorar. Bize hiçbir şey gönderilmez.",
        "İstek, kod barındırma hizmeti github.com'a gider; bu hizmet IP adresinizi ve bu ürünün adını ve sürümünü görür. Bize hiçbir şey ulaşmaz ve sürümler burada, bilgisayarınızda karşılaştırılır.",
        "En son sürümü {site} sitesine sorar.",
        "İstek, üreticinin sitesi olan {site} adresine gider; bu site IP adresinizi ve bu ürünün adını ve sürümünü görür. Başka hiçbir şey gönderilmez ve sürümler burada, bilgisayarınızda karşılaştırılır.",
        "Kapat",
        "Derleme damgasını kopyala",
        "kopyalandı",
        "Güncellemeler denetleniyor",
        "Denetlenemedi (çevrimdışı mı?)",
        "Güncel",
        "Güncelleme mevcut: v{version}, indir",
        "En son sürüm: v{version}, indir",
        "İndir",
    });

    // The 2 is the length of the code, and findLanguage relies on it. Only a pointer to the
    // messages is kept, so the argument must live as long as the program, as the constants above
    // do.
    constexpr LanguageTable table (const char* code, const Messages& messages)
    {
        return { code, 2, messages.data(), messages.size() };
    }

    // English has no messages of its own: it is found as a known language, yet the search in
    // translateTextIn has nothing to go through and returns the key. The 12 counts English too and
    // has to grow with each new language.
    constexpr std::array<LanguageTable, 12> kLanguages {
        LanguageTable { "en", 2, nullptr, 0 },
        table ("de", kGerman),
        table ("uk", kUkrainian),
        table ("ru", kRussian),
        table ("cs", kCzech),
        table ("es", kSpanish),
        table ("fr", kFrench),
        table ("it", kItalian),
        table ("pl", kPolish),
        table ("pt", kPortuguese),
        table ("ro", kRomanian),
        table ("tr", kTurkish),
    };

    // Passes the length in bytes, not characters, as findLanguage compares bytes.
    const LanguageTable* tableOf (const juce::String& code)
    {
        return findLanguage (code.toRawUTF8(), code.getNumBytesAsUTF8());
    }
} // namespace

// Takes the code as stored, in lower case: "DE" is not found, so names from outside go through
// normaliseLanguage first. The pointer returned leads into a constant table and stays valid.
const LanguageTable* findLanguage (const char* code, size_t length)
{
    // With exactly two bytes given, the memcmp below stays within the code, which therefore needs
    // no terminator. A longer code such as "deu" is refused here and not mistaken for "de".
    if (code == nullptr || length != 2)
        return nullptr;

    for (const auto& language : kLanguages)
        if (std::memcmp (language.code, code, 2) == 0)
            return &language;

    return nullptr;
}

// Keeps the part before the first hyphen or underscore: " pt_BR " becomes "pt" and "de-AT" becomes
// "de". A name with neither is kept whole, in lower case.
juce::String normaliseLanguage (const juce::String& name)
{
    return name.trim()
               .upToFirstOccurrenceOf ("-", false, false)
               .upToFirstOccurrenceOf ("_", false, false)
               .toLowerCase();
}

// Ends in a code that has a table entry: "fr_CA" gives "fr", while "nl_NL", "C" and an empty name
// give "en".
juce::String languageForLocale (const juce::String& name)
{
    const auto code = normaliseLanguage (name);
    return tableOf (code) != nullptr ? code : juce::String ("en");
}

juce::String systemLocaleName()
{
    // The POSIX order of precedence. The first variable with a value decides, even if its language
    // has no table: LC_ALL=C gives English although LANG says de_DE.
    for (const auto* variable : { "LC_ALL", "LC_MESSAGES", "LANG" })
    {
        const auto* value = std::getenv (variable);
        // A variable set to nothing counts as unset, so the search goes on to the next one. Of
        // "de_AT.UTF-8@euro" only "de_AT" is kept.
        if (value != nullptr && *value != 0)
            return juce::String::fromUTF8 (value)
                       .upToFirstOccurrenceOf (".", false, false)
                       .upToFirstOccurrenceOf ("@", false, false);
    }
    // Reached when no variable has a value; languageForLocale turns the empty name into "en".
    return {};
}

// The environment is read on the first call only, and C++ guarantees that a local static is
// initialised once even if several threads arrive together.
juce::String currentLanguage()
{
    // Settled once: a change of the locale shows after a restart.
    static const juce::String language = languageForLocale (systemLocaleName());
    return language;
}

// Expects a short code such as "de": the lookup does not normalise, so "de_DE" finds no table and
// gives the English text. Matching is exact, down to case and punctuation.
juce::String translateTextIn (const juce::String& language, const char* english)
{
    // strlen must not be given null; this way a null text comes back as an empty string.
    if (english == nullptr)
        english = "";

    const auto length = std::strlen (english);
    if (const auto* table = tableOf (language))
    {
        // For English messageCount is 0, so its null message pointer is not touched.
        for (size_t i = 0; i < table->messageCount; ++i)
        {
            const auto& message = table->messages[i];
            // Equal lengths come first, which keeps memcmp inside both strings and stops a text
            // from matching a longer one that merely starts the same.
            if (std::strlen (message.english) == length && std::memcmp (message.english, english, length) == 0)
                return juce::String::fromUTF8 (message.translated);
        }
    }
    // A text with no entry is shown in English and not left blank.
    return juce::String::fromUTF8 (english, (int) length);
}

// The result still holds its {name} marks, so formatText has to run after this and not before:
// "Update available: v1.4, download" is not a key, the same text with {version} is.
juce::String translateText (const char* english)
{
    return translateTextIn (currentLanguage(), english);
}

// Copies the template from left to right, swapping the marks it has values for. With version
// "1.4", "v{version}" copies the "v", finds the brace at 1 and its partner at 9, takes the 7 bytes
// between as the key, appends "1.4" and goes on at 10.
juce::String formatText (const juce::String& textTemplate, const FormatPair* pairs, size_t pairCount)
{
    // Working on bytes is sound here: in UTF-8 the braces are single bytes that do not occur
    // inside other characters.
    const std::string bytes (textTemplate.toRawUTF8(), textTemplate.getNumBytesAsUTF8());
    std::string out;
    // Only a starting size; out grows where the values are longer than their marks.
    out.reserve (bytes.size());

    size_t i = 0;
    while (i < bytes.size())
    {
        if (bytes[i] != '{')
        {
            out += bytes[i++];
            continue;
        }

        const auto close = bytes.find ('}', i + 1);
        const FormatPair* match = nullptr;
        if (close != std::string::npos)
        {
            const auto keyLength = close - i - 1;
            // The search does not stop at a match, so if a key is given twice the last pair wins.
            for (size_t p = 0; p < pairCount; ++p)
                if (pairs[p].key == std::string_view (bytes.data() + i + 1, keyLength))
                    match = &pairs[p];
        }

        // Moving on by one byte lets a later mark still match: in "{a {version}" the first brace
        // yields the unknown key "a {version", is copied as it is, and the second brace is then
        // found and filled. An unclosed brace takes the same way.
        if (match == nullptr)
        {
            // No value for it: the brace stays and the rest reads as plain text.
            out += bytes[i++];
            continue;
        }

        out.append (match->value.toRawUTF8(), match->value.getNumBytesAsUTF8());
        // Goes on after the closing brace in the template, so an inserted value is not searched
        // again: a product name that contains "{version}" appears as written.
        i = close + 1;
    }

    return juce::String::fromUTF8 (out.data(), (int) out.size());
}

// The list lives until the call returns, so passing on its pointer is enough. An empty list leaves
// the marks as they are.
juce::String formatText (const juce::String& textTemplate, std::initializer_list<FormatPair> pairs)
{
    return formatText (textTemplate, pairs.begin(), pairs.size());
}

} // namespace quillstrand::appkit
