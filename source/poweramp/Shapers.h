#pragma once

#include <cstdint>

namespace quillstrand::poweramp
{

/** A static saturating curve, normalised so that its reference excursion is 1.
    Types: 0 and 7 tanh, 1 atan, 2 cubic soft clip, 3 biased tanh with its rest value removed,
    4 asymmetric rational bend of tanh, 5 m / (m^4 + 1)^(1/4), 6 tanh with unit slope at 0;
    any other type passes the signal through.
*/
struct Waveshaper
{
    std::int32_t type = 0;
    float drive = 1.0f;
    float bias = 0.0f;
    float offset = 0.0f; ///< derived: the curve's rest value for type 3
    float norm = 1.0f;   ///< derived: 1 / reference level

    void prepare() noexcept;
    float apply (float x) const noexcept;
};

/** Three-tanh push-pull shaper: a biased single-ended curve blended with a pair of mirrored
    push-pull halves around the operating offset. With rationalMode the stage runs its rational
    clipper instead and this record only answers the small-signal gain.
*/
struct PushPullShaper
{
    Waveshaper shaperA, shaperB, shaperC;
    float offset = 0.0f;
    float singleEndedMix = 0.0f;
    std::uint8_t rationalMode = 0;
    std::uint8_t asymmetryOn = 0;
    float asymmetry = 0.0f;

    void configure (float drive, float singleEndedBias, float offset, float pushPullBias, float singleEndedMix) noexcept;
    float transfer (float x) const noexcept;
    float smallSignalGain (float x) const noexcept;
};

} // namespace quillstrand::poweramp
