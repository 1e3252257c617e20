#pragma once

#include "reverb/DelayRing.h"
#include "reverb/Engine.h"
#include "reverb/InputStage.h"

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
#endif

#include <cstdint>
#include <vector>

namespace quillstrand::space::engines
{
/** One output tap of a mode's tap list. line: 0 left delay 1, 1 right delay 1, 2 left allpass 2,
    3 right allpass 2, 4 left delay 2, 5 right delay 2; delay in reference samples (29761 Hz);
    level in dB; sign +1 or -1; modMs the tap's wander depth in ms (0 = fixed tap).
*/
struct TapSpec
{
    int line;
    int delay;
    float db;
    float sign;
    float modMs;
};

extern const TapSpec kHallTapsLeft[10];
extern const TapSpec kHallTapsRight[10];
extern const TapSpec kRoomTapsLeft[13];
extern const TapSpec kRoomTapsRight[13];

/** What a tank mode switches on and how large it is. The cluster*, bassBoost fields are carried
    but read by nothing.
*/
struct TankConfig
{
    std::uint8_t randomExcursion = 1;
    std::uint8_t plateChain = 0;
    std::uint8_t wander = 0;
    double size = 1.0;
    double excursion = 1.0;
    double wanderDepth = 1.0;
    double dampingScale = 1.0;
    double bandwidthScale = 1.0;
    int clusterCount = 0;
    double clusterSpanMs = 0.0;
    double clusterPower = 0.5;
    int earlyTaps = 0;
    double earlySpanMs = 0.0;
    double earlyHoldMs = 0.0;
    double earlyDecayMs = 0.0;
    double earlyGain = 0.0;
    double earlyModMs = 0.0;
    double crossMix = 0.0;
    double inputDiffusion = 1.0;
    double decayDiffusion = 1.0;
    double modRate = 1.0;
    double diffuserSize = 1.0;
    double bassBoost = 0.0;
    double decayDiffusion2 = -1.0;  ///< negative: derived from the decay gain
    double earlyModPeriod = 1.0;
    int earlyTapsPerMod = 1;
    double dampingFloorHz = 0.0;
    const TapSpec* tapListLeft = nullptr;
    const TapSpec* tapListRight = nullptr;
    int tapCount = 0;
    std::uint32_t seed = 0x51ed270bu;
};

/** A smooth random modulator: quintic glides between uniform targets in [-1, 1), each
    segment of a random length (xorshift32).
*/
struct RandomWalk
{
    std::uint32_t state = 1;
    std::uint32_t seed = 1;
    double sampleRate = 48000.0;
    double from = 0.0;
    double to = 0.0;
    double minimumTime = 0.5;
    double spanTime = 1.5;
    int segmentLength = 1;
    int position = 1;

    void setup (std::uint32_t newSeed, double fs, double minimumSeconds, double spanSeconds) noexcept;
    void restart() noexcept;

    /** The next value; draws a new target and segment length when a segment ends. */
    inline double step() noexcept;

    /** step() of two walks, the arithmetic of both done side by side. */
    static inline void stepPair (RandomWalk& a, RandomWalk& b, double& va, double& vb) noexcept;

