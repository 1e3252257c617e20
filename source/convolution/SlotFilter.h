#pragma once

#include "dsp/SvfStage.h"

/** Topology-preserving one-pole section: coefficient G = g / (1 + g), one float state
    per channel (up to 16). */
struct OnePoleStage
{
    static constexpr int maxChannels = 16;

    double sampleRate = 44100.0;
    double coefficient = 0.0;  ///< G
    int numChannels = 2;       ///< channel states in use, 1 to 16
    float state[maxChannels] {};

    void clearStates() noexcept
    {
        for (auto& s : state)
            s = 0.0f;
    }
};

/** One high-pass or low-pass filter of an IR slot: Butterworth responses of 6, 12, 24 or
    48 dB per octave (slope index 0 to 3), built from a one-pole stage or one, two or four
    state-variable stages.

    The cutoff is designed again on every block; switching the filter on clears its state;
    a slope change while it runs is crossfaded between two instances over 20 ms.
*/
class SlotFilter
{
public:
    static constexpr int maxChannels = 16;
    static constexpr double defaultHighPassHz = 20.0;
    static constexpr double defaultLowPassHz = 20000.0;

    /** One complete filter: kind, slope and the stages that realise them. */
    struct Instance
    {
        bool isHighPass = true;
        int slope = 1;  ///< 0 to 3: 6, 12, 24, 48 dB/oct
        SvfStage stages[4];
        OnePoleStage onePole;
    };

    SlotFilter();

    /** Message thread, audio stopped: sets kind, rate and channel count (1 to 16) and clears. */
    void prepare (int numChannels, bool isHighPass, double sampleRate);

    /** Audio thread: filters the channels in place. cutoffHz is clamped to [1 Hz, 0.49 fs];
        a non-finite cutoff is taken as the default (20 Hz high-pass, 20 kHz low-pass). */
    void process (float* const* channels, int numChannels, int numSamples, bool enabled, int slope, float cutoffHz) noexcept;

    /** Ends a running slope crossfade at once (the new instance plays) and clears both
        instances' states; used when the slot is reset or cleared. */
    void reset() noexcept;

    /** Designs one instance's coefficients for its slope and kind at cutoffHz. */
    static void design (Instance& instance, double cutoffHz) noexcept;

    /** Runs one instance's stages over one channel in place, stage after stage. */
    static void runCascade (Instance& instance, int channel, float* samples, int numSamples) noexcept;

#if defined(__SSE2__)
    /** runCascade on channels 0 and 1 together, with the same results. */
    static void runCascadeStereo (Instance& instance, float* left, float* right, int numSamples) noexcept;
#endif

    /** Zeroes non-finite states and flushes magnitudes below 1e-15. */
    static void sanitiseState (Instance& instance) noexcept;

    /** Damping of each second-order stage per slope index (rows 1 to 3; row 0 is unused). */
    static constexpr double kDamping[4][4] = {
        { 0.0, 0.0, 0.0, 0.0 },
        { 1.4144271570014144, 0.0, 0.0, 0.0 },
        { 1.8477590650225735, 0.7653668647301796, 0.0, 0.0 },
        { 1.9615705608064609, 1.6629392246050905, 1.1111404660392046, 0.39018064403225666 },
    };
    static constexpr int kStageCount[4] = { 0, 1, 2, 4 };

    Instance instances[2];
    int activeInstance = 0;  ///< the instance whose output is heard
    int fadePosition = -1;   ///< samples of the running slope crossfade, -1 when none
    int fadeLength = 960;    ///< crossfade length, max(1, lround(0.02 fs))
    bool wasEnabled = false; ///< the filter ran in the previous block

private:
    void finishCrossfade() noexcept;
    static void clearInstance (Instance& instance) noexcept;
};
