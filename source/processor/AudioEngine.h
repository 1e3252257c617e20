#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "convolution/IrSlot.h"
#include "poweramp/PowerAmp.h"
#include "processor/Chorus.h"
#include "processor/Delay.h"
#include "processor/DspSettings.h"
#include "dsp/LinearRamp.h"
#include "reverb/ReverbBank.h"

#include <atomic>
#include <cstdint>

// The processor's signal chain. One chunk (never longer than the prepared block
// size) passes: input gain, the effects when placed "Pre", the power amp, the
// mono-to-stereo handling, IR slots I and II, the slot mix with polarity, mute
// and level, wet/dry against the uncabineted signal, the effects when placed
// "Post", the output gain, the level peaks and the two spectrum taps.
//
// Every member is public: the processor prepares them, the IR loading code
// hands IRs to the slots and the editor polls the peaks and spectrum frames.
class AudioEngine
{
public:
    // The chain works on at most this many channels, so that its channel tables
    // always fit the framework's preallocated space and nothing is allocated on
    // the audio thread. Further channels pass through untouched.
    static constexpr int kMaxChannels = 31;

    // One analysis tap: a ring that collects samples and a frame that is
    // published when the ring is full and the editor has taken the last one.
    struct SpectrumTap
    {
        static constexpr int kSize = 2048;

        float ring[kSize] {};
        int32_t writeIndex = 0;          // 0..kSize
        std::atomic<bool> ready { false }; // set (release) by the audio thread, cleared by the editor
        float frame[kSize] {};
    };

    AudioEngine();
    ~AudioEngine();

    AudioEngine (const AudioEngine&) = delete;
    AudioEngine& operator= (const AudioEngine&) = delete;

    //==========================================================================
    // Message thread, audio stopped: sizes and primes every member for a rate,
    // block size and channel count (the output channel count of the processor),
    // starting every ramp and crossfade at the state the settings ask for.
    void prepare (double rate, int blockSize, int numChannels, const DspSettings& s);

    // Message thread, audio stopped: resets the power amp, the chorus, the delay
    // and both slots; the other ramps keep their state until the next prepare.
    void release();

    // The host's reset, under the processor's callback lock: clears every audio
    // state (amp, both slots, effect tails) but keeps the ramps, the crossfades
    // and a running IR switch.
    void clearAudioState();

    // Channel count and block size the work buffers were prepared for (0 before).
    int preparedChannels() const noexcept;
    int preparedBlockSize() const noexcept;

    //==========================================================================
    // Audio thread: one chunk in place. nonRealtime suppresses the spectrum taps.
    void process (float* const* channels, int numChannels, int numSamples, const DspSettings& s, bool nonRealtime);

    // The power amp with its on/off crossfade.
    void processPowerAmp (juce::AudioBuffer<float>& buffer, int numChannels, const DspSettings::Amp& amp, bool enabled);

    // The effects section. engaged: the effects are on, not bypassed and at the
    // latched position; false lets them ring out.
    void processEffects (juce::AudioBuffer<float>& buffer, int numChannels, const DspSettings::Fx& fx, bool engaged);

    // The delay step of the effects section (at most two channels).
    void processDelay (float* const* channels, int numChannels, int numSamples, const DspSettings::Fx& fx);

    // Clears the effect tails. keepEngaged leaves the effects' input ramps open.
    void reset (bool keepEngaged);

    // A host transport start: the effects fade to dry, their tails are cleared
    // and they fade back in.
    void noteTransportStart();

    // Message thread: cuts, fades and hands over slot (0 = I, 1 = II)'s source
    // IR. Defined with the IR preparation code.
    void applySlotIR (int slot, bool tailTrimOn, bool headTrimOn, float fraction);

    //==========================================================================
    quillstrand::poweramp::PowerAmp powerAmp;
    int32_t ampFadeLength = 1;       // samples of the amp's on/off crossfade
    int32_t ampFadePosition = 0;     // 0 = amp out, ampFadeLength = fully in
    bool ampEngaged = false;         // the amp has been reset and runs (or fades)
    bool slotARunning = false;       // slot I ran in the previous chunk
    bool slotBRunning = false;       // slot II ran in the previous chunk
    bool slotANeedsClear = false;    // set by the fully bypassed path
    Chorus chorus;
    Delay delay;
    ReverbBank reverb;               // the six reverb modes

