/*
 * Builds the TOML text of a state document and reads a parsed one back, covering the header
 * fields, the sound, the optional session and the embedded IRs. The order of reading matters: the
 * sound and the session registers come first and record which user IR ids they name, and the IR
 * tables are then checked against that record. Accepted entries leave their file names in the read
 * context, from which applyIrNames later fills the slots' display names. Problems are appended to
 * a shared diagnostics list and reading goes on, so the caller must look there before using the
 * result. A separate helper turns a snapshot of the registers into the "Workspace" tree.
 */
#include "state/StateDocument.h"

#include "state/IrBlock.h"
#include "state/Utf8Text.h"
#include "state/toml/TableReader.h"
#include "state/toml/TomlWriter.h"

#include <cmath>

namespace
{
    toml::Value stringValue (const juce::String& s)
    {
        return toml::Value::makeString (utf8Text (s));
    }

    juce::String fromUtf8 (const std::string& s)
    {
        return juce::String::fromUTF8 (s.data(), (int) s.size());
    }

    /** The fewest fraction digits (1 to 9) that give the number back exactly, else 9 digits
        rounded half away from zero. */
    toml::Value decimalFromDouble (double x)
    {
        // Tries 10, 100 and so on until the rounded digits divide back to x. For 0.25, one place
        // gives 3 / 10, which is not equal, and two places give 25 / 100, which is. A whole 120
        // stops at once as 1200 with one place.
        double scale = 1.0;

        for (std::uint8_t places = 1; places <= 9; ++places)
        {
            scale *= 10.0;
            const double n = std::round (std::abs (x) * scale);

            // Up to 2^53 a double holds each whole number exactly, so the digits are not altered
            // by the cast. The last field keeps the sign of a negative number whose digits are 0,
            // which an integer cannot carry.
            if (n <= 9007199254740992.0 && std::copysign (n, x) / scale == x)
                return toml::Value::makeDecimal ({ (std::int64_t) std::copysign (n, x), places, std::signbit (x) && n == 0.0 });
        }

        // Reached by numbers such as 1/3, which becomes 333333333 with nine places.
        const double n = std::round (std::abs (x) * 1e9);
        return toml::Value::makeDecimal ({ (std::int64_t) std::copysign (n, x), 9, std::signbit (x) && n == 0.0 });
    }

    void reportWrongType (toml::TableReader& reader, std::string_view key, const toml::Value& v)
    {
        reader.report (toml::Issue::WrongType, reader.pathOf (key), v.line, v.column);
    }
}

//==============================================================================
void StateDocument::attachIr (StateDocument& document, const SlotRef& slot, const IrPool& pool)
{
    if (slot.status == SlotRef::Empty || slot.bundled || slot.id.isEmpty())
        return;

    // Ids must stay unique, as the reader refuses a second entry with the same one. When two slots
    // name the same IR, the name from the first one attached is kept.
    for (const auto& e : document.irs)
        if (e.id == slot.id)
            return;

    IrPoolEntry entry;
    entry.id = slot.id;
    entry.file = slot.name;

    // An id that is not in the pool still gets its entry, only without audio. The entry is needed
    // because a user slot whose id has no IR table is refused on reading.
    if (auto it = pool.find (slot.id); it != pool.end())
        entry.wav = it->second;

    document.irs.push_back (std::move (entry));
}