    /** The next m values of step() into out. Within a segment the samples do not depend on
        one another, so the loop runs across time in vector lanes.
    */
    void fill (double* out, int m) noexcept;

private:
    inline void startSegmentIfDue() noexcept;
};

inline std::uint32_t xorshift32 (std::uint32_t s) noexcept
{
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

inline void RandomWalk::startSegmentIfDue() noexcept
{
    if (position >= segmentLength)
    {
        constexpr double twoTo32 = 4294967296.0;
        from = to;
        state = xorshift32 (state);
        to = 2.0 * (double) state / twoTo32 - 1.0;
        state = xorshift32 (state);
        const int length = (int) (((double) state / twoTo32 * spanTime + minimumTime) * sampleRate);
        segmentLength = length < 1 ? 1 : length;
        position = 0;
    }
}

inline double RandomWalk::step() noexcept
{
    startSegmentIfDue();
    const double t = (double) position / (double) segmentLength;
    ++position;
    return from + (to - from) * (t * t * t * (t * (6.0 * t - 15.0) + 10.0));
}

inline void RandomWalk::stepPair (RandomWalk& a, RandomWalk& b, double& va, double& vb) noexcept
{
#if defined(__SSE2__) || defined(_M_X64)
    a.startSegmentIfDue();
    b.startSegmentIfDue();
    const __m128d t = _mm_div_pd (_mm_set_pd ((double) b.position, (double) a.position),
                                  _mm_set_pd ((double) b.segmentLength, (double) a.segmentLength));
    ++a.position;
    ++b.position;
    const __m128d inner = _mm_add_pd (_mm_mul_pd (t, _mm_sub_pd (_mm_mul_pd (_mm_set1_pd (6.0), t), _mm_set1_pd (15.0))), _mm_set1_pd (10.0));
    const __m128d shape = _mm_mul_pd (_mm_mul_pd (_mm_mul_pd (t, t), t), inner);
    const __m128d from = _mm_set_pd (b.from, a.from);
    const __m128d v = _mm_add_pd (from, _mm_mul_pd (_mm_sub_pd (_mm_set_pd (b.to, a.to), from), shape));
    va = _mm_cvtsd_f64 (v);
    vb = _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v));
#else
    va = a.step();
    vb = b.step();
#endif
}

/** The figure-eight plate tank (after Dattorro's 1997 plate design, reference rate 29761 Hz),
    with per-mode modulation, input chains, early cluster and tap lists.

    The decay-dependent fields are written directly by ReverbBank::setDecay.
*/
class Tank final : public Engine
{
public:
    static constexpr double kReferenceRate = 29761.0;
    static constexpr int kMaxEarlyWalks = 16;

    Tank();

    /** Sizes and clears everything for the mode's configuration and rate; ends with reset. Allocates. */
    void prepare (const TankConfig& config, double sampleRate);

    void reset() override;
    void process (const float* inL, const float* inR, float* outL, float* outR, int n) override;

    // Runtime tap of a tap list.
    struct RuntimeTap
    {
        int line = 0;
        int delay = 1;
        float gain = 0.0f;
        double depth = 0.0;
    };

    enum Line { modAllpass = 0, delay1 = 1, allpass2 = 2, delay2 = 3 };

    InputStage input;
    TankConfig config;
    double sampleRate = 48000.0;
    double scale = 48000.0 / kReferenceRate;
    bool randomExcursion = true;
    bool plateChain = false;
    bool wander = false;

    // Written by the bank's decay setting.
    float decayGain = 0.5f;
    float decayDiffusion1 = 0.7f;
    float decayDiffusion2 = 0.5f;
    float inputDiffusion1 = 0.75f;
    float inputDiffusion2 = 0.625f;
    float bandwidth = 0.9995f;
    float damping = 0.0005f;
    float plateAllpassGain = 0.6f;
    double excursionTarget = 0.0, excursionCurrent = 0.0;
    double wanderATarget = 0.0, wanderACurrent = 0.0;
    double wanderBTarget = 0.0, wanderBCurrent = 0.0;
    double earlyDepthTarget = 0.0, earlyDepthCurrent = 0.0;
    double tapModScaleTarget = 1.0, tapModScaleCurrent = 1.0;
    bool firstConfig = true;

    // Bases the bank multiplies by the mode's modulation factor.
    double excursionBase = 0.0;
    double wanderABase = 0.0;
    double wanderBBase = 0.0;
    double earlyDepthBase = 0.0;

    double smooth50 = 0.0;   ///< one-pole coefficient, 50 ms (excursion and wander depths)
    double smooth500 = 0.0;  ///< one-pole coefficient, 500 ms (early depth, tap modulation)

    DelayRing diffusers[4];
    int diffuserLength[4] { 1, 1, 1, 1 };
    DelayRing lines[2][4];       ///< [half][Line]
    int lineLength[2][4] {};
    float dampingState[2] {};
    int outputTap[14] {};

    float plateFirstOrder[20] {};
    float plateFirstOrderCoef = 0.0f;
    DelayRing plateAllpass[8];
    int plateAllpassLength[8] {};

    RandomWalk excursionWalk[2];
    RandomWalk wanderA[6];
    RandomWalk wanderB[14];

    std::vector<RuntimeTap> taps[2];
    std::vector<RandomWalk> tapWalks[2];

