#pragma once

#include "poweramp/StageRecords.h"

#include <cstdint>
#include <vector>

namespace quillstrand::poweramp
{

/** One complete power-amp stage: oversample, amplifier model, decimate, tone filters. */
class Stage
{
public:
    Stage();

    void prepare (int maxBlock, int factor, int tapsPerPhase, int oversamplerMode, double sampleRate);
    void reset();
    void update (const Params& params, const Voicing& voicing);
    bool run (float* const* channels, int numChannels, int numSamples);

    int oversamplerMode() const noexcept { return mode; }
    int oversamplerTapsPerPhase() const noexcept { return tapsPerPhase; }

    double sampleRate = 0.0;
    std::int32_t maxBlock = 0;
    std::int32_t factor = 4;
    std::int32_t tapsPerPhase = 64;
    std::int32_t mode = 0;
};

} // namespace quillstrand::poweramp
