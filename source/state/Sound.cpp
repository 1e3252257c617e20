/*
 * Converts a sound between three forms: the ValueTree used in memory, the TOML table of the state
 * document, and a text fingerprint. Both writers work on copies of the parameter tree, so the
 * caller's sound stays as it was. On the TOML side the writer clamps values to the ranges the
 * reader asks for, and both walk the same parameter spec table and decay key list, so a change to
 * one needs the same change in the other. Reading a user slot depends on the shared read context:
 * its known ids must be filled beforehand, and the ids the slots use are collected there for the
 * later check of the IR entries.
 */
#include "state/Sound.h"

#include "processor/Parameters.h"
#include "state/Migrations.h"
#include "state/StateDocument.h"
#include "state/Utf8Text.h"
#include "state/toml/TableReader.h"
#include "state/toml/TomlWriter.h"

#include <cmath>

namespace
{
    const juce::Identifier kSide ("side"), kStatus ("status"), kBundled ("bundled"), kRef ("ref"),
                           kName ("name"), kTrim ("trim"), kPath ("path");

    juce::String statusText (int status)
    {
        switch (status)
        {
            case SlotRef::Ready:   return "ready";
            case SlotRef::Missing: return "missing";
            default:               return "empty";
        }
    }

    // Part of the hashed text in legacySoundHash, so any change to this format changes the
    // fingerprints. A factory slot with id and name "a.wav" and trim 0.5 gives
    // "B:a.wav:a.wav:0.5000". Status and path are left out: a ready and a missing slot that are
    // otherwise alike give the same text.
    juce::String slotSummary (const SlotRef& slot)
    {
        if (slot.status == SlotRef::Empty)
            return "empty";

        return juce::String (slot.bundled ? "B:" : "X:") + slot.id + ":" + slot.name + ":"
             + juce::String (slot.trim, 4);
    }
}

//==============================================================================
juce::ValueTree SlotRef::toValueTree (const SlotRef& slot, const juce::String& side)
{
    juce::ValueTree tree ("Slot");
    tree.setProperty (kSide, side, nullptr);

    if (slot.status == Empty)
    {
        // An empty slot carries no id, name or path, even if the reference still holds some.
        tree.setProperty (kStatus, "empty", nullptr);
        tree.setProperty (kTrim, 1.0, nullptr);
        return tree;
    }

    tree.setProperty (kStatus, statusText (slot.status), nullptr);
    tree.setProperty (kBundled, slot.bundled, nullptr);
    tree.setProperty (kRef, slot.id, nullptr);
    tree.setProperty (kName, slot.name, nullptr);
    tree.setProperty (kTrim, (double) slot.trim, nullptr);

    // Left out when there is nothing to store; fromValueTree reads an absent path as an empty
    // string.
    if (! slot.bundled && slot.path.isNotEmpty())
        tree.setProperty (kPath, slot.path, nullptr);

    return tree;
}

//==============================================================================
juce::ValueTree Sound::toValueTree (const Sound& sound)
{
    juce::ValueTree tree ("Sound");
    juce::ValueTree paramsHolder ("Params");

    // A ValueTree is a handle to shared data and a node can have only one parent, so the copy is
    // what may be appended here. An invalid params tree leaves the holder empty, which
    // fromValueTree turns back into an invalid tree.
    if (sound.params.isValid())
        paramsHolder.appendChild (sound.params.createCopy(), nullptr);

    tree.appendChild (paramsHolder, nullptr);
    tree.appendChild (SlotRef::toValueTree (sound.slotA, "A"), nullptr);
    tree.appendChild (SlotRef::toValueTree (sound.slotB, "B"), nullptr);
    return tree;
}

