#pragma once

#include "dsp/SvfStage.h"

#include <cstdint>
#include <vector>

namespace quillstrand::space::engines
{
/** The front of every reverb engine: stereo summed to mono, pre-delayed, then high-passed.

    Three high-pass variants run side by side (6, 12 and 24 dB/oct); a slope change without
    snap glides between them over about 3 ms so that it does not click.
*/
class InputStage
{
public:
    /** A 16-sample ring, so that an unprepared stage already passes the mono sum (delayed by one). */
    InputStage();

    /** Sizes the pre-delay ring for up to 100 ms and clears everything. Allocates. */
    void prepare (double sampleRate);

    /** slope in dB/oct (6, 12 or 24; anything else is 12); preDelayMs clamped to 0..100;
        cutoffHz of the high-pass. With snap the variant changes at once.
    */
    void configure (int slopeDb, bool snap, double preDelayMs, double cutoffHz);

    /** Clears the ring and the filter states; keeps the configuration. */
    void reset() noexcept;

    /** One sample: the high-passed, pre-delayed mono sum. */
    float process (float left, float right) noexcept;

    /** process for each of n samples, into out. */
    void process (const float* left, const float* right, float* out, int n) noexcept;

    /** Runs sanitise on the three filter sections. */
    void sanitise() noexcept;

    int getPreDelaySamples() const noexcept { return preDelay; }
    int getVariant() const noexcept { return variant; }
    bool isSettled() const noexcept { return settled; }
    const float* getWeights() const noexcept { return weights; }

    static constexpr double kDamping12 = 1.4142271248762552;
    static constexpr double kDamping24a = 1.8477590655217213;
    static constexpr double kDamping24b = 0.7653668441552379;

    std::vector<float> ring;
    int mask = 15;
    std::uint32_t counter = 0; // wraps by definition, like the reverb rings' counters
    int preDelay = 1;
    double sampleRate = 48000.0;
    double configuredCutoff = -1.0;
    SvfStage hp12;
    SvfStage hp24a;
    SvfStage hp24b;
    float onePoleCoef = 0.0f;
    float previousInput = 0.0f;
    float onePoleState = 0.0f;
    float weights[4] { 1.0f, 0.0f, 0.0f, 0.0f };
    float smoothing = 0.007f;
    int variant = 0;
    bool settled = true;
};
} // namespace quillstrand::space::engines
