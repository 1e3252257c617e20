#pragma once

#include <cstdint>

namespace quillstrand::poweramp
{

/** The per-segment settings a Stage takes from the control laws: gains in dB, section
    amounts 0..1 (the stage clamps them) and the tone bands (Hz, dB, Q).
    Defaults are the values a field has before the laws fill it.
*/
struct Params
{
    float driveDb = 0.0f;              ///< input gain 10^(dB/20) times Voicing::inputScale
    float makeupDb = 0.0f;             ///< output gain
    std::uint8_t singleEnded = 0;      ///< 1: single-ended mix of the shaper
    float driveCompensation = 0.0f;    ///< output times max(input gain, 1e-6)^(-value)
    float supplyAmount = 0.0f;         ///< scales sag depth, ripple depth and sag coupling
    float airAmount = 0.0f;
    float lowSagAmount = 0.0f;
    float emphasisAmount = 0.0f;
    float coreAmount = 0.0f;
    float sagShiftAmount = 0.0f;
    float profileShelfHz = 100.0f, profileShelfDb = 0.0f, profileShelfQ = 0.0f;
    float tightCutHz = 1000.0f, tightCutDb = 0.0f;
    float resonanceHz = 100.0f, resonanceDb = 0.0f, resonanceQ = 0.70710677f;
    float presenceBHz = 900.0f, presenceBDb = 0.0f, presenceBQ = 0.5f;
    float levelDb = 0.0f;              ///< broadband output level
    float couplingHzScale = 1.0f;      ///< multiplies Voicing::couplingBaseHz
    float tightShelfHz = 30.0f, tightShelfDb = 0.0f;
    float presenceAHz = 1000.0f, presenceADb = 0.0f, presenceAQ = 0.70710677f;
    float depthAHz = 100.0f, depthADb = 0.0f, depthAQ = 0.70710677f;
    float tightBumpHz = 100.0f, tightBumpDb = 0.0f;
    float depthBHz = 100.0f, depthBDb = 0.0f, depthBQ = 0.70710677f;
};

/** The tube-and-class voicing a Stage copies whole: input scaling, supply behaviour and the
    fixed tone sections. Frequencies in Hz, gains in dB, times in ms.
*/
struct Voicing
{
    float inputScale = 1.0f;
    float shaper[4] { 1.0f, 0.0f, 0.0f, 0.0f }; ///< drive, single-ended bias, push-pull offset, push-pull bias
    float sagAttackMs = 8.0f;
    float sagReleaseMs = 150.0f;
    float sagDepth = 0.0f;             ///< clamped 0..0.9 by the stage
    float sagShiftScale = 0.0f;
    float airHz = 5000.0f;
    float airDb = 0.0f;
    float lowSagShelfHz = 100.0f;
    float lowSagShelfDb = 0.0f;
    float airWidth = 0.0f;             ///< growth of both sag shelves under full sag
    float bellHz = 1000.0f, bellDb = 0.0f, bellQ = 0.70710677f;
    float bandLowHz = 100.0f;
    float bandLowQ = 1.0f;
    float bandLowDb = 0.0f;
    float bandHighHz = 1500.0f;
    float bandHighDb = 0.0f;
    float lowCornerHz = 150.0f;
    float cornerShape = 1.8f;
    float highCornerHz = 0.0f;
    float lowShelfHz = 100.0f, lowShelfDb = 0.0f;
    float highBellHz = 1000.0f, highBellDb = 0.0f, highBellQ = 0.70710677f;
    std::int32_t shaperModel = 1;      ///< 1: rational shaper in the coupling loop; else three-tanh shaper
    float asymmetry = 0.0f;
    float biasShiftAmount = 0.0f;
    float biasShiftAttackMs = 4.0f, biasShiftReleaseMs = 19.0f;
    std::uint8_t sagShiftPositive = 0;
    float deadZone = 0.0f;
    float couplingBaseHz = 100.0f;     ///< corner of the coupling integrator
    float rippleDepth = 0.0f;
    float rippleHz = 100.0f;
    float sagCoupling = 0.0f;          ///< exponent of the sag's effect on the coupling loop
};

} // namespace quillstrand::poweramp
