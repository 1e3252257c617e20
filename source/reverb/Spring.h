#pragma once

#include "dsp/Simd.h"
#include "reverb/DelayRing.h"
#include "reverb/Engine.h"
#include "reverb/InputStage.h"

#include <vector>

namespace quillstrand::space::engines
{
/** Settings of the spring. Fields 4, 5, 7, 8 and 9 are carried but read by nothing. */
struct SpringConfig
{
    double preDelayMs = 10.0;
    double highPassHz = 150.0;
    double dampingHz = 1100.0;   ///< corner of the damping shelves; 20000 or more bypasses them
    double unusedA = 1.0;
    double unusedB = 1.0;
    int inputSlope = 12;         ///< input high-pass slope in dB/oct
    double unusedC = 20000.0;
    int unusedD = 6;
    double unusedE = 1.0;
};

/** A spring tank: four feedback lines, each through two cascades of 64 first-order allpasses
    whose unit delay is stretched to K (or K + 1) samples, so that every echo is smeared into a
    chirp; plus a short, bright high path per channel that decays twice as fast.

    The structure is tuned at 9600 Hz. The eight chains' values for one delay slot sit side by
    side in one cell of eight floats, so that the four lines of a chain run as one four-wide vector.
*/
class Spring final : public Engine
{
public:
    static constexpr double kReferenceRate = 9600.0;
    static constexpr int kStages = 64;
    static constexpr int kGroups = 4;
    static constexpr int kStagesPerGroup = 16;
    static constexpr double kLineSeconds[4] { 0.0298, 0.0316, 0.0425, 0.057 };
    static constexpr double kCoefMultiplier[4] { 1.0, 0.92, 1.08, 1.5 };
    static constexpr float kLeftWeight[4] { 1.0f, 0.0f, 0.5f, 0.35f };
    static constexpr float kRightWeight[4] { 0.0f, 1.0f, -0.5f, 0.35f };
    static constexpr float kInputWeight[4] { 1.0f, -1.0f, 1.0f, 1.0f };
    static constexpr double kHighPathSeconds[2] { 0.0139, 0.0153 };

    /** Sizes and clears everything for fs, configures with the defaults and resets. Allocates. */
    void prepare (double sampleRate);

    /** decay in seconds (0.3..20), amount 0..1 (dispersion), drive 0..1 (saturator).
        Non-finite values keep the last valid ones. Does not allocate.
    */
    void configure (const SpringConfig& config, double decaySeconds, double amount, double drive);

    /** How far split a (stages stretched by K + 1) misses the reference dispersion. */
    double computeDispersion (int split) const noexcept;

    /** Group delay in samples of one 64-stage chain with coefficient c at w rad/sample. */
    double chainDelay (double c, double w) const noexcept;

    void reset() override;
    void process (const float* inL, const float* inR, float* outL, float* outR, int n) override;

    bool fourthLine = true;
    bool toneFilter = true;
    int lineCount = 3;
    InputStage input;
    double sampleRate = 48000.0;
    int stretch = 5;
    int stretch1 = 6;
    int split = 0;
    int indexK = 0;
    int indexK1 = 0;
    int blockPosition = 0;
    bool firstConfig = true;
    double lastPreDelay = 10.0, lastHighPass = 150.0, lastDamping = 1100.0;
    double lastDecay = 2.6, lastAmount = 0.5, lastDrive = 0.0;

    DelayRing lineA[4];
    DelayRing lineB[4];
    std::vector<float> dispersionMemory;  ///< cells of 8 floats: chains A0..A3, B0..B3
    std::vector<int> stageOffset;         ///< first cell of each stage
    float pipeline[3][8] {};

    float coef[4] {};
    float coefSin[4] { 1.0f, 1.0f, 1.0f, 1.0f };
    float coefTarget[4] {};
    float jumpGain[4] { 1.0f, 1.0f, 1.0f, 1.0f };
    float glideCoef = 0.0f;
    bool gliding = false;
    double readPosition[4] {};
    float lineGain[4] {};

    struct Shelf
    {
        float b0 = 1.0f, b1 = 0.0f, a1 = 0.0f, state = 0.0f;
    };
    Shelf shelf[4];

    struct Tone
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float s1[4] {};
        float s2[4] {};
    };
    Tone tone;

    SvfStage lowPathHighPass;
    SvfStage outputLowPass1;
    SvfStage outputLowPass2;
    SvfStage highPathHighPass;

    float headroom = 8.0f;
    float invHeadroom = 0.125f;

    DelayRing hfLine0[2];
    DelayRing hfLine1[2];
    /** States of the high path's allpasses, stage-major; lanes: left chain 0, left chain 1, right chain 0, right chain 1. */
    alignas (16) float hfAllpass[8][4] {};
    double hfReadPosition[2] {};
    float hfGain[2] {};
    float hfState[2] {};
    float hfCoef = 0.0f;

    float lowGain = 1.0f;
    float highGain = 0.0f;

    /** One group of stages of all eight chains. Stage k of the group owns the cells from
        offsets[k] on (in cells of eight floats) and uses the one at indexK1 for k < splitInGroup
        (stretch K + 1), else at indexK. in and out hold the eight chains' values; coef and
        coefSin the four lines' coefficients.
    */
    static void dispersionGroupScalar (float* memory, const int* offsets, int stages, int splitInGroup, int indexK1,
                                       int indexK, const float* coef, const float* coefSin, const float* in, float* out) noexcept;

    /** All four groups for one sample, in place on lanes (group g's input in, its output out);
        stage s uses the cell at indexK1 for s < split. Every width gives the scalar form's results.
    */
    static void dispersionVector (float* memory, const int* offsets, int split, int indexK1, int indexK,
                                  const float* coef, const float* coefSin, float (&lanes)[kGroups][8],
                                  SimdLevel width = widestSimdLevel()) noexcept;
    static void dispersionScalar (float* memory, const int* offsets, int split, int indexK1, int indexK,
                                  const float* coef, const float* coefSin, float (&lanes)[kGroups][8]) noexcept;

    /** The eight allpasses (-0.5 + z^-1) / (1 - 0.5 z^-1) of the four high-path chains, in
        place on n samples of four lanes. The vector and the scalar form give identical results.
    */
    static void highPathAllpassesVector (float (&states)[8][4], float (*rows)[4], int n) noexcept;
    static void highPathAllpassesScalar (float (&states)[8][4], float (*rows)[4], int n) noexcept;

private:
    /** Longest run renderRun takes: process() hands it runs within the 64-sample blocks. */
    static constexpr int kMaxRun = 64;

    void renderRun (const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;
    void sanitiseSections() noexcept;
};
} // namespace quillstrand::space::engines
