#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The fewest bits of a whole-number sample format (8, 16 or 24) whose steps hold every
    sample of an IR exactly, or 32 when none does. An IR kept only as its 32-bit copy
    tells this much of the file it came from: the samples of a 16-bit file stay on the
    16-bit grid, while a float file's are anywhere. An IR without samples gives 32. */
int sampleGridBits (const juce::AudioBuffer<float>& ir);
