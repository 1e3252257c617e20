#pragma once

#include <cstdint>

// One cabinet slot's filter, polarity, mute and level settings for a block, as the
// chain hands them to the slot and to the response-curve drawing.
struct SlotSettings
{
    bool hpfOn = false;
    bool lpfOn = false;
    bool phase = false;
    bool mute = false;
    float hpfFreq = 80.0f;   // Hz, unbounded here
    float lpfFreq = 7000.0f; // Hz, unbounded here
    int32_t hpfSlope = 1;    // 0..3: 6, 12, 24, 48 dB per octave
    int32_t lpfSlope = 1;
    float level = 1.0f;      // share of the cabinet signal against the dry signal
};
