// The processor's side of the state document: building it from the live state, the sound
// fingerprint, and loading a document all or nothing.

#include "processor/TarnwellAudioProcessor.h"
#include "state/Utf8Text.h"
#include "state/toml/TableReader.h"
#include "state/toml/TomlReader.h"
#include "state/toml/TomlWriter.h"

#include <cmath>

namespace
{
    constexpr const char* kAppVersion = "1.0.2";
    // Limits handed to toml::writeDocument by currentSoundText: 1 MiB and 64 KiB. The text they
    // bound is only hashed, not stored.
    constexpr std::uint64_t kFingerprintOutputBytes = 1048576;
    constexpr std::uint64_t kFingerprintStringBytes = 65536;
}

// copyState returns a deep copy of the parameter tree, so later parameter edits do not reach a
// Sound taken here.
Sound Sound::fromProcessor (TarnwellAudioProcessor& processor)
{
    Sound sound;
    sound.params = processor.parameters.copyState();
    sound.slotA = processor.slotRefs[0];
    sound.slotB = processor.slotRefs[1];
    return sound;
}

// A preset takes its sound straight from the processor and carries no session. A session document
// takes the live sound and the registers from one history tree, and adds the baseline, the factory
// flag and the recent list. If that tree is invalid, the sound and registers keep their defaults.
StateDocument TarnwellAudioProcessor::buildStateDocument (bool forPreset)
{
    StateDocument document;
    document.name = presetMeta.name;
    document.created = presetMeta.createdAt;
    document.modified = presetMeta.modifiedAt;
    document.appVersion = kAppVersion;

    if (forPreset)
    {
        document.sound = Sound::fromProcessor (*this);
    }
    else
    {
        Session session;
        const auto workspace = history.toValueTree();

        if (workspace.isValid())
        {
            // Clamped to the four registers: a stored 7 becomes 3, a missing value 0.
            session.active = juce::jlimit (0, 3, (int) workspace.getProperty ("active", 0));
            const auto live = workspace.getChildWithName ("Live");

            if (live.getNumChildren() > 0)
                document.sound = Sound::fromValueTree (live.getChild (0));

            for (const auto& snap : workspace.getChildWithName ("Snaps"))
            {
                // The clamp keeps the array index in bounds. If two snaps end up with the same
                // index, the later one wins.
                const int i = juce::jlimit (0, 3, (int) snap.getProperty ("i", 0));

                if (snap.getNumChildren() > 0)
                    session.registers[(size_t) i] = Sound::fromValueTree (snap.getChild (0));
            }
        }

        session.baseline = baselineText;
        session.factory = presetIsFactory;
        session.recent = recentUserIrs;

        // Tempo is written only when standalone, matching loadStateDocument, which ignores a
        // stored tempo otherwise.
        if (isStandalone)
            session.tempo = tempo.load();

        document.session = std::move (session);
    }

    // This has to follow the filling of the sounds, because it works from their slot references.
    // The registers are visited too: loading replaces the whole pool with the document's IRs, so
    // one used only by a register must be considered as well.
    StateDocument::attachIr (document, document.sound.slotA, irPool);
    StateDocument::attachIr (document, document.sound.slotB, irPool);

    if (document.session.has_value())
    {
        for (const auto& reg : document.session->registers)
        {
            if (reg.has_value())
            {
                StateDocument::attachIr (document, reg->slotA, irPool);
                StateDocument::attachIr (document, reg->slotB, irPool);
            }
        }
    }

    return document;
}

// Returns a 64-bit hash in decimal, not the sound's text. It is kept as baselineText, so anything
// that alters the text written here also alters what older baselines compare against.
juce::String TarnwellAudioProcessor::currentSoundText()
{
    const auto sound = Sound::fromProcessor (*this);

    toml::Table root;
    root.insert ("sound", toml::Value::makeTable (Sound::writeToml (sound, false)));

    std::string written;
    toml::writeDocument (root, kFingerprintOutputBytes, kFingerprintStringBytes, written);

    auto text = juce::String::fromUTF8 (written.data(), (int) written.size());

    // User IR names join the hashed text, so two sounds that differ only in such a name still give
    // different text.
    for (const auto* slot : { &sound.slotA, &sound.slotB })
        if (slot->isUserIr())
            text << "|" << slot->name;

    return juce::String (text.hashCode64());
}

