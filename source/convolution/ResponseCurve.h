#pragma once

#include "convolution/SlotSettings.h"

#include <cstddef>
#include <optional>
#include <vector>

/** Settings of computeIrResponse. */
struct ResponseSpec
{
    double minHz = 20.0;          ///< lowest analysis frequency
    double maxHz = 20000.0;       ///< highest, limited to half the sample rate
    int numPoints = 256;          ///< output points, at least 2
    double bandsPerOctave = 12.0; ///< smoothing band: 1/bandsPerOctave octave (invalid: 12, above 96: 96, below 1: one octave)
    size_t minFftSize = 8192;     ///< smallest transform size
    bool normalise = false;       ///< shift the curve so that its maximum is 0 dB
};

/** The mono impulse response that one slot puts out: the channels averaged, run through
    the slot's high-pass and low-pass filters as set, then scaled by gain (negated when the
    slot's polarity is inverted). Empty when there is no sample. */
std::vector<float> renderIrForDisplay (const std::vector<std::vector<float>>& channels,
                                       const SlotSettings& settings, float gain, double sampleRate);

/** Smoothed magnitude response of an impulse response in dB at spec.numPoints log-spaced
    frequencies from spec.minHz to min(spec.maxHz, sampleRate / 2). Bands without finite
    power read -200 dB. Empty for unusable input (fewer than 8 samples, an invalid rate or
    frequency range). */
std::vector<double> computeIrResponse (const float* ir, size_t length, double sampleRate, ResponseSpec spec);

/** How slot II's IR lines up with slot I's: cross-correlates their mono averages around
    their onsets within +-5 ms. Returns true when slot II's IR is inverted against slot I's,
    false when it is in phase, and nothing when the two are too short, too far apart or not
    clearly correlated (|r| below 0.35). */
std::optional<bool> measurePolarityInversion (const std::vector<std::vector<float>>& slotA,
                                              const std::vector<std::vector<float>>& slotB,
                                              double sampleRate);