std::string StateDocument::writeToml (const StateDocument& document, bool withSession)
{
    toml::Table root;
    root.insert ("format", toml::Value::makeInteger (1));
    root.insert ("name", stringValue (document.name));
    root.insert ("created", stringValue (document.created));
    root.insert ("modified", stringValue (document.modified));
    root.insert ("appVersion", stringValue (document.appVersion));
    // The same flag decides about the session and the IR paths, so a document written without a
    // session holds no paths of user files.
    root.insert ("sound", toml::Value::makeTable (Sound::writeToml (document.sound, withSession)));

    if (withSession && document.session.has_value())
    {
        const auto& session = *document.session;
        toml::Table table;
        // A two-character array, because the letter has to end with a zero. Register 2 gives "C",
        // and anything above 3 is clamped to "D".
        const char letter[2] = { (char) ('A' + juce::jlimit (0, 3, session.active)), 0 };
        table.insert ("active", toml::Value::makeString (letter));
        table.insert ("baseline", stringValue (session.baseline));
        table.insert ("factory", toml::Value::makeBoolean (session.factory));

        std::vector<toml::Value> recent;

        for (const auto& path : session.recent)
            recent.push_back (stringValue (path));

        table.insert ("recent", toml::Value::makeArray (std::move (recent)));

        if (session.tempo.has_value())
            table.insert ("tempo", decimalFromDouble (*session.tempo));

        // Stored under registerA to registerD. An empty register gets no key, and the reader
        // leaves it unset.
        for (int i = 0; i < 4; ++i)
            if (const auto& reg = session.registers[(size_t) i])
                table.insert (std::string ("register") + (char) ('A' + i), toml::Value::makeTable (Sound::writeToml (*reg, true)));

        root.insert ("session", toml::Value::makeTable (std::move (table)));
    }

    if (! document.irs.empty())
    {
        std::vector<toml::Table> tables;
        tables.reserve (document.irs.size());

        for (const auto& entry : document.irs)
        {
            toml::Table t;
            t.insert ("id", stringValue (entry.id));
            t.insert ("file", stringValue (entry.file));

            // Larger IRs are written without their audio; a load then falls back to the file path.
            if (entry.wav.getSize() >= 1 && entry.wav.getSize() <= (size_t) kMaxIrBytes)
                t.insert ("wav", toml::Value::makeString (irblock::encode (entry.wav.getData(), entry.wav.getSize()), true));

            tables.push_back (std::move (t));
        }

        root.insert ("ir", toml::Value::makeTableArray (std::move (tables)));
    }

    // The limit depends on the form, since the full one may hold the session's sounds besides the
    // main one.
    const auto limit = (std::uint64_t) (withSession ? kMaxFullBytes : kMaxPresetBytes);
    std::string text;

    // Whatever was written before the limit was hit is thrown away. An empty result can only mean
    // failure, because the root table always has keys.
    if (! toml::writeDocument (root, limit, (std::uint64_t) kMaxStringBytes, text))
        return {};

    return text;
}

