#pragma once

#include "dsp/Simd.h"
#include "poweramp/StageRecords.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace quillstrand::poweramp
{

class Stage;

/** The oversampled tube power amp that runs ahead of the cabinets.

    Four alternative stages (16x, 4x, 8x and 32x oversampling) of which exactly one runs at a
    time; around it a dry path delayed by the stage latency (31 samples), a crossfade when
    `enabled` changes, and a muted switch-over (fade out, hold, fade in) whenever the tube,
    class, variant, bandwidth or stage changes.

    prepare() runs on the message thread with the audio stopped; process() on the audio
    thread, in place, without allocating.
*/
class PowerAmp
{
public:
    /** One chunk's controls. Knobs are 0..10 and are cleaned again by paramsFor. */
    struct Controls
    {
        std::int32_t tube = 0;           ///< 0 "6L6", 1 "EL34", 2 "EL84", 3 "KT88"
        std::uint8_t topology = 0;       ///< 0 push-pull, 1 single-ended
        std::uint8_t variant = 0;        ///< second profile row of a tube and class
        float volume = 5.0f;
        float contour = 5.0f;            ///< 5 = neutral
        float presence = 5.0f;
        float depth = 5.0f;
        float tight = 0.0f;
        std::int32_t supply = 3;         ///< supply-law column 0..3
        std::int32_t bandwidth = 3;      ///< output-band factor column 0..3
        float asymmetry = 0.0f;          ///< 0..1
        float deadZone = 0.0f;           ///< 0..1, push-pull only
        std::uint8_t enabled = 1;        ///< 0: the latency-aligned dry signal is heard
        std::int32_t stage = 0;          ///< 0 = 16x, 1 = 4x, 2 = 8x, 3 = 32x; others select 0
        std::int32_t lawMode = 3;        ///< control-law family
    };

    PowerAmp();
    ~PowerAmp();
    PowerAmp (const PowerAmp&) = delete;
    PowerAmp& operator= (const PowerAmp&) = delete;

    /** Sizes every buffer and derives latency and fade lengths. Allocates. */
    void prepare (double sampleRate, int maxBlock, int numChannels);

    /** Clears the signal state; the configuration bookkeeping is kept. */
    void reset();

    /** Processes the channels in place. Returns false, touching nothing, when the call is
        refused (unprepared, null pointers, negative length, more channels than prepared).
    */
    bool process (float* const* channels, int numChannels, int numSamples, const Controls& controls);

    /** One chunk of at most maxBlock samples (called by process). */
    void processChunk (float* const* channels, int numChannels, int numSamples, const Controls& controls);

    /** The stage part of a chunk (called by processChunk). */
    void runStage (float* const* channels, int numChannels, int numSamples, const Controls& controls, int key);

    /** Applies the switch-over gain to a segment (called by runStage). */
    void applyRowMute (float* const* channels, int numChannels, int numSamples, bool fadingOut);

    static Params paramsFor (const Controls& controls);
    static Voicing voicingFor (const Controls& controls);

    /** The configuration key: profile row in bits 0..3, bandwidth in 4..5, stage in 6..7. */
    static int configurationKey (const Controls& controls) noexcept;

    /** Dry-path delay in samples (31 once prepared); the processor reports it while the amp is on. */
    int getLatency() const noexcept { return latency; }

    Stage& getStage (int index) noexcept { return *stages[index]; }

    /** Runs every stage's filters and loop at the given vector width, or the widest the
        processor has when that is narrower (the default). Every width gives the same bits. */
    void setSimdLevel (SimdLevel level) noexcept;

    std::unique_ptr<Stage> stages[4];
    std::vector<std::vector<float>> dryRing;
    std::vector<std::vector<float>> dryAligned;
    int ringPos = 0;
    int latency = 0;
    int maxBlock = 0;
    int numChannels = 0;
    int fadeLength = 1;
    int enableFadePos = 0;
    bool primed = false;
    bool stagesClean = false;
    int currentKey = -1;
    int rowFadePos = 1;
    int holdLength = 0;
    int holdCount = 0;
};

} // namespace quillstrand::poweramp
