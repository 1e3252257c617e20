#include "processor/AudioEngine.h"

// Stand-in until the IR preparation code lands; it replaces this file.
void AudioEngine::applySlotIR (int, bool, bool, float) {}
