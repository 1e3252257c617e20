#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "appkit/AppPreferences.h"
#include "appkit/LoadStats.h"
#include "appkit/ProductUpdateChecker.h"
#include "processor/AudioEngine.h"
#include "processor/DspSettings.h"
#include "processor/Parameters.h"
#include "state/CompareHistory.h"
#include "state/PresetMeta.h"
#include "state/SlotRef.h"
#include "state/StateDocument.h"
#include "state/XmlReader.h"

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tarnwell
{
/** State-property name of each reverb mode's remembered decay, in "revMode" order. */
inline constexpr const char* kDecayPropertyNames[6] = {
    "revDecayPlate", "revDecayHall", "revDecayAmbience", "revDecayRoom", "revDecayModulated", "revDecaySpring"
};

/** Default decay of each reverb mode in seconds, in "revMode" order. */
inline constexpr float kDecayDefaults[6] = { 2.0f, 3.5f, 0.8f, 1.3f, 3.0f, 2.6f };

/** Number of reverb modes. */
inline constexpr int kReverbModeCount = 6;

/** Latency in samples that the power amp adds while it is on (its dry path is delayed to match). */
inline constexpr int kPowerAmpLatency = 31;

/** The running version, as the release check and the state document see it. */
inline constexpr const char* kProductVersion = "1.0.2";
} // namespace tarnwell