void StateDocument::readToml (ReadContext& context, toml::TableReader& root, StateDocument& document)
{
    std::int64_t format = 0;

    // A wrong format number is noted but does not stop the read, so later problems are listed too.
    if (root.getInteger ("format", format) && format != 1)
        root.refuse ("format", 1);

    // Scratch string shared by the text fields below; it is only used after a getString that
    // returned true.
    std::string text;

    for (auto [key, field] : { std::pair ("name", &document.name), std::pair ("created", &document.created),
                               std::pair ("modified", &document.modified), std::pair ("appVersion", &document.appVersion) })
        if (root.getString (key, text))
            *field = fromUtf8 (text);

    // Has to run before the "ir" tables are read: it fills referencedIrIds, and an entry not named
    // there is refused.
    Sound::readToml (root, "sound", false, context, document.sound);

    // In the preset form the session key is not even looked up.
    if (context.full)
    {
        if (const auto* value = root.lookup ("session", true))
        {
            if (! value->isTable())
            {
                reportWrongType (root, "session", *value);
            }
            else
            {
                toml::TableReader reader (value->asTable(), *context.diagnostics, root.pathOf ("session"));
                Session session;

                if (reader.getString ("active", text))
                {
                    // Just one capital letter is accepted: "C" gives 2, while "c", "E" or "AB" is
                    // refused and leaves register 0 active.
                    if (text.size() == 1 && text[0] >= 'A' && text[0] <= 'D')
                        session.active = text[0] - 'A';
                    else
                        reader.refuse ("active", 7);
                }

                if (reader.getString ("baseline", text))
                    session.baseline = fromUtf8 (text);

                reader.getBool ("factory", session.factory);

                if (const auto* recent = reader.lookup ("recent"))
                {
                    if (! recent->isArray())
                    {
                        reportWrongType (reader, "recent", *recent);
                    }
                    else
                    {
                        const auto& elements = recent->asArray();

                        for (size_t i = 0; i < elements.size(); ++i)
                        {
                            const bool isText = elements[i].isString();
                            // Text with an embedded zero character is reported as Malformed,
                            // anything that is not text as WrongType. The path carries the index
                            // counted from 0, so the third element ends in "recent[2]".
                            if (! isText || elements[i].asString().find ('\0') != std::string::npos)
                            {
                                reader.report (isText ? toml::Issue::Malformed : toml::Issue::WrongType,
                                               reader.pathOf ("recent") + "[" + std::to_string (i) + "]",
                                               elements[i].line, elements[i].column);
                                // One bad element drops the whole list, the good entries before it
                                // included, and ends the loop, so only the first bad one is
                                // reported.
                                session.recent.clear();
                                break;
                            }

                            session.recent.add (fromUtf8 (elements[i].asString()));
                        }
                    }
                }

                double tempo = 0.0;

                if (reader.getDecimal ("tempo", tempo, 1.0, 1000.0, true))
                    session.tempo = tempo;

                for (int i = 0; i < 4; ++i)
                {
                    // A fresh sound for each register, so nothing carries over from the one
                    // before. The registers share the context with the main sound, so IRs used
                    // only in a register count as referenced too.
                    Sound reg;

                    if (Sound::readToml (reader, std::string ("register") + (char) ('A' + i), true, context, reg))
                        session.registers[(size_t) i] = std::move (reg);
                }

                reader.finish();
                // Stored even if some fields were refused, with those at their defaults. A session
                // value that is not a table never gets here and leaves document.session as it was.
                document.session = std::move (session);
            }
        }
    }

    if (const auto* value = root.lookup ("ir", true))
    {
        if (value->isTableArray())
        {
            // Holds the ids met so far in this list, to catch duplicates.
            std::set<juce::String> seen;
            const auto& tables = value->asTableArray();

            for (size_t n = 0; n < tables.size(); ++n)
            {
                toml::TableReader reader (tables[n], *context.diagnostics, root.pathOf ("ir") + "[" + std::to_string (n) + "]");
                IrPoolEntry entry;
                std::string id, file;
                const bool hasId = reader.getString ("id", id);

                if (reader.getString ("file", file))
                    entry.file = fromUtf8 (file);

                if (const auto* wav = reader.lookup ("wav", true))
                {
                    // The audio must be a string marked as a literal block; any other string
                    // counts as the wrong type, even if its text would decode.
                    if (! wav->isString() || ! wav->literalBlock)
                    {
                        reportWrongType (reader, "wav", *wav);
                    }
                    else
                    {
                        // The same size limit as in writeToml. If decoding fails, the entry goes
                        // on with empty audio and the problem is reported.
                        auto decoded = irblock::decode (wav->asString(), (size_t) kMaxIrBytes);

                        if (decoded.status == irblock::DecodeResult::Status::Malformed)
                            reader.report (toml::Issue::Malformed, reader.pathOf ("wav"),
                                           wav->line + 1 + decoded.lineOffset, decoded.column);
                        else if (decoded.status == irblock::DecodeResult::Status::TooLarge)
                            reader.report (toml::Issue::OutOfRange, reader.pathOf ("wav"), wav->line, wav->column);
                        else
                            entry.wav = std::move (decoded.bytes);
                    }
                }

                // Without an id no slot can refer to the entry, so it is not added.
                if (hasId)
                {
                    entry.id = fromUtf8 (id);

                    // The id is recorded before the reference check, so a second copy of an
                    // unreferenced IR is refused as a duplicate (5) and not as unreferenced (6).
                    if (! seen.insert (entry.id).second)
                    {
                        reader.refuse ("id", 5);
                    }
                    else if (context.referencedIrIds.count (entry.id) == 0)
                    {
                        reader.refuse ("id", 6);
                    }
                    else
                    {
                        // Must come before the push_back, which moves the entry and its file name
                        // away.
                        context.irFileNames[entry.id] = entry.file;
                        document.irs.push_back (std::move (entry));
                    }
                }

                reader.finish();
            }
        }
        else if (! (value->isArray() && value->asArray().empty()))
        {
            // An empty plain array does not end up here: it is accepted as a list without IRs.
            reportWrongType (root, "ir", *value);
        }
    }
}

//==============================================================================
juce::ValueTree makeWorkspaceTree (const WorkspaceSnapshot& snapshot)
{
    juce::ValueTree workspace ("Workspace");
    workspace.setProperty ("active", juce::jlimit (0, 3, snapshot.active), nullptr);

    juce::ValueTree live ("Live");
    live.appendChild (Sound::toValueTree (snapshot.live), nullptr);
    workspace.appendChild (live, nullptr);

    juce::ValueTree snaps ("Snaps");

    for (int i = 0; i < 4; ++i)
    {
        // All four registers get a Snap child with their index, and an empty one is recognised by
        // having no Sound inside.
        juce::ValueTree snap ("Snap");
        snap.setProperty ("i", i, nullptr);

        if (const auto& reg = snapshot.registers[(size_t) i])
            snap.appendChild (Sound::toValueTree (*reg), nullptr);

        snaps.appendChild (snap, nullptr);
    }

    workspace.appendChild (snaps, nullptr);
    return workspace;
}

// Call this after StateDocument::readToml, because irFileNames is filled while the IR tables are
// read. It handles one sound, so each stored register needs a call of its own.
void applyIrNames (const DocumentReadContext& context, Sound& sound)
{
    for (auto* slot : { &sound.slotA, &sound.slotB })
    {
        // Factory slots already have their id as name, and empty slots have nothing to name.
        if (! slot->isUserIr())
            continue;

        // An id without an accepted entry leaves the slot's name as it is.
        if (auto it = context.irFileNames.find (slot->id); it != context.irFileNames.end())
            slot->name = it->second;
    }
}
