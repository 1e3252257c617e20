#pragma once

#include "dsp/Simd.h"
#include "dsp/SvfStage.h"

#include <vector>

/** Settings of the chorus, all in the units named. */
struct ChorusParams
{
    float depthMs = 1.5f;   ///< modulation depth, 0..10 ms
    float mix = 0.5f;       ///< wet level added to the dry signal, 0..1
    float rateHz = 0.7f;    ///< LFO rate, 0.05..10 Hz
    float toneHz = 200.0f;  ///< high-pass cutoff of the wet path, 100..1000 Hz
    float delayMs = 8.0f;   ///< centre delay, 5..25 ms
};

/** Stereo chorus: one modulated delay line per channel (sine and cosine of one LFO), a
    high-pass in the wet path and a wet level added to the untouched dry signal.

    prepare on the message thread with the audio stopped; setParameters, process and reset on
    the audio thread (reset also from prepare and release). process allocates nothing.
*/
class Chorus
{
public:
    /** What the chorus adds to the processor's tail, in seconds. */
    static constexpr float tailSeconds = 0.07101265f;

    /** Rates outside 8 kHz..768 kHz or a block size <= 0 leave the chorus unprepared (a no-op). Allocates. */
    void prepare (double sampleRate, int maxBlock, int numChannels);

    /** Non-finite fields are ignored; the others are clamped to their ranges. */
    void setParameters (const ChorusParams& p) noexcept;

    /** A clean start with the current settings: cleared lines and filters, smoothers at their targets. */
    void reset() noexcept;

    /** In place; numChannels at most the prepared channel count. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    /** The vector width of the passes; every width gives the same bits. */
    void setSimdLevel (SimdLevel level) noexcept { simd = level; }

    bool isIdle() const noexcept { return idle; }
    bool isPrepared() const noexcept { return prepared; }
    int getRingLength() const noexcept { return (int) line[0].size(); }
    float getMixTarget() const noexcept { return (float) mixTarget; }

private:
    struct Smoother2
    {
        double output = 0.0, first = 0.0, target = 0.0, coef = 0.0, snap = 0.0;
    };
    struct Smoother1
    {
        double current = 0.0, target = 0.0, coef = 0.0, snap = 0.0;
    };

    static double onePoleStep (double s, double v, double c, double snap) noexcept;
    static bool isResting (const Smoother2& sm) noexcept;
    static void stepTwoStage (Smoother2& sm) noexcept;
    static bool stepOneStage (Smoother1& sm) noexcept;
    bool stepMixRamp() noexcept;
    void applySettings() noexcept;
    void designTone() noexcept;
    void clearNonFiniteStates() noexcept;

    /** Per-sample values of one piece (at most 64 samples) between its passes. */
    struct Piece
    {
        double angle[64], depth[64], centre[64], lfo[2][64];
        double readDelay[64][2];
        float mix[64];
        float wet[64][2]; ///< the filter's input, then its output, the channels side by side
    };
    /** Steps the controls and fills the read delays; returns how many samples run before the
        wet path ramps out (then rampedOut is set).
    */
    int runControls (Piece& b, int numChannels, int piece, bool& rampedOut) noexcept;
    void filterPiece (Piece& b, float* const* io, int position, int numChannels, int count, bool toneMoving) noexcept;
    void runLines (Piece& b, float* const* io, int position, int numChannels, int count) noexcept;
    /** filterPiece's sections for two channels, one in each vector lane. */
    static void filterStereo (SvfStage& f, float (*xy)[2], int count) noexcept;
    /** runLines for two channels, one in each vector lane. */
    static void readLinesStereo (float* line0, float* line1, int mask, int writeIndex, const Piece& b, float* out0,
                                 float* out1, int count) noexcept;

    double sampleRate = 48000.0;
    int maxBlock = 0;
    int channels = 0;
    bool prepared = false;

    float depthMs = 1.5f, mix = 0.5f, rateHz = 0.7f, toneHz = 200.0f, delayMs = 8.0f;

    double mixCurrent = 0.0, mixTarget = 0.0, mixStep = 0.0;
    int mixRemaining = 0, mixRampLength = 1;

    Smoother2 depth, centre;
    Smoother1 rate, tone;

    double depthMargin = 48.0;
    double softWidth = 48.0;
    double maxReadDelay = 0.0;

    std::vector<float> line[2];
    int mask = 0;
    int writeIndex = 0;
    double phase = 0.0;

    /** The wet path's high-pass: two sections a channel, channel c's at states c and c + channels. */
    SvfStage toneFilter { 48000.0, 2 };

    int housekeepingPhase = 0;
    int fadeLength = 1;
    float fadeStep = 1.0f;
    int fadeCounter[2] {};
    bool channelActive[2] {};
    bool idle = true;
    bool linesDirty = false;
    SimdLevel simd = widestSimdLevel();
};

/** The LFO's sine and cosine (fastSin and fastCos) of count angles, at the given vector width;
    every width gives the same bits.
*/
void chorusLfo (const double* angles, double* sines, double* cosines, int count, SimdLevel level) noexcept;