Sound Sound::fromValueTree (const juce::ValueTree& tree)
{
    Sound sound;

    if (! tree.isValid())
        return sound;

    const auto holder = tree.getChildWithName ("Params");

    if (holder.getNumChildren() > 0)
        sound.params = holder.getChild (0).createCopy();

    // Slots are told apart by their side property, not by position: "B" fills slotB, any other
    // text fills slotA, and a later Slot for the same side replaces the earlier one.
    for (const auto& child : tree)
    {
        if (! child.hasType ("Slot"))
            continue;

        SlotRef slot;
        const auto status = child.getProperty (kStatus, "empty").toString();

        // Any other status text leaves the slot at its empty defaults, whatever else the child
        // holds.
        if (status == "ready" || status == "missing")
        {
            slot.status = status == "ready" ? SlotRef::Ready : SlotRef::Missing;
            slot.bundled = (bool) child.getProperty (kBundled, false);
            slot.id = child.getProperty (kRef).toString();
            slot.name = child.getProperty (kName).toString();
            slot.path = child.getProperty (kPath).toString();
            slot.trim = (float) (double) child.getProperty (kTrim, 1.0);

            // A slot without an id names nothing, so it becomes empty again, trim included.
            if (slot.id.isEmpty())
                slot = SlotRef {};
        }

        (child.getProperty (kSide).toString() == "B" ? sound.slotB : sound.slotA) = slot;
    }

    return sound;
}

//==============================================================================
juce::String legacySoundHash (const Sound& sound)
{
    // The text is the single-line XML of params, then both slot summaries, split by "|"; with
    // invalid params and empty slots it is "|empty|empty". The XML follows the stored order of
    // properties and children, so equal values in another order give another hash.
    juce::String text;

    if (sound.params.isValid())
        text = sound.params.toXmlString (juce::XmlElement::TextFormat().singleLine());

    text << "|" << slotSummary (sound.slotA) << "|" << slotSummary (sound.slotB);
    return juce::String (text.hashCode64());
}

//==============================================================================
// State document tables.

namespace
{
    // Runs parallel to kDecayDefaults: index 2 pairs revDecayAmbience with 0.8. The loops that use
    // them count to 6, so a new mode needs a change in both arrays and both loops.
    constexpr const char* kDecayKeys[] = { "revDecayPlate", "revDecayHall", "revDecayAmbience",
                                           "revDecayRoom", "revDecayModulated", "revDecaySpring" };
    constexpr float kDecayDefaults[] = { 2.0f, 3.5f, 0.8f, 1.3f, 3.0f, 2.6f };

    toml::Value stringValue (const juce::String& s)
    {
        return toml::Value::makeString (utf8Text (s));
    }

    void reportWrongType (toml::TableReader& reader, std::string_view key, const toml::Value& v)
    {
        reader.report (toml::Issue::WrongType, reader.pathOf (key), v.line, v.column);
    }

    juce::String fromUtf8 (const std::string& s)
    {
        return juce::String::fromUTF8 (s.data(), (int) s.size());
    }
}

