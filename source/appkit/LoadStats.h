#pragma once

#include <atomic>
#include <cstdint>

namespace quillstrand::appkit
{

// DSP-load statistics: how much of each block's real time the signal chain
// spends, per stage and in total, in percent of the block's duration.
//
// One writer (the audio thread, once per block) and lock-free readers on the
// message thread. Every field is a relaxed atomic so readers never tear a value;
// a reader may still see one block's update half applied, which the display
// tolerates.
struct LoadStats
{
    static constexpr int kMaxStages = 8;
    static constexpr int kHistoryLength = 120; // 0.1 s windows, 12 s in all

    // Stage order of the chain: "CAB I", "CAB II", "POWER AMP", "CHORUS",
    // "DELAY", "REVERB", "OTHER"; the entry after the last stage is the total.
    enum Stage : int32_t
    {
        cabI = 0,
        cabII,
        powerAmp,
        chorus,
        delay,
        reverb,
        other,
        numChainStages
    };

    static const char* stageName (int index) noexcept;

    std::atomic<int32_t> stageCount { numChainStages };
    std::atomic<float> mean[kMaxStages + 1] {};   // smoothed load in percent; [stageCount] = total
    std::atomic<float> worst[kMaxStages + 1] {};  // largest load since construction or the last reset
    std::atomic<int32_t> overruns { 0 };          // blocks whose total load exceeded 100 percent
    std::atomic<float> loadHistory[kHistoryLength] {}; // window peaks of the total load
    std::atomic<int32_t> historyIndex { 0 };      // index of the newest history entry
    std::atomic<double> sampleRate { 0.0 };       // rate of the last preparation, 0 when invalid
    std::atomic<int32_t> blockSize { 0 };         // block size of the last preparation
    std::atomic<float> windowPeak { 0.0f };       // largest total load in the current window
    std::atomic<int32_t> windowSamples { 0 };     // samples counted into the current window

    LoadStats() noexcept;

    // Message thread, at preparation: stores rate and block size and restarts
    // the history window. Means, worst values and the history carry over.
    void prepare (double newSampleRate, int newBlockSize) noexcept;

    // Audio thread, once per block: stageSeconds holds stageCount times in
    // seconds, elapsedSeconds the whole block's wall-clock time, numSamples
    // the block's length.
    void addBlock (const double* stageSeconds, double elapsedSeconds, int numSamples) noexcept;

    // Message thread (the load panel's reset): clears worst values, overruns
    // and the history; the means and the window carry over.
    void resetPeaks() noexcept;

    // Readers' conveniences.
    float meanLoad (int index) const noexcept;
    float worstLoad (int index) const noexcept;
    float totalMean() const noexcept { return meanLoad (stageCount.load (std::memory_order_relaxed)); }

    // History entry i counted from the oldest (0) to the newest (kHistoryLength - 1).
    float historyFromOldest (int i) const noexcept;
};

} // namespace quillstrand::appkit