/** The plug-in processor: owner of the parameters, the signal chain, the IR
    slots' bookkeeping, the compare history and everything else of the audio side.

    Threads: the constructor, destructor, state save/restore, the setters and the
    timer run on the message thread; processBlock on the audio thread;
    parameterChanged on whichever thread changed a parameter. Fields that one
    thread writes and another reads are atomics (relaxed unless a call site says
    otherwise).
*/
class alignas (64) TarnwellAudioProcessor : public juce::AudioProcessor,
                                            public juce::AudioProcessorValueTreeState::Listener,
                                            public juce::Timer
{
public:
    TarnwellAudioProcessor();
    ~TarnwellAudioProcessor() override;

    //==============================================================================
    // Host-facing operations.
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    void reset() override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Only raises flags (or, on the message thread, syncs the reverb decay memory). */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** 30 Hz, message thread: deferred decay sync, trim re-application, pending IR commits, response curve. */
    void timerCallback() override;

    //==============================================================================
    // State properties (message thread).
    bool isHeadTrimOn() const;
    bool isAmpOn() const;
    bool isTwoIrs() const;
    bool isFxOn() const;
    /** "inputSource": 0 stereo, 1 left feeds both, 2 right feeds both. */
    int getInputSource() const;

    /** Also marks both slots for IR re-application, even when the value stays. */
    void setHeadTrim (bool on);
    void setTwoIrs (bool on);
    /** Also reports the power amp's latency (31 samples on, 0 off). */
    void setAmpOn (bool on);
    void setFxOn (bool on);

    /** The remembered decay of a reverb mode 0..5 in seconds, bounded to 0.25..10. */
    float storedDecayForMode (int mode) const;

    /** Keeps "revDecay" and the per-mode decay memory in step: a mode change
        recalls the mode's decay into "revDecay", a decay change stores it. */
    void syncReverbDecayForMode();

    /** Selects compare register 0..3 unless it is active already or the history is busy. */
    void selectRegister (int index);

    //==============================================================================
    // Block path (audio thread).
    void captureDspSettings (DspSettings& out) const;
    void processAudio (juce::AudioBuffer<float>& buffer, bool forceBypass);

    /** Message thread: decodes a DI loop into memory and makes it the loaded loop. */
    void loadLoopFile (const juce::File& file);

    //==============================================================================
    // State document, presets and legacy import (message thread).
    StateDocument buildStateDocument (bool forPreset);
    /** Applies the document only when all of it is valid; otherwise returns why not. */
    std::optional<LoadError> loadStateDocument (const void* data, size_t size, bool full);
    juce::String currentSoundText();
    /** Imports a state or preset of an earlier release; whatever reads is applied. */
    void setLegacyState (const juce::XmlElement& xml);
    /** Imports a legacy preset in binary XML when it is one of this program's; otherwise
        changes nothing and returns why: "NotAPreset" for bytes that are no legacy state of
        ours, or the name of the refusal of text the XML parser must not see. */
    std::optional<LoadError> importLegacyPreset (const void* data, size_t size);
    /** A whole state read from a file the user chose, as setStateInformation takes it but
        all or nothing and saying why not: "NotAState" for bytes in the legacy binary form
        that are no state of ours, else the document's own error. */
    std::optional<LoadError> restoreState (const void* data, size_t size);
    /** Makes the default sound current, with the compare registers and undo history cleared. */
    void loadDefaultPreset();
    /** The sound built when the default preset is missing: every parameter at its default but
        slot I's high-pass on, the default factory IR in slot I, slot II empty. */
    Sound fallbackSound();
    /** Loads a preset held in memory: a preset document, or a legacy state in binary XML.
        A non-empty name replaces the preset's own. A preset that does not read changes
        nothing and returns why. */
    std::optional<LoadError> loadPresetData (const char* data, int size, const juce::String& name);
    /** Sets the preset's creation time when it has none, and its modification time, to now. */
    void stampPresetTimes();
    /** Replaces out's contents by the preset document of the live sound; empty when the
        writer refuses the document. */
    void writePresetData (juce::MemoryBlock& out);
    /** Commits the history (unless it is busy or a gesture is open) and makes the live
        sound the saved one, so the sound counts as unmodified from here. */
    void settleBaseline();

    //==============================================================================
    // IR loading (message thread).
    bool readIrIntoSlot (juce::AudioFormatReader* reader, int slot);
    void loadSlotIr (int slot, SlotRef& ref);
    /** Reads factory IR bytes into slot I or II; false (nothing changed) when they do not read. */
    bool loadSlotIrFromMemory (const void* data, size_t size, bool slotA, const juce::String& name);
    /** Reads a user IR file into a slot (0 or 1), keeps it in the IR pool and makes it the
        slot's reference; false, with the slot and the sound unchanged, when it does not read. */
    bool loadUserIrFile (int slot, const juce::File& file);
    /** Empties slot 0 or 1. */
    void clearSlot (int slot);
    void clearSlotB();
    void addRecentIr (const juce::String& path);
    /** The list as addRecentIr of each path in turn would leave it (the last one first),
        saved once and counted as one change: a folder of thousands of files is one write.
        Nothing happens when no path is given. */
    void addRecentIrs (const juce::StringArray& paths);
    void saveRecentUserIrs();
    void mergeRecentUserIrs (const juce::StringArray& paths);
    void autoAlignPolarityB();
    /** Sets irTailSeconds to the longer IR as applied (after trimming), at least 10 ms. */
    void updateIrTailSeconds();

    //==============================================================================
    // Data members, in construction order.
    juce::AudioProcessorValueTreeState parameters;
    AudioEngine engine;
    std::shared_ptr<tarnwell::AppPreferences> preferences;
    tarnwell::UpdateChecker updateChecker;
    double sampleRate = 44100.0;
    std::atomic<bool> nonRealtime { false };
    std::atomic<double> irTailSeconds { 1.0 };

    // Raw values read by name outside the per-block snapshot (null until the constructor looks them up).
    std::atomic<float>* chorusOnValue = nullptr;
    std::atomic<float>* delayOnValue = nullptr;
    std::atomic<float>* revOnValue = nullptr;
    std::atomic<float>* revDecayValue = nullptr;
    std::atomic<float>* delayTimeValue = nullptr;
    std::atomic<float>* revModeValue = nullptr;
    std::atomic<float>* phaseAValue = nullptr;
    std::array<std::atomic<float>*, 2> trimOnValues {};   // "trimOnA", "trimOnB"

    juce::RangedAudioParameter* bypassParameter = nullptr;
    std::atomic<int> reverbMode { 0 };          // the mode whose decay "revDecay" holds
    bool decaySyncSuppressed = false;           // true while a sound replaces the parameter state
    std::atomic<bool> decaySyncPending { false };
    std::array<std::atomic<float>, tarnwell::kReverbModeCount> modeDecays {}; // seconds
    int pendingReverbMode = -1;                 // audio thread: a mode change awaiting the sync
    float pendingReverbDecay = 2.0f;
    juce::AudioFormatManager formatManager;
    std::array<SlotRef, 2> slotRefs {};
    std::array<std::atomic<bool>, 2> slotReady {};
    std::vector<double> curvePoints;            // two-IR interaction curve in dB, empty = none
    std::atomic<int> curveChangeCount { 0 };
    std::atomic<bool> curveRequest { true };
    std::atomic<bool> editorPresent { false };
    int curveDebounce = 0;
    std::atomic<bool> trimDirtyA { false };
    std::atomic<bool> trimDirtyB { false };
    std::atomic<bool> prepared { false };
    juce::String legacyFingerprint;
    bool softStartArmed = true;
    float softStartGain = 1.0f;
    float softStartStep = 0.0f;
    std::array<std::atomic<float>*, tarnwell::kParamCount> rawParameterValues {};
    std::atomic<int> cachedInputSource { 0 };
    std::atomic<bool> cachedTwoIrs { false };
    std::atomic<bool> cachedAmpOn { false };
    std::atomic<bool> cachedFxOn { false };
    juce::Array<juce::File> guitarLoops;
    juce::Array<juce::File> bassLoops;
    juce::File loopFile;
    juce::AudioBuffer<float> loopBuffer;        // guarded by loopLock
    juce::SpinLock loopLock;
    double loopHostRate = 48000.0;              // guarded by loopLock
    double loopFileRate = 48000.0;              // guarded by loopLock
    double loopPosition = 0.0;                  // guarded by loopLock
    std::atomic<bool> loopPlaying { false };
    const bool isStandalone;
    std::atomic<double> tempo { 120.0 };        // the standalone application's own tempo, bpm
    std::atomic<double> tempoInUse { 120.0 };   // tempo of the last block, bpm
    int lastTransportState = -1;                // -1 none seen yet, 0 stopped, 1 playing
    quillstrand::appkit::LoadStats loadStats;
    juce::StringArray recentUserIrs;            // newest first, at most 50
    std::map<juce::String, juce::MemoryBlock> irPool;
    // Bits per sample of the file behind each pooled user IR, by pool id, for its facts
    // line: the pool keeps 32-bit copies. An IR read back from a saved state without its
    // file gets the depth its samples show (sampleGridBits).
    std::map<juce::String, int> irFileBitDepths;
    quillstrand::appkit::CompareHistory history;
    std::atomic<int> soundChangeCount { 0 };
    std::atomic<int> historyChangeCount { 0 };
    std::atomic<int> irListChangeCount { 0 };
    std::atomic<int> registerChangeCount { 0 };
    PresetMeta presetMeta;
    bool presetIsFactory = true;
    juce::String baselineText;

private:
    /** The delay's current tail in seconds (the tail report caps it at 30 s). */
    double delayTailSeconds() const;

    // Compare-history callbacks.
    juce::ValueTree captureSoundTree();
    void applySoundTree (const juce::ValueTree& tree);

    /** The state properties of a fresh processor: head trim on, everything else off or at its default. */
    static void writeDefaultStateProperties (juce::ValueTree& state);
    void reloadDecayMemory();
    void refreshCachedFlags();
    void updateLatencyFromAmp();
    juce::var stateProperty (const char* name, const juce::var& fallback) const;
    void setStateProperty (const char* name, const juce::var& value);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnwellAudioProcessor)
};

namespace tarnwell
{
/** DI-loop files ("*.wav;*.aif;*.aiff;*.flac") directly inside each existing folder,
    in natural path order per folder, folders in the given order. */
juce::Array<juce::File> findLoopFiles (const juce::File* folders, int count);

/** The XML of a state in the framework's binary XML form, or null when the bytes are not
    one. The text (its length field's bytes up to the first zero byte) is read by readXml
    with kLegacyStateXmlLimits, never by the framework's parser; a refusal other than
    malformed text (a document type or a limit) goes to refusal if given. */
std::unique_ptr<juce::XmlElement> readLegacyXml (const void* data, size_t size, XmlRefusal* refusal = nullptr);

/** The bytes start as the framework's binary XML does (its magic number), whatever follows. */
bool startsAsBinaryXml (const void* data, size_t size);
} // namespace tarnwell