    float lastChorusAmount = -1.0f;  // -1 forces the next setParameters
    int32_t fxRampLength = 1;        // effects master crossfade and delay/reverb output ramps
    int32_t fxRampPosition = 0;      // 0 = effects out, fxRampLength = fully in
    bool fxPostLatched = true;       // effects position in use (true = "Post")
    int32_t delayOutRamp = 0;
    int32_t reverbOutRamp = 0;
    int32_t effectRampLength = 1;    // raised-cosine input ramps
    int32_t chorusInRamp = 0;
    int32_t delayInRamp = 0;
    int32_t reverbInRamp = 0;
    bool reverbDraining = false;     // a switched-off reverb still rings out
    int32_t drainSilentSamples = 0;
    int32_t drainSilenceNeeded = 1;
    float drainThreshold = 0.0f;
    int32_t restartFadeLength = 1;   // each half of the transport-restart fade
    int32_t restartFadeOut = 0;      // countdown of the fade-out (0 = none)
    int32_t restartFadeIn = 1;       // restartFadeLength = done
    bool restartResetPending = false;
    LinearRamp delayMixRamp { 0.15f };
    LinearRamp reverbMixRamp { 0.2f };
    juce::AudioBuffer<float> fxDryBuffer;     // the effects section's input
    juce::AudioBuffer<float> effectDryBuffer; // one effect's input
    juce::AudioBuffer<float> drainBuffer;     // two channels of silence for draining
    int32_t widthLength = 1;         // samples of the mono-to-stereo crossfade
    int32_t widthPosition = 0;       // 0 = mono on all channels, widthLength = stereo
    IrSlot slotA;                    // IR slot I
    IrSlot slotB;                    // IR slot II

    juce::AudioBuffer<float> cabBufferA;
    juce::AudioBuffer<float> cabBufferB;
    juce::AudioBuffer<float> dryBuffer; // after the amp, before the slots
    LinearRamp levelRampA { 1.0f };
    LinearRamp levelRampB { 1.0f };
    LinearRamp polarityRampA { 1.0f };
    LinearRamp polarityRampB { 1.0f };
    LinearRamp slotMixRamp { 0.0f };    // slot I (0) to slot II (1)
    // Each slot between empty (0: the dry signal at its share) and its cabinet (1), over
    // the length of an IR switch's crossfade, so that loading or clearing a slot never clicks.
    LinearRamp slotFadeRampA { 0.0f };
    LinearRamp slotFadeRampB { 0.0f };
    LinearRamp outputGainRamp { 1.0f }; // linear gain
    LinearRamp wetRamp { 1.0f };        // dry (0) to cabinets (1)
    double sampleRate = 44100.0;
    float currentInputGain = 1.0f;      // linear gain reached at the end of the last chunk
    std::atomic<float> peakIn { 0.0f }; // after the input gain
    std::atomic<float> peakOut { 0.0f };
    SpectrumTap spectrumTaps[2];        // 0: before the cabinets, 1: the output
    std::atomic<bool> spectrumOn { false }; // the editor wants frames

    // Seconds spent per stage in the current block (the block path zeroes them).
    double ampSeconds = 0.0;
    double cabASeconds = 0.0;
    double cabBSeconds = 0.0;
    double chorusSeconds = 0.0;
    double delaySeconds = 0.0;
    double reverbSeconds = 0.0;

    // Length of the next chunk of a block: at most the prepared block size, and
    // never past the end of a running transport fade-out (countdown > 0), so that
    // the effect tails are cleared exactly at a chunk boundary.
    static int nextChunkLength (int remaining, int blockSize, int fadeOutCountdown) noexcept
    {
        int length = remaining < blockSize ? remaining : blockSize;
        if (fadeOutCountdown > 0 && fadeOutCountdown < length)
            length = fadeOutCountdown;
        return length;
    }

    // Targets of the slot mix and the wet/dry balance; mute and polarity act as
    // two-IR controls.
    static float slotMixTarget (const DspSettings& s) noexcept;
    static float wetTarget (const DspSettings& s) noexcept;

private:
    void processChunk (float* const* channels, int numChannels, int numSamples, const DspSettings& s, bool nonRealtime);
    void applyWidth (float* const* channels, int numChannels, int numSamples, bool widen) noexcept;
    void mixSlots (float* const* channels, int numChannels, int numSamples, bool runA, bool runB) noexcept;
    void processReverb (float* const* channels, int nc, int k2, int numSamples, const DspSettings::Fx& fx, bool engaged);
    void drainReverb (int numSamples, const DspSettings::Fx& fx);
    void feedSpectrumTaps (float* const* channels, int numChannels, int numSamples);
};