toml::Table Sound::writeToml (const Sound& sound, bool includePaths)
{
    // The migrations must run before any property is read below. An invalid params tree becomes an
    // empty "PARAMS" tree, so the table still comes out complete, filled with defaults.
    auto params = sound.params.isValid() ? sound.params.createCopy() : juce::ValueTree ("PARAMS");
    migrateAll (params, sound.slotB);

    toml::Table table;
    table.insert ("ampOn", toml::Value::makeBoolean ((bool) params.getProperty ("ampOn", false)));
    table.insert ("fxOn", toml::Value::makeBoolean ((bool) params.getProperty ("fxOn", false)));
    table.insert ("twoIRs", toml::Value::makeBoolean ((bool) params.getProperty ("twoIRs", false)));
    table.insert ("headTrim", toml::Value::makeBoolean ((bool) params.getProperty ("headTrim", true)));
    // Clamped to the 0 to 2 that readToml accepts; a stored 5 is written as 2.
    table.insert ("inputSource", toml::Value::makeInteger (juce::jlimit (0, 2, (int) params.getProperty ("inputSource", 0))));

    for (int m = 0; m < 6; ++m)
    {
        // A missing decay is the mode's own default, not 0.
        auto v = (float) (double) params.getProperty (kDecayKeys[m], (double) kDecayDefaults[m]);

        // This has to come before the clamp, because jlimit passes NaN through. An infinite decay
        // also becomes the default here instead of being cut to 10.
        if (! std::isfinite (v))
            v = kDecayDefaults[m];

        table.insert (kDecayKeys[m], toml::decimalFromFloat (juce::jlimit (0.25f, 10.0f, v)));
    }

    toml::Table paramTable;

    // Driven by the spec table and not by the tree, so each listed parameter is written even if
    // its child is missing, and a child with an unlisted id is dropped.
    for (const auto& spec : tarnwell::kParamSpecs)
    {
        // Kept when there is no matching child, no value property, or a value that is not finite.
        float value = spec.defaultValue;

        for (const auto& child : params)
        {
            if (child.hasType ("PARAM") && child.getProperty ("id").toString() == spec.id)
            {
                if (child.hasProperty ("value"))
                {
                    const auto v = (float) (double) child.getProperty ("value");

                    if (std::isfinite (v))
                        value = v;
                }

                // The first child with the id decides, even if its value was unusable; later
                // duplicates are ignored.
                break;
            }
        }

        switch (spec.kind)
        {
            case tarnwell::ParamKind::Bool:
                paramTable.insert (spec.id, toml::Value::makeBoolean (value > 0.5f));
                break;
            // The lower bound is 0 and not spec.minimum, as in readToml. With a maximum of 3, a
            // value of 2.5 becomes 3 and so does 7.
            case tarnwell::ParamKind::Choice:
                // Halves round away from zero.
                paramTable.insert (spec.id, toml::Value::makeInteger (
                    (std::int64_t) juce::jlimit (0.0f, spec.maximum, std::round (value))));
                break;
            case tarnwell::ParamKind::Float:
                paramTable.insert (spec.id, toml::decimalFromFloat (juce::jlimit (spec.minimum, spec.maximum, value)));
                break;
        }
    }

    table.insert ("params", toml::Value::makeTable (std::move (paramTable)));

    for (auto [key, slot] : { std::pair ("slotA", &sound.slotA), std::pair ("slotB", &sound.slotB) })
    {
        // No table is written for an empty slot; on reading, the absent key leaves the slot empty.
        if (slot->status == SlotRef::Empty)
            continue;

        toml::Table slotTable;
        // The key itself tells the kind of IR, so exactly one of the two is written, as
        // SlotRef::readToml demands. Status and name are not stored: the reader sets Ready and
        // leaves a user slot's name to applyIrNames.
        slotTable.insert (slot->bundled ? "bundled" : "user", stringValue (slot->id));
        // A trim that is not finite counts as 1, the whole tail.
        const float trim = std::isfinite (slot->trim) ? juce::jlimit (0.0f, 1.0f, slot->trim) : 1.0f;
        slotTable.insert ("trim", toml::decimalFromFloat (trim));

        if (includePaths && ! slot->bundled && slot->path.isNotEmpty())
            slotTable.insert ("path", stringValue (slot->path));

        table.insert (key, toml::Value::makeTable (std::move (slotTable)));
    }

    return table;
}

