#include "poweramp/Stage.h"

#include <algorithm>

namespace quillstrand::poweramp
{

Stage::Stage() = default;

void Stage::prepare (int newMaxBlock, int newFactor, int newTaps, int oversamplerModeIn, double rate)
{
    sampleRate = rate;
    maxBlock = newMaxBlock < 2 ? 1 : newMaxBlock;
    factor = std::clamp (newFactor, 2, 32);
    tapsPerPhase = std::clamp (newTaps, 4, 1024);
    mode = oversamplerModeIn == 1 ? 1 : 0;
}

void Stage::reset() {}

void Stage::update (const Params&, const Voicing&) {}

bool Stage::run (float* const*, int, int)
{
    return false; // not built yet: the owner plays its aligned dry signal
}

} // namespace quillstrand::poweramp