// Parses, reads and checks into local objects first; members are written only after the last
// possible refusal, so an error return leaves the live state as it was. Keep any new check above
// that point. Success returns nullopt.
std::optional<LoadError> TarnwellAudioProcessor::loadStateDocument (const void* data, size_t size, bool full)
{
    const auto documentLimit = (std::uint64_t) (full ? StateDocument::kMaxFullBytes : StateDocument::kMaxPresetBytes);
    // Null data is parsed as zero bytes whatever size says.
    const auto parsed = toml::parse (static_cast<const char*> (data), data != nullptr ? size : 0,
                                     documentLimit, (std::uint64_t) StateDocument::kMaxStringBytes);

    if (! parsed)
    {
        LoadError error;
        error.error = toml::parseErrorName (parsed.error);
        error.line = parsed.line;
        error.column = parsed.column;
        return error;
    }

    std::vector<toml::Diagnostic> diagnostics;
    StateDocument::ReadContext context;
    context.full = full;
    context.diagnostics = &diagnostics;

    // Ids are collected from the parsed tables before readToml runs, so the context is complete
    // wherever the IR tables stand in the text. Entries without a text id are passed over.
    if (const auto* irs = parsed.root.find ("ir"); irs != nullptr && irs->isTableArray())
        for (const auto& table : irs->asTableArray())
            if (const auto* id = table.find ("id"); id != nullptr && id->isString())
                context.knownIrIds.insert (juce::String::fromUTF8 (id->asString().data(), (int) id->asString().size()));

    StateDocument document;
    toml::TableReader root (parsed.root, diagnostics, {});
    StateDocument::readToml (context, root, document);
    root.finish();

    // One diagnostic is enough to refuse the document, and the first is the one reported. The
    // check follows root.finish() so that anything reported there counts too.
    if (! diagnostics.empty())
    {
        const auto& first = diagnostics.front();
        LoadError error;
        error.error = toml::issueName (first.code);
        error.path = juce::String::fromUTF8 (first.path.data(), (int) first.path.size());
        error.line = (int) first.line;
        error.column = (int) first.column;
        error.detail = first.code == toml::Issue::Refused ? first.detail : 0;
        return error;
    }

    // The history ignores a restore while it is inside one of its own operations; replacing the
    // rest of the state then would leave a half-applied document, so nothing is applied.
    if (history.busy)
    {
        LoadError error;
        error.error = "Busy";
        return error;
    }

    // Done while the document is still local, so the snapshot built below copies sounds that have
    // already been through this step.
    applyIrNames (context, document.sound);

    if (document.session.has_value())
        for (auto& reg : document.session->registers)
            if (reg.has_value())
                applyIrNames (context, *reg);

    legacyFingerprint.clear();

    presetMeta = PresetMeta {};
    presetMeta.name = document.name;
    presetMeta.createdAt = document.created;
    presetMeta.modifiedAt = document.modified;
    presetMeta.appVersion = document.appVersion;

    // Without a session both values are reset; loadPresetData then sets the factory flag and
    // computes a new baseline itself.
    baselineText = document.session.has_value() ? document.session->baseline : juce::String();
    presetIsFactory = document.session.has_value() && document.session->factory;

    if (document.session.has_value())
    {
        if (isStandalone && document.session->tempo.has_value())
        {
            // A tempo of 300 becomes 240 and 10 becomes 40; NaN or infinity gives 120, since
            // clamping cannot repair NaN.
            const double t = std::isfinite (*document.session->tempo) ? juce::jlimit (40.0, 240.0, *document.session->tempo) : 120.0;
            tempo.store (t);
            tempoInUse.store (t);
        }

        mergeRecentUserIrs (document.session->recent);
    }

    // The pool must be swapped before history.restore, because loadSlotIr looks user IRs up here
    // by id when a sound is applied. Entries without WAV bytes are left out.
    irPool.clear();

    for (auto& entry : document.irs)
        if (entry.wav.getSize() > 0)
            irPool[entry.id] = std::move (entry.wav);

    WorkspaceSnapshot snapshot;
    snapshot.live = document.sound;

    if (document.session.has_value())
    {
        snapshot.active = document.session->active;
        snapshot.registers = document.session->registers;
    }

    history.restore (makeWorkspaceTree (snapshot));

    // applySoundTree sets this when a migration changes a sound, so it is cleared again in case
    // the restore set it.
    legacyFingerprint.clear();
    irListChangeCount.fetch_add (1);

    // Marks the loaded state as saved. It comes after the restore so that changes counted during
    // it are included.
    if (! history.busy)
        history.savedCount = history.changeCount;

    return std::nullopt;
}
