#pragma once

#include "dsp/Simd.h"

#include <atomic>
#include <vector>

namespace tarnwell
{
/** Delay note values in quarter-note beats, indexed by the "delayTime" choice:
    1/1, 1/2., 1/2, 1/2T, 1/4., 1/4, 1/4T, 1/8., 1/8, 1/8T, 1/16., 1/16, 1/16T.
*/
inline constexpr float kDelayNoteBeats[13] { 4.0f, 3.0f, 2.0f, 4.0f / 3.0f, 1.5f, 1.0f, 2.0f / 3.0f,
                                             0.75f, 0.5f, 1.0f / 3.0f, 0.375f, 0.25f, 1.0f / 6.0f };
} // namespace tarnwell

/** One tap read from the delay's loop. */
struct DelayTap
{
    float ratio = 1.0f;  ///< tap time as a fraction of the delay time, FLT_MIN..1
    float level = 0.0f;  ///< 0..1
    float pan = 0.0f;    ///< -1 (channel 0) .. 1 (channel 1)
};

/** Tempo-synced feedback delay: a damped, softly saturating loop per channel, up to four taps
    read from it, and a short per-channel offset line that spreads the echoes across the stereo
    image. Each output sample is the input plus output gain x echo.

    prepare on the message thread with the audio stopped; process and the setters on the audio
    thread. process allocates nothing.
*/
class Delay
{
public:
    Delay();

    /** Rates outside 1 kHz..768 kHz or a block size <= 0 leave the delay unprepared (a no-op). Allocates. */
    void prepare (double sampleRate, int maxBlock, int numChannels);

    void setTap (int index, const DelayTap& tap) noexcept;
    /** Delay time in ms, clamped 1..6100; non-finite values are ignored. */
    void setTime (float ms) noexcept;
    /** Feedback 0..1; non-finite values are ignored. */
    void setFeedback (float amount) noexcept;
    /** Damping corner of the loop in Hz, clamped 1..100000 (done in prepare). */
    void setDamping (float hz) noexcept;
    /** Offset in ms of one channel's echoes: positive delays channel 1, negative channel 0. */
    void setSpread (float ms) noexcept;
    /** Gain of the echoes in the output. */
    void setOutputGain (float gain) noexcept;

    /** The vector width of the loop's saturation; every width gives the same bits. */
    void setSimdLevel (SimdLevel level) noexcept { simd = level; }

    /** Clears the lines when anything was written since the last reset. */
    void reset() noexcept;

    /** In place; numChannels at most the prepared channel count. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    /** Length of the audible tail in seconds (1000000 s plus the spread with feedback 1). */
    float getTailSeconds() const noexcept { return tailSeconds.load (std::memory_order_relaxed); }
    float getTime() const noexcept { return timeMs; }
    float getFeedback() const noexcept { return feedback; }
    float getOutputGain() const noexcept { return outputGain; }
    bool isPrepared() const noexcept { return prepared; }
    int getMainLength() const noexcept { return mainLength; }
    int getSpreadLength() const noexcept { return spreadLength; }

private:
    void recomputeTail() noexcept;
    void recomputeCoefficients() noexcept;
    void retargetTapGains() noexcept;
    void startTapRamp (int tap, int channel, float value) noexcept;
    struct Coefficients
    {
        float feedback, damping, outputGain;
        double spread, maxSpread;
    };
    void render (float* const* io, int numChannels, int numSamples, const float (&spreadTarget)[2], float timeTarget,
                 bool settled, bool singleTap) noexcept;
    /** One sample of a channel's loop and spread line: F is the loop's read, E the taps' sum;
        the loop's saturation input goes to loopInput. Returns the output sample.
    */
    float channelStep (const Coefficients& k, float x, float F, float E, float& s, double& sp, float spreadTarget,
                       float* spreadC, int spreadIndex, float& loopInput) noexcept;
    void stepTaps() noexcept;
    /** The loop's saturation for the run of length samples from mainWrite on, then past it. */
    void writeRun (int numChannels, int length) noexcept;

    std::atomic<float> tailSeconds { 0.0f }; // written by the audio thread, read by the host from any thread
    float timeMs = 350.0f;
    float feedback = 0.35f;
    float dampingHz = 4000.0f;
    float spreadMs = 0.0f;
    float outputGain = 0.25f;

    double sampleRate = 48000.0;
    double timeCoef = 0.0;
    double spreadCoef = 0.0;
    float dampingCoef = 1.0f;

    std::vector<float> mainLine[2];
    std::vector<float> spreadLine[2];
    int mainLength = 0, spreadLength = 0;
    int mainWrite = 0, spreadWrite = 0;

    double smoothedTime = 0.0;
    double smoothedSpread[2] {};
    float loopState[2] {};
    bool channelActive[2] {};
    bool spreadPrimed[2] { true, true };
    bool primed = false;
    bool clean = true;
    bool prepared = false;

    int maxBlock = 0;
    int channels = 0;

    DelayTap taps[4];
    float gainTarget[4][2] {};
    double smoothedRatio[4] {};
    float tapGain[4][2] {};
    float rampStart[4][2] {};
    float rampTarget[4][2] {};
    int rampSteps[4][2] {};
    int gainRampLength = 1;
    double gainRampReciprocal = 1.0;
    double totalTapGain = 0.0;
    bool tapsLive = false;
    bool mono = false;

    // The loop's saturation runs over runs of samples at once: its inputs wait here until the
    // run ends, where a read would reach a sample of the run or the run is full.
    static constexpr int maxRun = 64;
    float runInput[2][maxRun] {};
    SimdLevel simd = widestSimdLevel();
};

/** What the loop writes back for inputs u: 0.8333333 tanh u, count of them, at the given vector
    width; every width gives the same bits.
*/
void delayLoopSaturate (const float* u, float* out, int count, SimdLevel level) noexcept;

/** log2 x in double: NaN for negative x, -inf for 0, +inf for +inf. */
double log2Double (double x) noexcept;