    DelayRing earlyRing;
    CubicWindows earlyWindows;  ///< the cluster's 24 taps all read the one ring
    std::vector<double> earlyPosition[2];
    std::vector<float> earlyGain[2];
    std::vector<RandomWalk> earlyWalks[2];

    float bandwidthState = 0.0f;
    double bwB0 = 1.0, bwB1 = 0.0, bwA1 = 0.0;
    float bwZ1 = 0.0f;
    bool customBandwidth = false;

    float crossMix = 0.0f;
    int sanitiseCounter = 0;

    // The input path (input stage to early cluster) does not depend on the tank, so it is
    // rendered for a run of samples first; these hold that run.
    static constexpr int kRunLength = 256;
    float runInput[kRunLength] {};
    float runEarly[2][kRunLength] {};

    // The early cluster and the core run in chunks of up to kReadChunk samples. For the
    // cluster, the chunk's input goes into the ring first; rows hold each walk's offset (depth
    // times walk value, samples) per sample of the chunk, so consecutive samples of a tap sit
    // side by side.
    static constexpr int kReadChunk = 64;
    double earlyOffset[2][kMaxEarlyWalks][kReadChunk] {};
    std::vector<int> earlyTapWalk;  ///< the walk each tap follows
    double earlyReach = 0.0;        ///< the largest tap position, samples
    bool useAvx = false;            ///< the processor runs the 256-bit read paths

    // The core's chunk: every line is read for the whole chunk before the chunk is written,
    // and the output taps after it (coreChunkLength keeps both orders equal to per-sample
    // ones). Read offsets (samples) and values, per line [half][Line] and per output tap.
    double lineOffset[2][4][kReadChunk] {};
    float lineRow[2][4][kReadChunk] {};
    double tapOffset[14][kReadChunk] {};
    float tapRow[14][kReadChunk] {};

    // With wander and the fixed output taps, the lines the taps read keep tables of their
    // windows' coefficients, so that each window is worked out once for all its readers.
    bool windowed = false;
    CubicWindows lineWindows[2][4];

    /** Twenty first-order allpasses y = g x + z, z = x - g y (flushed) in cascade, in place on
        n samples. Computed as a wavefront (stage k works on sample t - k), which gives the
        same results as running the stages one after another for each sample.
    */
    static void firstOrderCascade (float* io, int n, float g, float (&z)[20]) noexcept;

private:
    void renderInputPath (const float* inL, const float* inR, int n) noexcept;
    void renderCore (float* outL, float* outR, int n) noexcept;

    /** The longest chunk of at most wanted samples (at least 1) whose line reads can all come
        before its writes, and whose output taps can all be read after them.
    */
    int coreChunkLength (int wanted) const noexcept;
    void modulateChunk (int m) noexcept;
    void readLines (int m) noexcept;
    void runFigureEight (const float* d, int m) noexcept;
    void readTaps (float* outL, float* outR, int m) noexcept;
    const DelayRing& outputTapRing (int k) const noexcept;
    const CubicWindows& outputTapWindows (int k) const noexcept;
    void readRowWindowed (const DelayRing& ring, const CubicWindows& windows, RingCounter c, double position, const double* offset,
                          int m, float* out) const noexcept;
    void renderEarly (const float* d, int n) noexcept;
    void renderEarlyChunk (int start, int n) noexcept;

    /** Cubic reads of one ring for m consecutive samples (counter c for the first) at
        max(position + offset[i], 2), into out.
    */
    void readRow (const float* b, int mask, RingCounter c, double position, const double* offset, int m, float* out) const noexcept;

public:

    /** Signs shuffled by the seed, positions spread over m0..m1 samples with a little jitter,
        levels flat up to hold and then decaying (hold and decay as fractions of the span),
        normalised to unit energy. Allocates.
    */
    static void buildEarlyCluster (int n, std::uint32_t seed, double m0, double m1, double hold, double decay,
                                   std::vector<double>& positions, std::vector<float>& gains);

    /** The ring a tap list's line index (0..5) reads from, and that line's length. */
    DelayRing& tapLineRing (int tapLine) noexcept;
    const DelayRing& tapLineRing (int tapLine) const noexcept;
    int tapLineLength (int tapLine) const noexcept;
};
} // namespace quillstrand::space::engines
