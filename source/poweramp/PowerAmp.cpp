/*
 * Runs audio in place through one of four oversampled stages and hides configuration changes and
 * bypass switching behind fades. Each chunk is first copied into a delayed dry signal, which feeds
 * the bypass crossfade and replaces the output of a failed stage run. The discrete controls are
 * packed into one key; when it changes, the old configuration fades out, the new one runs muted
 * for a hold time, and then it fades in. prepare must come before process, because it sizes the
 * buffers and sets the fade lengths.
 */
#include "poweramp/PowerAmp.h"

#include "poweramp/Stage.h"

#include <algorithm>
#include <cmath>

namespace quillstrand::poweramp
{

namespace
{
// Indexed by the stage part of the key. Entry 0 also serves stage values outside 0..3.
constexpr int kStageFactors[4] { 16, 4, 8, 32 };
constexpr int kTapsPerPhase = 32;
constexpr int kMaxChannels = 2;

int stageIndexOfKey (int key) noexcept
{
    return std::min (key / 64, 3);
}

// A bypassed amp must not hand NaN or infinity on to the cabinets.
inline float finiteOrZero (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}
} // namespace

// Fills every slot, so the other methods can dereference the stages without null checks.
PowerAmp::PowerAmp()
{
    for (auto& s : stages)
        s = std::make_unique<Stage>();
}

PowerAmp::~PowerAmp() = default;

// Bits 0 to 3 hold tube, topology and variant, bits 4 and 5 the bandwidth, bits 6 and 7 the stage.
// Tube 2, topology 1, variant 0, bandwidth 3, stage 1 gives 10 + 48 + 64 = 122. runStage unpacks
// the same layout, so the two must change together.
int PowerAmp::configurationKey (const Controls& controls) noexcept
{
    const int tube = std::clamp ((int) controls.tube, 0, 3);
    const int topology = std::min ((int) controls.topology, 1);
    const int variant = std::min ((int) controls.variant, 1);
    const int row = (tube * 4 + topology * 2) | variant;
    const int bandwidth = std::clamp ((int) controls.bandwidth, 0, 3);
    const int stage = (std::uint32_t) controls.stage <= 3u ? (int) controls.stage : 0;
    return row | (bandwidth << 4) | (stage << 6);
}

void PowerAmp::setSimdLevel (SimdLevel level) noexcept
{
    for (auto& s : stages)
        s->oversampler.simd = level;
}

void PowerAmp::prepare (double sampleRate, int newMaxBlock, int newNumChannels)
{
    numChannels = newNumChannels < 2 ? 1 : 2;
    maxBlock = newMaxBlock < 2 ? 1 : newMaxBlock;

    for (int i = 0; i < 4; ++i)
        stages[i]->prepare (maxBlock, kStageFactors[i], kTapsPerPhase, 0, sampleRate);

    // One delay serves all four stages, which are prepared with the same taps per phase. With 32
    // taps it is 31 samples.
    latency = std::max (1, (int) stages[0]->oversamplerTapsPerPhase()) - 1;

    dryRing.assign ((size_t) numChannels, std::vector<float> ((size_t) latency + 1, 0.0f));
    dryAligned.assign ((size_t) numChannels, std::vector<float> ((size_t) maxBlock, 0.0f));

    // Guard the rounding against rates that are not finite or absurdly large.
    const double rate = std::isfinite (sampleRate) ? std::clamp (sampleRate, 0.0, 1.0e7) : 0.0;
    // 20 ms of fade and 200 ms of hold: 960 and 9600 samples at 48 kHz. The fade is at least 1
    // because it is used as a divisor.
    fadeLength = std::max (1L, std::lround (0.02 * rate));
    holdLength = std::max (0L, std::lround (0.2 * rate));
    // No configuration is in force yet, so the first chunk starts at full level instead of muted.
    currentKey = -1;

    reset();
}

void PowerAmp::reset()
{
    for (auto& s : stages)
        s->reset();
    for (auto& ring : dryRing)
        std::fill (ring.begin(), ring.end(), 0.0f);
    ringPos = 0;
    // The fade positions depend on the controls, so the next processChunk sets them. currentKey
    // survives a reset.
    primed = false;
    stagesClean = true;
}

bool PowerAmp::process (float* const* channels, int nCh, int numSamples, const Controls& controls)
{
    if (nCh < 1 || channels == nullptr || numChannels < 1 || numSamples < 0 || nCh > numChannels)
        return false;
    for (int c = 0; c < nCh; ++c)
        if (channels[c] == nullptr)
            return false;

    float* chunk[kMaxChannels] {};
    for (int done = 0; done < numSamples;)
    {
        // The dry buffers hold maxBlock samples, so longer calls are split.
        const int n = std::min (maxBlock, numSamples - done);
        for (int c = 0; c < nCh; ++c)
            chunk[c] = channels[c] + done;
        processChunk (chunk, nCh, n, controls);
        done += n;
    }
    return true;
}

void PowerAmp::processChunk (float* const* channels, int nCh, int n, const Controls& controls)
{
    const int L = latency;

    for (int c = 0; c < nCh; ++c)
    {
        float* ring = dryRing[(size_t) c].data();
        float* aligned = dryAligned[(size_t) c].data();
        const float* in = channels[c];
        int p = ringPos;
        for (int i = 0; i < n; ++i)
        {
            // Writing, stepping and then reading yields the oldest entry, exactly L samples back
            // in a ring of L + 1. This must precede runStage, which overwrites the input.
            ring[p] = finiteOrZero (in[i]);
            p = (p == L) ? 0 : p + 1;
            aligned[i] = ring[p];
        }
    }
    ringPos = (int) (((long long) ringPos + n) % (L + 1));

    const int key = configurationKey (controls);
    const bool enabled = controls.enabled != 0;

    // Adopts a key while the output is dry, so no fade-out is needed. A new key or an unfinished
    // mute restarts the hold from silence; a settled one is left alone.
    auto takeOverKey = [this, key]
    {
        if (key != currentKey || rowFadePos < fadeLength || holdCount > 0)
        {
            currentKey = key;
            rowFadePos = 0;
            holdCount = holdLength;
        }
    };

    if (! primed)
    {
        enableFadePos = enabled ? fadeLength : 0;
        if (currentKey < 0)
        {
            currentKey = key;
            rowFadePos = fadeLength;
            holdCount = 0;
        }
        else
        {
            takeOverKey();
        }
        primed = true;
    }

    // When disabled, the stage runs only for what is left of the fade-out: at position 100 in a
    // chunk of 256, it handles 100 samples and the dry copy fills 156.
    const int m = enabled ? n : std::min (enableFadePos, n);
    if (m > 0)
        runStage (channels, nCh, m, controls, key);

    if (m < n)
    {
        for (int c = 0; c < nCh; ++c)
            std::copy (dryAligned[(size_t) c].data() + m, dryAligned[(size_t) c].data() + n, channels[c] + m);
        // The stages miss this input, so their filter states go stale and must be reset before the
        // next run.
        stagesClean = false;
        takeOverKey();
    }
}

void PowerAmp::runStage (float* const* channels, int nCh, int n, const Controls& controls, int key)
{
    if (! stagesClean)
    {
        for (auto& s : stages)
            s->reset();
        stagesClean = true;
    }

    float* segment[kMaxChannels] {};
    for (int done = 0; done < n;)
    {
        const int rest = n - done;
        int length = rest;
        bool fadingOut = false;
        int runKey = key;

        if (key != currentKey)
        {
            // The old configuration plays until its fade reaches 0, then the loop comes round and
            // switches. With position 448 and 512 samples, 448 use the old key and 64 the new one.
            // If the key returns mid-fade, the level climbs back from where it is.
            if (rowFadePos > 0)
            {
                length = std::min (rowFadePos, rest);
                fadingOut = true;
                runKey = currentKey;
            }
            else
            {
                // Moving to another stage clears its old state; a change within the same stage
                // keeps its state running.
                if (stageIndexOfKey (key) != stageIndexOfKey (currentKey))
                    stages[stageIndexOfKey (key)]->reset();
                currentKey = key;
                holdCount = holdLength;
            }
        }

        // The discrete settings come from runKey, so a fading configuration keeps its own voicing
        // while the other controls stay current.
        Controls working = controls;
        const int row = runKey % 16;
        working.tube = row / 4;
        working.topology = (std::uint8_t) ((row / 2) & 1);
        working.variant = (std::uint8_t) (row & 1);
        working.bandwidth = (runKey % 64) / 16;

        Stage& stage = *stages[stageIndexOfKey (runKey)];
        stage.update (paramsFor (working), voicingFor (working));

        for (int c = 0; c < nCh; ++c)
            segment[c] = channels[c] + done;

        // A failed run passes the delayed dry signal, which still goes through the mute below.
        if (! stage.run (segment, nCh, length))
            for (int c = 0; c < nCh; ++c)
                std::copy (dryAligned[(size_t) c].data() + done, dryAligned[(size_t) c].data() + done + length, segment[c]);

        applyRowMute (segment, nCh, length, fadingOut);
        done += length;
    }

    const bool enabled = controls.enabled != 0;
    if (enabled && enableFadePos == fadeLength)
        return;

    const float inverse = 1.0f / (float) fadeLength;
    for (int i = 0; i < n; ++i)
    {
        enableFadePos = enabled ? std::min (enableFadePos + 1, fadeLength) : std::max (enableFadePos - 1, 0);
        // Copying the dry sample outright matters: a non-finite stage output times zero would
        // still be NaN.
        if (enableFadePos == 0)
        {
            for (int c = 0; c < nCh; ++c)
                channels[c][i] = dryAligned[(size_t) c][(size_t) i];
        }
        else
        {
            const float w = (float) enableFadePos * inverse;
            for (int c = 0; c < nCh; ++c)
                channels[c][i] = channels[c][i] * w + dryAligned[(size_t) c][(size_t) i] * (1.0f - w);
        }
    }

    // Covers a fade-out that ends exactly with the chunk, where processChunk has no dry remainder
    // and skips its own takeover.
    if (enableFadePos == 0)
    {
        stagesClean = false;
        if (key != currentKey || rowFadePos < fadeLength || holdCount > 0)
        {
            currentKey = key;
            rowFadePos = 0;
            holdCount = holdLength;
        }
    }
}

void PowerAmp::applyRowMute (float* const* channels, int nCh, int n, bool fadingOut)
{
    if (n < 1)
        return;
    // Fully faded in with no hold left, the gain would be 1 throughout.
    if (! fadingOut && holdCount == 0 && rowFadePos == fadeLength)
        return;

    const float inverse = 1.0f / (float) fadeLength;
    for (int i = 0; i < n; ++i)
    {
        // During the hold the position stays at 0, so the stage processes audio while its output
        // is silent. The position moves once per sample, giving all channels the same gain.
        if (fadingOut)
            rowFadePos = std::max (rowFadePos - 1, 0);
        else if (holdCount > 0)
            --holdCount;
        else
            rowFadePos = std::min (rowFadePos + 1, fadeLength);

        const float gain = (float) rowFadePos * inverse;
        for (int c = 0; c < nCh; ++c)
            channels[c][i] *= gain;
    }
}

} // namespace quillstrand::poweramp
