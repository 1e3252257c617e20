#pragma once

#include "state/Sound.h"

#include <juce_core/juce_core.h>

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace toml { class TableReader; struct Diagnostic; }

/** The session part of a full state document. */
struct Session
{
    int active = 0;                                 ///< active compare register, 0..3 (A..D)
    std::array<std::optional<Sound>, 4> registers;  ///< stored registers A, B, C, D
    std::optional<double> tempo;                    ///< the standalone application's own tempo, BPM
    juce::String baseline;                          ///< fingerprint the editor compares against
    bool factory = false;                           ///< the current preset is a factory preset
    juce::StringArray recent;                       ///< recent user IR paths, newest first
};

/** One embedded user IR. */
struct IrPoolEntry
{
    juce::String id;        ///< user IR id
    juce::String file;      ///< file name; the display name of every user slot naming the id
    juce::MemoryBlock wav;  ///< complete WAV file, may be empty
};

/** Why a document was not loaded. */
struct LoadError
{
    juce::String error;   ///< reader error or schema issue name
    juce::String path;    ///< key path of a schema issue, empty for a reader error
    int line = 0;
    int column = 0;
    int detail = 0;       ///< refusal number for a Refused issue, else 0
};

/** What one read of a document gathers and needs; lives for that read only. */
struct DocumentReadContext
{
    bool full = false;                               ///< read in the full (state) form
    std::set<juce::String> knownIrIds;               ///< ids of every "ir" table, gathered before the read
    std::set<juce::String> referencedIrIds;          ///< ids named by user slots, filled while reading
    std::map<juce::String, juce::String> irFileNames;///< id -> "file" of each accepted IR entry
    std::vector<toml::Diagnostic>* diagnostics = nullptr;   ///< the list every reader of the read appends to
};

/** User IR id to the IR's WAV bytes. */
using IrPool = std::map<juce::String, juce::MemoryBlock>;

/** The saved state or a preset: the records of the one text format. */
struct StateDocument
{
    using ReadContext = DocumentReadContext;

    juce::String name;
    juce::String created;
    juce::String modified;
    juce::String appVersion;
    Sound sound;
    std::vector<IrPoolEntry> irs;
    std::optional<Session> session;   ///< present in the full form only

    /** Adds the embedded IR entry that one slot needs (user IRs only, once per id). */
    static void attachIr (StateDocument& document, const SlotRef& slot, const IrPool& pool);

    /** The UTF-8 TOML text, or an empty text when it would break a writer limit. */
    static std::string writeToml (const StateDocument& document, bool withSession);

    /** Reads a parsed root table into document; problems go to the reader's diagnostics. */
    static void readToml (ReadContext& context, toml::TableReader& root, StateDocument& document);

    static constexpr int kMaxIrBytes = 4194304;
    static constexpr int kMaxStringBytes = 5665993;
    static constexpr int kMaxFullBytes = 57718746;
    static constexpr int kMaxPresetBytes = 12382610;
};

/** The registers to restore into the compare history. */
struct WorkspaceSnapshot
{
    Sound live;
    int active = 0;
    std::array<std::optional<Sound>, 4> registers;
};

/** The "Workspace" tree of a snapshot (as a loaded document gives it). */
juce::ValueTree makeWorkspaceTree (const WorkspaceSnapshot& snapshot);

/** Sets the display name of each user slot of a sound from the IR entries that were read. */
void applyIrNames (const DocumentReadContext& context, Sound& sound);