bool Sound::readToml (toml::TableReader& parent, std::string_view key, bool optional,
                      DocumentReadContext& context, Sound& sound)
{
    const auto* value = parent.lookup (key, optional);

    if (value == nullptr)
        return false;

    if (! value->isTable())
    {
        reportWrongType (parent, key, *value);
        return false;
    }

    // The context's diagnostics pointer is dereferenced here, so the caller must have set it.
    toml::TableReader reader (value->asTable(), *context.diagnostics, parent.pathOf (key));

    bool ampOn = false, fxOn = false, twoIrs = false, headTrim = true;
    std::int64_t inputSource = 0;
    reader.getBool ("ampOn", ampOn);
    reader.getBool ("fxOn", fxOn);
    reader.getBool ("twoIRs", twoIrs);
    reader.getBool ("headTrim", headTrim);
    reader.getInteger ("inputSource", inputSource, 0, 2);

    juce::ValueTree params ("PARAMS");
    params.setProperty ("ampOn", ampOn, nullptr);
    // writeToml stores neither version number, so the rebuilt tree is given fixed ones.
    params.setProperty ("stateVersion", 1, nullptr);
    params.setProperty ("powerAmpVersion", 2, nullptr);
    params.setProperty ("headTrim", headTrim, nullptr);
    params.setProperty ("inputSource", (int) inputSource, nullptr);
    params.setProperty ("twoIRs", twoIrs, nullptr);
    params.setProperty ("fxOn", fxOn, nullptr);

    for (int m = 0; m < 6; ++m)
    {
        double decay = kDecayDefaults[m];
        reader.getDecimal (kDecayKeys[m], decay, 0.25, 10.0);
        // Goes through float so that the property holds the value at float precision: 0.8 is kept
        // as about 0.8000000119.
        params.setProperty (kDecayKeys[m], (double) (float) decay, nullptr);
    }

    // Without a usable params table the tree gets no PARAM children, but the flags, decays and
    // slots are still read.
    if (const auto* paramsValue = reader.lookup ("params"))
    {
        if (! paramsValue->isTable())
        {
            reportWrongType (reader, "params", *paramsValue);
        }
        else
        {
            toml::TableReader paramReader (paramsValue->asTable(), *context.diagnostics, reader.pathOf ("params"));

            for (const auto& spec : tarnwell::kParamSpecs)
            {
                float v = spec.defaultValue;

                if (spec.kind == tarnwell::ParamKind::Choice)
                {
                    auto i = (std::int64_t) spec.defaultValue;
                    paramReader.getInteger (spec.id, i, 0, (std::int64_t) spec.maximum);
                    v = (float) i;
                }
                else if (spec.kind == tarnwell::ParamKind::Bool)
                {
                    bool b = spec.defaultValue > 0.5f;
                    paramReader.getBool (spec.id, b);
                    v = b ? 1.0f : 0.0f;
                }
                else
                {
                    double d = spec.defaultValue;
                    paramReader.getDecimal (spec.id, d, (double) spec.minimum, (double) spec.maximum);
                    v = (float) d;
                }

                juce::ValueTree child ("PARAM");
                child.setProperty ("id", spec.id, nullptr);
                child.setProperty ("value", v, nullptr);
                params.appendChild (child, nullptr);
            }

            paramReader.finish();
        }
    }

    // SlotRef::readToml leaves the slot untouched when its key is absent or refused, so without
    // this reset an earlier IR would stay in the sound.
    sound.slotA = {};
    SlotRef::readToml (reader, "slotA", context, sound.slotA);
    sound.slotB = {};
    SlotRef::readToml (reader, "slotB", context, sound.slotB);

    sound.params = params;
    reader.finish();
    // True even if single fields were refused; those problems show only in the diagnostics.
    return true;
}

void SlotRef::readToml (toml::TableReader& parent, std::string_view key, DocumentReadContext& context, SlotRef& slot)
{
    const auto* value = parent.lookup (key, true);

    if (value == nullptr)
        return;

    if (! value->isTable())
    {
        reportWrongType (parent, key, *value);
        return;
    }

    toml::TableReader reader (value->asTable(), *context.diagnostics, parent.pathOf (key));
    std::string bundled, user, path;
    double trim = 1.0;
    // Both keys are looked up as optional because either may be absent; the checks below demand
    // exactly one of them.
    const bool hasBundled = reader.getString ("bundled", bundled, true);
    const bool hasUser = reader.getString ("user", user, true);
    reader.getDecimal ("trim", trim, 0.0, 1.0);

    if (context.full)
        reader.getString ("path", path, true);

    if (hasBundled && hasUser)
    {
        reader.refuse ("user", 2);
    }
    else if (! hasBundled && ! hasUser)
    {
        reader.refuse ("bundled", 3);
    }
    else if (hasUser)
    {
        const auto id = fromUtf8 (user);

        // The IR tables are read after the sounds, so this relies on ids gathered before the read
        // started. An unknown id leaves the slot as it was.
        if (context.knownIrIds.count (id) == 0)
        {
            reader.refuse ("user", 4);
        }
        else
        {
            // The name stays empty until applyIrNames fills it from the matching IR entry. The
            // path is empty unless the document is read in the full form.
            slot = SlotRef { Ready, false, id, {}, fromUtf8 (path), (float) trim };
            // StateDocument::readToml refuses an IR entry whose id was not recorded here.
            context.referencedIrIds.insert (id);
        }
    }
    else
    {
        const auto id = fromUtf8 (bundled);
        // A factory IR has no separate display name, so its id serves as both.
        slot = SlotRef { Ready, true, id, id, {}, (float) trim };
    }

    reader.finish();
}
