#pragma once

#include "convolution/PartitionedConvolver.h"
#include "convolution/SlotFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <vector>

/** An IR waiting to be handed to the audio thread. The channels stay after a successful
    commit (the response curve and the polarity alignment read them); only `ready` drops. */
struct PendingIr
{
    std::vector<std::vector<float>> channels;
    int numChannels = 0;
    int length = 0;  ///< samples per channel
    std::uint64_t number = 0;  ///< counts the IRs given to the slot since it was prepared
    bool ready = false;
};

/** One cabinet slot: high-pass and low-pass filters followed by a zero-latency convolution
    with the slot's impulse response.

    Threads: construction, prepare(), reset(), commitPendingIr() and setImpulseResponse()
    run on the message thread (prepare and reset only while audio is stopped); process()
    and restart() run on the audio thread; clearState() on the audio thread or under the
    callback lock.
    The message thread hands a new IR over only through convolver.switchState.
*/
class IrSlot
{
public:
    IrSlot();

    /** Builds the convolution layout and all buffers, prepares both filters and drops any
        pending IR. Channels must be 1 or 2 and the rate in (0, 3 MHz]; otherwise the slot
        stays unprepared and only its filters work. */
    void prepare (int maxBlockSize, int numChannels, double sampleRate);

    /** Partitions the pending IR into the inactive set and raises the switch, when the slot
        is prepared and no switch is running; otherwise the IR stays pending (the processor's
        timer calls this again). */
    void commitPendingIr();

    /** Copies source into work, filters work, then convolves it in place. The convolution is
        skipped (work keeps the filtered signal) when the slot is unprepared, numSamples <= 0
        or numChannels differs from the prepared count. Cutoffs in Hz, slopes 0..3. */
    void process (juce::AudioBuffer<float>& work, const juce::AudioBuffer<float>& source,
                  int numChannels, int numSamples,
                  bool hpfOn, float hpfFreq, int hpfSlope,
                  bool lpfOn, float lpfFreq, int lpfSlope) noexcept;

    /** Audio stopped: clears the history, completes a waiting or running switch at once
        and resets both filters. The pending IR stays. */
    void reset();

    /** Clears the convolution history (the IR and a running crossfade are kept). Callers
        also reset the filters (see resetFilters()). */
    void clearState() noexcept;

    /** Both filters take a pending slope change at once and clear their states. */
    void resetFilters() noexcept;

    /** The slot starts again from silence: the convolution history and both filters are
        cleared, and the newest IR given to the slot is heard alone. Whatever IR played before
        the silence is not heard again, also while the newest one still waits to be handed over. */
    void restart() noexcept;

    /** Resamples the IR to the slot's rate, normalises its loudness, stores it as the pending
        IR and tries to commit it. Message thread. */
    void setImpulseResponse (const float* const* channels, int numChannels, int length, double irRate);

    double sampleRate = 48000.0;
    int numChannels = 2;
    int maxBlockSize = 512;
    float loudnessGain = 1.0f;  ///< linear loudness correction of the IR now loaded
    float loudnessDb = 0.0f;    ///< the same in dB
    bool normalise = true;
    bool prepared = false;
    PartitionedConvolver convolver;
    PendingIr pendingIr;
    /** The number of the newest IR given to the slot, pending or handed over. Written by the
        message thread only. */
    std::atomic<std::uint64_t> newestIr { 0 };
    SlotFilter highPass, lowPass;
    juce::AudioBuffer<float> sourceIr;  ///< the IR as read, before cut, fade and resampling
    double sourceRate = 44100.0;
    int headTrimOffset = 0;     ///< samples of leading silence, measured when the IR was read
    int lastAppliedLength = -1; ///< the cut last handed over; -1 forces the next one
    int lastAppliedStart = -1;
};
