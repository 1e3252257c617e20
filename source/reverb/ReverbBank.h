#pragma once

#include "reverb/Spring.h"
#include "reverb/Tank.h"

#include <vector>

/** The reverb section of the chain: six engines ("Plate", "Hall", "Ambience", "Room",
    "Modulated", "Spring" = modes 0..5), of which one is current.

    Turns a decay time in seconds into each engine's parameters, switches modes with a 20 ms
    crossfade (the old engine's output fades out while the new engine's input fades in),
    keeps non-finite samples out of the engines and the output, and applies a fixed output
    gain per mode. prepare runs on the message thread; everything else on the audio thread.
*/
class ReverbBank
{
public:
    static constexpr int numModes = 6;
    static constexpr int chunkSize = 256;

    /** Output gain per mode, linear. */
    static const float kModeGains[numModes];

    /** Prepares all six engines for the rate and selects mode (clamped 0..5) with decay in seconds. Allocates. */
    void prepare (double sampleRate, int mode, float decaySeconds);

    /** Applies a decay (seconds, clamped 0.25..10; non-finite: 2) to one mode's engine; does
        nothing when that mode already has this decay.
    */
    void setDecay (int mode, float seconds) noexcept;

    /** Renders n samples of reverb in place of left and into rightOut (may be null), reading
        rightIn. A mode change starts a crossfade unless one is running. Returns the output peak.
    */
    float process (float* left, float* rightOut, const float* rightIn, int n, int mode, float decaySeconds) noexcept;

    /** Selects a mode at once, without a crossfade, and resets its engine. */
    void restart (int mode, float decaySeconds) noexcept;

    /** Resets all six engines and ends any crossfade. */
    void reset() noexcept;

    int getCurrentMode() const noexcept { return current; }
    bool isCrossfading() const noexcept { return previous >= 0; }

    /** The tank configuration of modes 0..4. */
    static quillstrand::space::engines::TankConfig tankConfig (int mode) noexcept;

    /** The spring settings the bank always passes. */
    static quillstrand::space::engines::SpringConfig springConfig() noexcept;

    /** Loop gain of a tank mode (0..4) for a decay in seconds, from the calibrated decay tables. */
    static double tankLoopGain (int mode, float seconds) noexcept;

    quillstrand::space::engines::Engine& engine (int mode) noexcept;

    quillstrand::space::engines::Tank tanks[5];
    quillstrand::space::engines::Spring spring;
    float lastDecay[numModes] { -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f };
    float modeGain[numModes] {};
    std::vector<float> inputLeft, inputRight, currentLeft, currentRight, previousLeft, previousRight;
    double sampleRate = 48000.0;
    int current = 0;
    int previous = -1;
    int fadeLength = 1;
    int fadePosition = 0;
    int inputFadePosition = 1;

private:
    bool renderEngine (int mode, const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;
};
