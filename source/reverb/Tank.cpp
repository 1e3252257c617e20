/*
 * Renders a stereo reverb in two stages per run of samples. The input path turns left and right
 * input into one filtered, diffused signal in runInput and, where early taps exist, a tapped early
 * cluster in runEarly. The core feeds runInput into two cross-coupled halves of four delay lines
 * each, sums output taps from those lines and adds the early part. Work goes in chunks short
 * enough for whole rows to be read at once, so chunk limits, ring counters and the order of reads
 * and writes depend on each other. prepare must size everything before process runs.
 */
#include "reverb/Tank.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 // Each vector loop below is followed or replaced by a scalar one, so the code also works with
 // this set to 0.
 #define HALVORNE_TANK_SSE 1
#else
 #define HALVORNE_TANK_SSE 0
#endif

#if defined(__GNUC__)
 #define HALVORNE_TANK_NOINLINE __attribute__ ((noinline))
#else
 #define HALVORNE_TANK_NOINLINE
#endif

// A 256-bit path for the early cluster, chosen at run time where the processor has AVX.
#if HALVORNE_TANK_SSE && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
 #include <immintrin.h>
 // Needs the GNU target attribute and __builtin_cpu_supports, hence the compiler test: only the
 // marked functions are built with AVX instructions, and prepare decides whether they may be
 // called.
 #define HALVORNE_TANK_AVX 1
#else
 #define HALVORNE_TANK_AVX 0
#endif

namespace quillstrand::space::engines
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
// Divides a 32-bit generator state into a fraction from 0 up to, but not including, 1.
constexpr double kTwoTo32 = 4294967296.0;
// Odd, so its multiples by different small indices stay distinct modulo 2^32; prepare relies on
// this to give each walk of a group its own seed.
constexpr std::uint32_t kGolden = 0x9e3779b9u;

// Keeps decaying feedback states from lingering in the very slow subnormal range. A NaN passes
// through, because the comparison is false for it.
inline float flush (float v) noexcept
{
    return std::abs (v) < 1e-15f ? 0.0f : v;
}

// The threshold is the smallest normal double, so only subnormal values become zero and ordinary
// small values survive.
inline double flushTiny (double v) noexcept
{
    return std::abs (v) < 2.2250738585072014e-308 ? 0.0 : v;
}

/** The one-pole glide of a modulation depth for m samples: each sample's value into row. */
void glide (double& current, double target, double coefficient, double* row, int m) noexcept
{
    // Settled: every step gives the same value again.
    if (current == target && flushTiny (current) == current)
    {
        std::fill (row, row + m, current);
        return;
    }
    for (int i = 0; i < m; ++i)
    {
        // Each step covers the fraction coefficient of the remaining distance. With smooth50 about
        // 63 percent of a change is done after 50 ms, with smooth500 after half a second.
        current = flushTiny (current + (target - current) * coefficient);
        row[i] = current;
    }
}

// Bounds the magnitude a glide can take from now on, since it moves from current towards target
// without passing either. coreChunkLength uses it before the glide has run.
double reach (double current, double target) noexcept
{
    return std::max (std::abs (current), std::abs (target));
}

// Trial division up to the square root; enough for the short lengths prepare tests, and not called
// while audio is rendered.
bool isPrime (int n) noexcept
{
    if (n < 2)
        return false;
    for (int d = 2; d * d <= n; ++d)
        if (n % d == 0)
            return false;
    return true;
}

// The floor of one sample matters: schroederRun advances by at most its delay per piece, so a
// delay of 0 would keep its loop from ending.
int lengthFor (double referenceSamples, double factor) noexcept
{
    return std::max (1, (int) std::lround (referenceSamples * factor));
}

/** A Schroeder allpass with gain g on ring r of length delay, in place on n samples. It runs
    in pieces no longer than the delay, whose reads all find samples written before the piece.
*/
void schroederRun (DelayRing& r, int delay, float g, float* io, int n) noexcept
{
    for (int start = 0; start < n;)
    {
        // With n = 256 and a delay of 107 the pieces are 107, 107 and 42 samples. The two local
        // rows hold kRunLength values, so n must not exceed that.
        const int m = std::min (n - start, delay);
        float d[Tank::kRunLength], w[Tank::kRunLength];
        r.readIntegerRow (r.counter, delay, m, d);
        float* x = io + start;
        for (int i = 0; i < m; ++i)
        {
            // w is what enters the ring and the output is d + g * w, which gives the response (g +
            // z^-delay) / (1 + g * z^-delay): equal gain at every frequency, only the phase
            // changes.
            w[i] = flush (x[i] - g * d[i]);
            x[i] = d[i] + g * w[i];
        }
        // Written once the whole piece is computed; the next piece reads relative to the counter
        // as it stands after this write.
        r.write (w, m);
        start += m;
    }
}
} // namespace

// Output tap lists of Hall and Room: (line, delay in reference samples, dB, sign, wander ms).
const TapSpec kHallTapsLeft[10] { { 1, 266, -5, 1, 0 }, { 0, 800, -3, -1, 0 }, { 1, 1300, -1, 1, 0 },
                                  { 0, 1990, -4, -1, 6 }, { 1, 2974, -1, 1, 6 }, { 0, 3700, 0, -1, 0 },
                                  { 3, 1913, 4, -1, 0 }, { 5, 1996, 4, 1, 6 }, { 2, 187, 3, -1, 0 },
                                  { 4, 1066, 4, -1, 0 } };
// The first figure is an index from 0 to 5 that tapLineRing turns into a half and a line. The last
// becomes a depth in samples: 6 ms is 288 samples at 48000 Hz, and 0 makes readTaps use
// whole-sample reads.
const TapSpec kHallTapsRight[10] { { 0, 353, -5, 1, 0 }, { 1, 700, -3, -1, 0 }, { 0, 1450, -1, 1, 0 },
                                   { 1, 2111, -4, -1, 6 }, { 0, 3100, -1, 1, 6 }, { 1, 3400, 0, -1, 0 },
                                   { 2, 1228, 4, -1, 0 }, { 4, 2673, 4, 1, 6 }, { 3, 335, 3, -1, 0 },
                                   { 5, 121, 4, -1, 0 } };
// Thirteen taps a side against Hall's ten, so the count handed over in TankConfig::tapCount must
// match the list chosen. No tap here wanders.
const TapSpec kRoomTapsLeft[13] { { 1, 150, -2, 1, 0 }, { 0, 420, -1, -1, 0 }, { 1, 600, 0, 1, 0 },
                                  { 1, 266, -4, 1, 0 }, { 0, 800, -1, -1, 0 }, { 1, 1300, -1, 1, 0 },
                                  { 0, 1990, 0, -1, 0 }, { 1, 2974, 0, 1, 0 }, { 0, 3700, 0, -1, 0 },
                                  { 3, 1913, 7, -1, 0 }, { 5, 1996, 7, 1, 0 }, { 2, 187, 3, -1, 0 },
                                  { 4, 1066, 6, -1, 0 } };
const TapSpec kRoomTapsRight[13] { { 0, 190, -2, 1, 0 }, { 1, 480, -1, -1, 0 }, { 0, 650, 0, 1, 0 },
                                   { 0, 353, -4, 1, 0 }, { 1, 700, -1, -1, 0 }, { 0, 1450, -1, 1, 0 },
                                   { 1, 2111, 0, -1, 0 }, { 0, 3100, 0, 1, 0 }, { 1, 3400, 0, -1, 0 },
                                   { 2, 1228, 7, -1, 0 }, { 4, 2673, 7, 1, 0 }, { 3, 335, 3, -1, 0 },
                                   { 5, 121, 3, -1, 0 } };

//==============================================================================
void RandomWalk::setup (std::uint32_t newSeed, double fs, double minimumSeconds, double spanSeconds) noexcept
{
    seed = newSeed;
    sampleRate = fs;
    minimumTime = minimumSeconds;
    spanTime = spanSeconds;
    restart();
}

// Returns to the stored seed, so the walk repeats the same course after each reset. With position
// equal to segmentLength no sample of a segment is left, and the next fill has to open a new one
// first.
void RandomWalk::restart() noexcept
{
    state = seed;
    from = to = 0.0;
    segmentLength = position = 1;
}

void RandomWalk::fill (double* out, int m) noexcept
{
    for (int done = 0; done < m;)
    {
        // Must leave position below segmentLength; otherwise run would be 0 and the loop would not
        // advance.
        startSegmentIfDue();
        // Stops at the end of the segment or of the request, whichever comes first, so one call
        // may span several segments and one segment several calls.
        const int run = std::min (m - done, segmentLength - position);
        const int first = position;
        const double length = (double) segmentLength, start = from, rise = to - from;
        double* o = out + done;
        for (int i = 0; i < run; ++i)
        {
            const double t = (double) (first + i) / length;
            // The curve 6t^5 - 15t^4 + 10t^3 goes from 0 to 1 with zero slope and curvature at
            // both ends, so segments join without a kink. At t = 0.5 it gives 0.125 * (0.5 * (3 -
            // 15) + 10) = 0.5.
            o[i] = start + rise * (t * t * t * (t * (6.0 * t - 15.0) + 10.0));
        }
        position += run;
        done += run;
    }
}

//==============================================================================
// Reference lengths (29761 Hz) of the input diffusers and of each half's four lines.
static constexpr double kDiffuserReference[4] { 142, 107, 379, 277 };
// The columns are read by the numeric value of Tank::Line, so their order has to follow that
// enumeration.
static constexpr double kLineReference[2][4] { { 672, 4453, 1800, 3720 }, { 908, 4217, 2656, 3163 } };
// Index k ties this table to kOutputTapHalf, kOutputTapLine and the signs in readTaps; moving an
// entry means moving it in all of them.
static constexpr double kOutputTapReference[14] { 266, 2974, 1913, 1996, 1990, 187, 1066,
                                                  353, 3627, 1228, 2673, 2111, 335, 121 };
// The half and line each of the fourteen output taps reads, in the order 266, 2974, 1913,
// 1996, 1990, 187, 1066 (left) and 353, 3627, 1228, 2673, 2111, 335, 121 (right).
static constexpr int kOutputTapHalf[14] { 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1 };
static constexpr Tank::Line kOutputTapLine[14] { Tank::delay1, Tank::delay1, Tank::allpass2, Tank::delay2, Tank::delay1,
                                                 Tank::allpass2, Tank::delay2, Tank::delay1, Tank::delay1, Tank::allpass2,
                                                 Tank::delay2, Tank::delay1, Tank::allpass2, Tank::delay2 };
// Nominal lengths only: prepare rounds each up to a whole sample count and then to the next prime.
static constexpr double kPlateChainMs[8] { 0.7, 1.0, 1.45, 2.1, 3.0, 4.3, 6.2, 9.0 };

Tank::Tank() = default;

// Spreads n taps over m0 to m1, one in each of n equal cells, with shuffled signs and a flat then
// decaying level, and scales the gains to a total energy of 1. The same seed gives the same
// cluster. With n at 0 or below both lists come back empty.
void Tank::buildEarlyCluster (int n, std::uint32_t seed, double m0, double m1, double hold, double decay,
                              std::vector<double>& positions, std::vector<float>& gains)
{
    positions.assign ((std::size_t) std::max (0, n), 0.0);
    gains.assign ((std::size_t) std::max (0, n), 0.0f);
    if (n <= 0)
        return;

    std::vector<float> signs ((std::size_t) n);
    for (int j = 0; j < n; ++j)
        signs[(std::size_t) j] = (j & 1) == 0 ? 1.0f : -1.0f;

    // A xorshift generator stays at 0 once its state is 0, so seed 0 is replaced by 1.
    std::uint32_t state = seed == 0 ? 1u : seed;
    // A Fisher-Yates shuffle from the top down. The signs start out alternating, so plus and minus
    // stay balanced to within one whatever the seed.
    for (int m = n; m >= 2; --m)
    {
        state = xorshift32 (state);
        std::swap (signs[(std::size_t) (m - 1)], signs[(std::size_t) (state % (std::uint32_t) m)]);
    }

    double sum = 0.0;
    std::vector<double> raw ((std::size_t) n);
    for (int j = 0; j < n; ++j)
    {
        state = xorshift32 (state);
        // The random part lies in the middle 60 percent of cell j, so positions rise with j and
        // neighbours stay at least 0.4 / n apart. With n = 8, j = 3 and a random fraction of 0.5,
        // h is (0.3 + 3 + 0.2) / 8 = 0.4375.
        const double h = ((double) state / kTwoTo32 * 0.6 + j + 0.2) / n;
        positions[(std::size_t) j] = (m1 - m0) * h + m0;
        double level = 1.0;
        // Full level up to hold, then an exponential fall whose time constant is decay, both as
        // fractions of the span. A decay of 0 silences the taps past hold.
        if (h > hold)
            level = decay > 0.0 ? std::exp (-(h - hold) / decay) : 0.0;
        raw[(std::size_t) j] = signs[(std::size_t) j] * level;
        sum += level * level;
    }
    // The floor avoids 0 / 0 when no tap has any level; the gains are then all 0.
    const double norm = std::sqrt (std::max (sum, 1e-30));
    for (int j = 0; j < n; ++j)
        gains[(std::size_t) j] = (float) (raw[(std::size_t) j] / norm);
}

// The low bit picks the half and each pair of indices a line: 0 and 1 delay1, 2 and 3 allpass2, 4
// and 5 delay2. Index 3 is therefore allpass2 of half 1. The modulated allpass cannot be tapped
// this way.
DelayRing& Tank::tapLineRing (int tapLine) noexcept
{
    return lines[tapLine & 1][tapLine < 2 ? delay1 : (tapLine < 4 ? allpass2 : delay2)];
}

// Same mapping as the overload above and as tapLineLength; all three have to change together, or a
// ring would be sized by one line and read as another.
const DelayRing& Tank::tapLineRing (int tapLine) const noexcept
{
    return lines[tapLine & 1][tapLine < 2 ? delay1 : (tapLine < 4 ? allpass2 : delay2)];
}

// Uses the same two tables as outputTapRing, so the coefficients belong to the ring that is read.
const CubicWindows& Tank::outputTapWindows (int k) const noexcept
{
    return lineWindows[kOutputTapHalf[k]][kOutputTapLine[k]];
}

const DelayRing& Tank::outputTapRing (int k) const noexcept
{
    // The taps in the order 266, 2974, 1913, 1996, 1990, 187, 1066 (left) and 353, 3627,
    // 1228, 2673, 2111, 335, 121 (right).
    return lines[kOutputTapHalf[k]][kOutputTapLine[k]];
}

int Tank::tapLineLength (int tapLine) const noexcept
{
    return lineLength[tapLine & 1][tapLine < 2 ? delay1 : (tapLine < 4 ? allpass2 : delay2)];
}

// Derives lengths, depths, seeds and gains from the configuration and sample rate, and allocates
// the rings. It allocates memory, and it ends in reset, so a sounding tail is lost. Rings are
// sized before the window tables, which copy their sizes.
void Tank::prepare (const TankConfig& c, double fs)
{
    config = c;
    sampleRate = fs;
#if HALVORNE_TANK_AVX
    // Asked of the processor at run time, because the binary may run on one without AVX, where the
    // 256-bit reads would be illegal instructions.
    useAvx = __builtin_cpu_supports ("avx");
#endif
    // Samples at this rate for one reference sample, stretched by the size. Line lengths,
    // excursion and output taps share it, so they keep their proportions.
    scale = fs / kReferenceRate * c.size;
    randomExcursion = c.randomExcursion != 0;
    plateChain = c.plateChain != 0;
    wander = c.wander != 0;
    decayDiffusion1 = (float) (0.7 * c.decayDiffusion);
    input.prepare (fs);

    // Plate chain: prime lengths so that the eight allpasses share no common period.
    for (int i = 0; i < 8; ++i)
    {
        int j = (int) std::ceil (kPlateChainMs[i] * 0.001 * fs);
        // With 0.7 ms at 48000 Hz the product is 33.6, rounded up to 34, and the next prime is 37.
        j = std::max (j, 2);
        while (! isPrime (j))
            ++j;
        plateAllpassLength[i] = j;
        // A chain that is off keeps a token ring only; renderInputPath does not run it then.
        plateAllpass[i].allocate (plateChain ? (long long) j + 8 : 16);
    }
    // Adapts the coefficient to the rate: -0.9 at 48000 Hz and about -0.949 at 96000 Hz, where two
    // steps together give the decay of one at 48000.
    plateFirstOrderCoef = (float) (-std::pow (0.9, 48000.0 / fs));

    wanderABase = wander ? fs * 0.0008 * c.wanderDepth : 0.0;
    wanderBBase = wander ? fs * 0.001 * c.wanderDepth : 0.0;
    // Room for twice the base depth on top of the line length. At 48000 Hz and a wander depth of 1
    // the base is 38.4 samples, so the margin is 77 + 12 = 89.
    const long long margin = (long long) std::ceil (2.0 * wanderABase) + 12;

    // Per-sample one-pole coefficients with time constants of 50 ms and 500 ms, used by glide.
    smooth50 = 1.0 - std::exp (-1.0 / (0.05 * fs));
    smooth500 = 1.0 - std::exp (-1.0 / (0.5 * fs));
    firstConfig = true;

    for (int i = 0; i < 4; ++i)
    {
        diffuserLength[i] = c.diffuserSize == 1.0 ? lengthFor (kDiffuserReference[i], scale)
                                                  : lengthFor (kDiffuserReference[i], scale * c.diffuserSize);
        diffusers[i].allocate ((long long) diffuserLength[i] + 8);
    }

    // Leaves 40 scaled reference samples for each unit of excursion, against a base excursion of
    // 16, and does not shrink when excursion is below 1.
    const long long excursionRoom = (long long) std::ceil (std::max (c.excursion, 1.0)
                                                           * (double) std::max (1L, std::lround (40.0 * scale)));
    for (int h = 0; h < 2; ++h)
    {
        for (int l = 0; l < 4; ++l)
        {
            lineLength[h][l] = lengthFor (kLineReference[h][l], scale);
            lines[h][l].allocate (l == modAllpass ? (long long) lineLength[h][l] + excursionRoom + 8
                                                  : (long long) lineLength[h][l] + margin);
        }
    }

    // modRate is a divisor for the segment times and must be above 0. At 2 Hz the excursion walks
    // get a minimum of 0.25 s and a span of 0.75 s.
    const double rate = c.modRate;
    excursionWalk[0].setup (0x9e3779b9u, fs, 0.5 / rate, 1.5 / rate);
    excursionWalk[1].setup (0x7f4a7c15u, fs, 0.5 / rate, 1.5 / rate);
    for (int k = 0; k < 6; ++k)
        wanderA[k].setup (0xc37d6e4au + (std::uint32_t) k * kGolden, fs, 0.5 / rate, 1.5 / rate);
    for (int k = 0; k < 14; ++k)
        wanderB[k].setup (0x0ac616aeu + (std::uint32_t) k * kGolden, fs, 1.0 / rate, 2.0 / rate);

    excursionBase = 16.0 * scale * c.excursion;
    earlyDepthBase = c.earlyModMs * 0.001 * fs;

    for (int k = 0; k < 14; ++k)
        outputTap[k] = lengthFor (kOutputTapReference[k], scale);

    for (int side = 0; side < 2; ++side)
    {
        const TapSpec* list = side == 0 ? c.tapListLeft : c.tapListRight;
        // A null list or a negative count gives no taps. An empty left list is what makes readTaps
        // and coreChunkLength fall back on the fourteen fixed taps.
        const int count = list != nullptr ? std::max (0, c.tapCount) : 0;
        taps[side].assign ((std::size_t) count, RuntimeTap {});
        tapWalks[side].assign ((std::size_t) count, RandomWalk {});
        for (int j = 0; j < count; ++j)
        {
            const auto& spec = list[j];
            auto& tap = taps[side][(std::size_t) j];
            // tapLineRing and tapLineLength know six indices only.
            tap.line = std::clamp (spec.line, 0, 5);
            tap.delay = lengthFor (spec.delay, scale);
            // Decibels to amplitude, with the sign applied: -5 dB and sign 1 give about 0.562.
            tap.gain = (float) (std::pow (10.0, spec.db / 20.0) * spec.sign);
            tap.depth = spec.modMs * 0.001 * fs;
            tapWalks[side][(std::size_t) j].setup ((std::uint32_t) (j + 1) * kGolden + (std::uint32_t) side * 0x632be5abu + 0x2c1b3c6du,
                                                   fs, 1.0, 2.0);

            const long long needed = (long long) tap.delay + (long long) std::ceil (2.0 * tap.depth) + 16;
            auto& ring = tapLineRing (tap.line);
            // Several taps and the tank itself share a ring, so it only ever grows here. The new
            // size covers the line's own length and wander as well as this tap, because allocate
            // replaces the size set earlier.
            if (ring.size() < needed)
            {
                const long long grow = std::max ((long long) tapLineLength (tap.line) + (long long) std::ceil (2.0 * wanderABase) + 4,
                                                 (long long) tap.delay + (long long) std::ceil (2.0 * tap.depth) + 8);
                ring.allocate (grow + 8);
            }
        }
    }

    if (c.earlyTaps > 0)
    {
        const double D = earlyDepthBase;
        // Every position is above m0 = 2D + 3, so an offset of up to twice the base depth still
        // leaves a read above the floor of 2 that the cubic reads impose.
        const double m0 = 2.0 * D + 3.0;
        const double m1 = c.earlySpanMs * 0.001 * fs + m0;
        // The farthest tap plus twice the depth, with some slots to spare for the cubic's
        // neighbours.
        earlyRing.allocate ((long long) std::ceil (2.0 * D + m1) + 16);
        earlyWindows.allocate (earlyRing.size());
        // buildEarlyCluster wants fractions of the span. For a span of 0 or less both become 0,
        // and since h is above 0 for each tap, the whole cluster gets gain 0.
        const double hold = c.earlySpanMs > 0.0 ? c.earlyHoldMs / c.earlySpanMs : 0.0;
        const double decay = c.earlySpanMs > 0.0 ? std::max (0.1, c.earlyDecayMs) / c.earlySpanMs : 0.0;
        // Rounds the division up and caps it: 30 taps at 4 per walk need (30 + 3) / 4 = 8 walks.
        const int walks = std::min (kMaxEarlyWalks, (c.earlyTaps + std::max (1, c.earlyTapsPerMod) - 1) / std::max (1, c.earlyTapsPerMod));
        for (int side = 0; side < 2; ++side)
        {
            // The two sides differ in their seed alone, which gives them different signs and
            // positions within the same span and envelope.
            buildEarlyCluster (c.earlyTaps, c.seed + (side == 0 ? 0x7000u : 0xe000u), m0, m1, hold, decay,
                               earlyPosition[side], earlyGain[side]);
            // Applied after the normalisation, so earlyGain sets the level of the whole cluster
            // regardless of the number of taps.
            for (auto& g : earlyGain[side])
                g = (float) (g * c.earlyGain);
            earlyWalks[side].assign ((std::size_t) walks, RandomWalk {});
            for (int k = 0; k < walks; ++k)
            {
                const std::uint32_t s = side == 0 ? c.seed + (std::uint32_t) (k + 1) * 0x3c6ef372u
                                                  : c.seed + 0x3c6f91a9u + (std::uint32_t) k * 0x3c6ef372u;
                earlyWalks[side][(std::size_t) k].setup (s, fs, c.earlyModPeriod, 2.0 * c.earlyModPeriod);
            }
        }

        // Taps share walks in runs of earlyTapsPerMod; the last walk takes all taps past the table.
        const int perWalk = std::max (1, c.earlyTapsPerMod);
        earlyTapWalk.resize ((std::size_t) c.earlyTaps);
        for (int j = 0; j < c.earlyTaps; ++j)
            earlyTapWalk[(std::size_t) j] = std::min (j / perWalk, kMaxEarlyWalks - 1);
        // Distance of the farthest tap; renderEarly compares it with the ring size to choose
        // between its two ways of rendering.
        earlyReach = 0.0;
        for (int side = 0; side < 2; ++side)
            for (double position : earlyPosition[side])
                earlyReach = std::max (earlyReach, position);
    }
    else
    {
        // Everything left from an earlier configuration is emptied. renderInputPath and renderCore
        // look at earlyPosition[0] to see whether there is an early part.
        earlyTapWalk.clear();
        earlyReach = 0.0;
        earlyRing.allocate (16);
        earlyWindows.allocate (16);
        for (int side = 0; side < 2; ++side)
        {
            earlyPosition[side].clear();
            earlyGain[side].clear();
            earlyWalks[side].clear();
        }
    }

    // The window tables serve the wandering line reads and the fixed output taps. Without wander
    // those reads fall on whole samples, and taps from a list use readRow, so no table is kept in
    // either case. The modulated allpass is read by readRow too.
    windowed = wander && taps[0].empty();
    for (int h = 0; h < 2; ++h)
        for (int l = 0; l < 4; ++l)
            lineWindows[h][l].allocate (windowed && l != modAllpass ? lines[h][l].size() : 0);

    // Matched first-order low-pass: unity at 0 Hz, the analog section's gain at Nyquist.
    customBandwidth = c.dampingScale != 1.0 || c.bandwidthScale != 1.0;
    {
        // The cap keeps the corner below Nyquist, and with it B below 0, which the choice of root
        // further down depends on.
        const double f = std::min (c.bandwidthScale * 17779.99609375, 0.45 * fs);
        const double Dn = 0.5 * fs / f;
        // Gain of an analog first-order low-pass with corner f at Nyquist, where the frequency is
        // Dn times f.
        const double r = 1.0 / std::sqrt (Dn * Dn + 1.0);
        const double cw = std::cos (2.0 * kPi * f / fs);
        const double P = (r * r / 2.0) * (1.0 - cw);
        const double Q = 0.5 * (1.0 + cw);
        // Asking for half power at f turns the squared response into A * k^2 + B * k + A = 0; P
        // and Q carry its Nyquist and 0 Hz shares.
        const double A = P + Q - 0.5;
        const double B = 2.0 * (P - Q) + cw;
        const double S = std::sqrt (std::max (B * B - 4.0 * A * A, 0.0));
        // The two roots multiply to 1. As B is negative, this form picks the one of smaller
        // magnitude, which puts the pole within the unit circle.
        const double k = S - B > 1e-12 ? 2.0 * A / (S - B) : 0.0;
        // b0 + b1 equals 1 - k, the same as 1 + a1, so the gain at 0 Hz is 1. At Nyquist (b0 - b1)
        // / (1 - a1) leaves r.
        bwB0 = ((1.0 - k) + (1.0 + k) * r) / 2.0;
        bwB1 = ((1.0 - k) - (1.0 + k) * r) / 2.0;
        bwA1 = -k;
    }

    crossMix = (float) c.crossMix;
    // Last, since it clears the rings and restarts the walks in the sizes and with the seeds set
    // above.
    reset();
}

// Silences all delay and filter memory and rewinds the walks, so equal input and settings give
// equal output again. It keeps the lengths and allocations from prepare.
void Tank::reset()
{
    for (auto& d : diffusers)
        d.clear();
    for (auto& half : lines)
        for (auto& l : half)
            l.clear();
    for (auto& half : lineWindows)
        for (auto& w : half)
            w.clear();
    for (auto& p : plateAllpass)
        p.clear();
    earlyRing.clear();
    earlyWindows.clear();
    for (auto& s : plateFirstOrder)
        s = 0.0f;
    dampingState[0] = dampingState[1] = 0.0f;
    bandwidthState = 0.0f;
    bwZ1 = 0.0f;

    for (auto& w : excursionWalk)
        w.restart();
    for (auto& w : wanderA)
        w.restart();
    for (auto& w : wanderB)
        w.restart();
    for (int side = 0; side < 2; ++side)
    {
        for (auto& w : tapWalks[side])
            w.restart();
        for (auto& w : earlyWalks[side])
            w.restart();
    }

    // The gliding values jump to their targets, so the first samples after a reset do not sweep
    // from old depths.
    excursionCurrent = excursionTarget;
    wanderACurrent = wanderATarget;
    wanderBCurrent = wanderBTarget;
    earlyDepthCurrent = earlyDepthTarget;
    tapModScaleCurrent = tapModScaleTarget;
    sanitiseCounter = 0;
    input.reset();
}

// Cuts the block into runs of at most kRunLength, the limit of the row buffers. The input path
// comes first because renderCore takes runInput and runEarly from it. A run's input is read
// completely before its output is written.
void Tank::process (const float* inL, const float* inR, float* outL, float* outR, int n)
{
    for (int done = 0; done < n;)
    {
        const int run = std::min (kRunLength, n - done);
        renderInputPath (inL + done, inR + done, run);
        renderCore (outL + done, outR + done, run);
        done += run;
    }
}

// Runs twenty first-order allpasses with the same coefficient in place, z holding one state per
// stage. All stages advance at once on successive samples, so n samples take n + 19 steps, yet the
// output is not delayed: sample s leaves stage 19 at step s + 19 and is stored back at index s.
void Tank::firstOrderCascade (float* io, int n, float g, float (&z)[20]) noexcept
{
    constexpr int stages = 20;
    if (n <= 0)
        return;

#if HALVORNE_TANK_SSE
    // Five vectors of four stages, each taking its input from the lane below. At step t,
    // stage k works on sample t - k; while the wavefront fills and drains, the stages with no
    // sample keep their state.
    const __m128 gv = _mm_set1_ps (g);
    const __m128 signMask = _mm_set1_ps (-0.0f);
    const __m128 tiny = _mm_set1_ps (1e-15f);
    __m128 o[5], zv[5], stage[5];
    for (int v = 0; v < 5; ++v)
    {
        o[v] = _mm_setzero_ps();
        zv[v] = _mm_loadu_ps (z + 4 * v);
        // _mm_set_ps takes the highest lane first, so lane 0 of vector v is stage 4v. These
        // numbers are what the busy test compares.
        stage[v] = _mm_set_ps ((float) (4 * v + 3), (float) (4 * v + 2), (float) (4 * v + 1), (float) (4 * v));
    }
    auto step = [&] (int t, bool partial) noexcept {
        const __m128 newest = _mm_set1_ps ((float) t), oldest = _mm_set1_ps ((float) (t - n + 1));
        // From the last vector to the first, because each one needs the top lane that o[v - 1]
        // still holds from the previous step.
        for (int v = 4; v >= 0; --v)
        {
            const __m128 carry = v == 0 ? _mm_set_ss (t < n ? io[t] : 0.0f) : _mm_shuffle_ps (o[v - 1], o[v - 1], _MM_SHUFFLE (3, 3, 3, 3));
            // Moves each stage's previous output up one lane, into the stage after it; the lane
            // freed at the bottom takes carry.
            const __m128 shifted = _mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (o[v]), 4));
            const __m128 x = _mm_move_ss (shifted, carry);
            const __m128 y = _mm_add_ps (_mm_mul_ps (gv, x), zv[v]);
            const __m128 w = _mm_sub_ps (x, _mm_mul_ps (gv, y));
            // The same threshold as flush, done by mask: lanes with a magnitude below tiny become
            // 0.
            const __m128 flushed = _mm_andnot_ps (_mm_cmplt_ps (_mm_andnot_ps (signMask, w), tiny), w);
            if (partial)
            {
                // Stage k has a sample only while t - n + 1 <= k <= t. With n = 4 and t = 10 those
                // are stages 7 to 10. The output of an idle stage needs no mask, because the stage
                // it would enter at the next step is idle too.
                const __m128 busy = _mm_and_ps (_mm_cmple_ps (stage[v], newest), _mm_cmpge_ps (stage[v], oldest));
                zv[v] = _mm_or_ps (_mm_and_ps (busy, flushed), _mm_andnot_ps (busy, zv[v]));
            }
            else
            {
                zv[v] = flushed;
            }
            o[v] = y;
        }
        // Index t - 19 lies behind the input index t, so no input sample is overwritten before it
        // has been read.
        if (t >= stages - 1)
            io[t - (stages - 1)] = _mm_cvtss_f32 (_mm_shuffle_ps (o[4], o[4], _MM_SHUFFLE (3, 3, 3, 3)));
    };
    int t = 0;
    // For n below 19 the middle loop has no steps, and the masked loops alone do the work: filling
    // up to n, then draining.
    for (; t < std::min (stages - 1, n); ++t)
        step (t, true);
    for (; t < n; ++t)
        step (t, false);
    for (; t < n + stages - 1; ++t)
        step (t, true);
    for (int v = 0; v < 5; ++v)
        _mm_storeu_ps (z + 4 * v, zv[v]);
#else
    // out[k]: what stage k produced in the previous step, waiting to enter stage k + 1.
    float out[stages] {};
    // Kept apart from out so that a stage sees its predecessor's output of the previous step, not
    // the one just made in this step.
    float next[stages];
    for (int t = 0; t < n + stages - 1; ++t)
    {
        const int first = std::max (0, t - n + 1);      // stages whose sample t - k lies in 0..n-1
        const int last = std::min (stages - 1, t);
        for (int k = first; k <= last; ++k)
        {
            const float x = k == 0 ? io[t] : out[k - 1];
            const float y = g * x + z[k];
            z[k] = flush (x - g * y);
            next[k] = y;
        }
        for (int k = first; k <= last; ++k)
            out[k] = next[k];
        if (last == stages - 1)
            io[t - (stages - 1)] = out[stages - 1];
    }
#endif
}

// Fills runInput with the mono tank signal: input stage, bandwidth low-pass, then either the plate
// chain or the four diffusers. renderEarly taps the result, so the early cluster is diffused as
// well. n must not exceed kRunLength.
void Tank::renderInputPath (const float* inL, const float* inR, int n) noexcept
{
    const float fb0 = (float) bwB0, fb1 = (float) bwB1, fa1 = (float) bwA1;
    float* d = runInput;

    // The input stage's sections are the only ones in the tank; they are cleaned every 64 samples.
    for (int i = 0; i < n;)
    {
        // Pieces end on the 64-sample grid, and the counter persists between calls, so cleaning
        // does not depend on the block size. With the counter at 40, the first piece is 24
        // samples.
        const int m = std::min (n - i, 64 - sanitiseCounter);
        input.process (inL + i, inR + i, d + i, m);
        i += m;
        sanitiseCounter += m;
        if (sanitiseCounter >= 64)
        {
            sanitiseCounter = 0;
            input.sanitise();
        }
    }

    for (int i = 0; i < n; ++i)
    {
        const float x = d[i];
        // The plain one-pole keeps running when the custom filter supplies the output, so its
        // state stays current.
        bandwidthState = flush (bandwidth * x + (1.0f - bandwidth) * bandwidthState);
        float x0 = bandwidthState;
        if (customBandwidth)
        {
            // Transposed direct form II: one state carries b1 * x - a1 * y over to the next
            // sample.
            const float y = fb0 * x + bwZ1;
            bwZ1 = fb1 * x - fa1 * y;
            if (std::abs (bwZ1) < 1e-15f)
                bwZ1 = 0.0f;
            x0 = y;
        }
        d[i] = x0;
    }

    // Each allpass keeps its own ring and state, so running them one after another over the
    // run gives what running them per sample gives.
    if (plateChain)
    {
        firstOrderCascade (d, n, plateFirstOrderCoef, plateFirstOrder);
        for (int k = 0; k < 8; ++k)
            schroederRun (plateAllpass[k], plateAllpassLength[k], plateAllpassGain, d, n);
    }
    else
    {
        // The first two diffusers share one gain and the last two another, in the order of
        // kDiffuserReference.
        const float gains[4] { inputDiffusion1, inputDiffusion1, inputDiffusion2, inputDiffusion2 };
        for (int k = 0; k < 4; ++k)
            schroederRun (diffusers[k], diffuserLength[k], gains[k], d, n);
    }

    if (! earlyPosition[0].empty())
        renderEarly (d, n);
}

namespace
{
/** DelayRing::readCubic of a ring whose counter stood at c, with the same arithmetic. */
inline float cubicAt (const float* b, int mask, RingCounter c, double p) noexcept
{
    // Splits the position: y0 lies at distance i and y1 one sample older, and f moves from the
    // first to the second. For c = 100 and p = 5.25 the slots are 93, 94, 95 and 96 for y2, y1, y0
    // and ym1, with f = 0.25.
    const int i = (int) p;
    const double f = p - (double) i;
    // At the smallest position callers pass, 2, the newest slot of the window is c - 1, so slot c
    // itself is not needed.
    const int first = (int) ((c - (RingCounter) i - 2) & (RingCounter) mask);
    const double y2 = b[first];
    const double y1 = b[(first + 1) & mask];
    const double y0 = b[(first + 2) & mask];
    const double ym1 = b[(first + 3) & mask];
    const double c1 = 0.5 * (y1 - ym1);
    const double c2 = ym1 - 2.5 * y0 + 2.0 * y1 - 0.5 * y2;
    const double c3 = 0.5 * (y2 - ym1) + 1.5 * (y0 - y1);
    // Horner form of the Catmull-Rom cubic: it gives y0 at f = 0 and y1 at f = 1.
    return (float) (y0 + f * (c1 + f * (c2 + f * c3)));
}
} // namespace

// Renders the early cluster of both sides into runEarly. Normally it advances the glide and the
// walks for a whole chunk, writes the chunk into the ring and reads it back in renderEarlyChunk; a
// ring too small for that gets one sample at a time.
void Tank::renderEarly (const float* d, int n) noexcept
{
    const int walks = std::min ((int) std::min (earlyWalks[0].size(), earlyWalks[1].size()), kMaxEarlyWalks);
    const int count = (int) std::min ({ earlyPosition[0].size(), earlyPosition[1].size(), earlyTapWalk.size() });

    for (int start = 0; start < n; start += kReadChunk)
    {
        const int m = std::min (kReadChunk, n - start);

        // Writing the chunk ahead of its reads is safe only while no read reaches back to a
        // slot the chunk overwrites (walks stay within [-1, 1]); otherwise the chunk is
        // rendered one sample at a time, reading before writing.
        const double depthBound = std::max (std::abs (earlyDepthCurrent), std::abs (earlyDepthTarget));
        // With a reach of 4000, a depth of 40 and a chunk of 32 the sum is 4080, which fits a ring
        // of 4096. Written as a negated comparison, the test also sends a NaN sum to the
        // sample-by-sample path.
        if (! (earlyReach + depthBound + (double) m + 8.0 <= (double) earlyRing.size()))
        {
            for (int i = start; i < start + m; ++i)
            {
                earlyDepthCurrent = flushTiny (earlyDepthCurrent + (earlyDepthTarget - earlyDepthCurrent) * smooth500);
                double walkL[kMaxEarlyWalks] {}, walkR[kMaxEarlyWalks] {};
                for (int k = 0; k < walks; ++k)
                    RandomWalk::stepPair (earlyWalks[0][(std::size_t) k], earlyWalks[1][(std::size_t) k], walkL[k], walkR[k]);

                float sumL = 0.0f, sumR = 0.0f;
                for (int j = 0; j < count; ++j)
                {
                    const int k = earlyTapWalk[(std::size_t) j];
                    float rL, rR;
                    readCubicPair (earlyRing, std::max (earlyPosition[0][(std::size_t) j] + earlyDepthCurrent * walkL[k], 2.0),
                                   earlyRing, std::max (earlyPosition[1][(std::size_t) j] + earlyDepthCurrent * walkR[k], 2.0), rL, rR);
                    sumL += earlyGain[0][(std::size_t) j] * rL;
                    sumR += earlyGain[1][(std::size_t) j] * rR;
                }
                runEarly[0][i] = sumL;
                runEarly[1][i] = sumR;
                // After the reads, so the oldest slot is still intact when a tap asks for it.
                earlyRing.writeFlushed (d[i]);
                // This path does not read the table, but a later chunk may take the other path and
                // needs it to match the ring.
                earlyWindows.update (earlyRing, 1);
            }
            continue;
        }

        // The walks only need the tap count's share of the table; walks past the list read 0.
        const int usedWalks = count > 0 ? earlyTapWalk[(std::size_t) (count - 1)] + 1 : 0;
        double depth[kReadChunk];
        glide (earlyDepthCurrent, earlyDepthTarget, smooth500, depth, m);
        // Walks that no tap uses are still advanced, so each walk's position keeps following the
        // sample count.
        for (int k = 0; k < std::max (walks, usedWalks); ++k)
        {
            double vL[kReadChunk] {}, vR[kReadChunk] {};
            if (k < walks)
            {
                earlyWalks[0][(std::size_t) k].fill (vL, m);
                earlyWalks[1][(std::size_t) k].fill (vR, m);
            }
            if (k < usedWalks)
            {
                for (int i = 0; i < m; ++i)
                {
                    earlyOffset[0][k][i] = depth[i] * vL[i];
                    earlyOffset[1][k][i] = depth[i] * vR[i];
                }
            }
        }

        // The writes come first because a short tap late in the chunk can reach samples from the
        // chunk's own start. The table is updated before the reads for the same reason.
        for (int i = start; i < start + m; ++i)
            earlyRing.writeFlushed (d[i]);
        earlyWindows.update (earlyRing, m);

        renderEarlyChunk (start, m);
    }
}

#if HALVORNE_TANK_SSE
namespace
{
/** cubicAt for four consecutive samples (counters c .. c + 3) at positions p[0..3]. */
HALVORNE_TANK_NOINLINE __m128 cubicAtFour (const float* b, int mask, RingCounter c, const double* p) noexcept
{
    // The highest lane comes first in _mm_set_ps. Each sample has its own counter, one more than
    // its neighbour's.
    return _mm_set_ps (cubicAt (b, mask, c + 3u, p[3]), cubicAt (b, mask, c + 2u, p[2]),
                       cubicAt (b, mask, c + 1u, p[1]), cubicAt (b, mask, c, p[0]));
}

/** Catmull-Rom of two lanes, with readCubic's arithmetic. */
inline __m128 cubicTwo (__m128d y2, __m128d y1, __m128d y0, __m128d ym1, __m128d f) noexcept
{
    const __m128d c1 = _mm_mul_pd (_mm_set1_pd (0.5), _mm_sub_pd (y1, ym1));
    const __m128d c2 = _mm_sub_pd (_mm_add_pd (_mm_sub_pd (ym1, _mm_mul_pd (_mm_set1_pd (2.5), y0)), _mm_mul_pd (_mm_set1_pd (2.0), y1)),
                                   _mm_mul_pd (_mm_set1_pd (0.5), y2));
    const __m128d c3 = _mm_add_pd (_mm_mul_pd (_mm_set1_pd (0.5), _mm_sub_pd (y2, ym1)), _mm_mul_pd (_mm_set1_pd (1.5), _mm_sub_pd (y0, y1)));
    return _mm_cvtpd_ps (_mm_add_pd (y0, _mm_mul_pd (f, _mm_add_pd (c1, _mm_mul_pd (f, _mm_add_pd (c2, _mm_mul_pd (f, c3)))))));
}

/** Cubic reads at max(position + offset[i], 2) for four consecutive samples i = 0..3 of one
    ring, c its counter at the first. While the four share the integer part of their position
    and their windows do not wrap, the windows are one slot apart: fast (first, fLo, fHi) reads
    them from the first sample's oldest slot and the four fractions. Otherwise each sample is
    read alone.
*/
template <typename Fast>
inline __m128 readFour (const float* b, int mask, RingCounter c, double position, const double* offset, Fast fast) noexcept
{
    const __m128d two = _mm_set1_pd (2.0);
    const __m128d pos = _mm_set1_pd (position);
    const __m128d pLo = _mm_max_pd (two, _mm_add_pd (pos, _mm_loadu_pd (offset)));
    const __m128d pHi = _mm_max_pd (two, _mm_add_pd (pos, _mm_loadu_pd (offset + 2)));
    // Each conversion yields two integers in its lower half; together they are the four whole
    // positions.
    const __m128i whole = _mm_unpacklo_epi64 (_mm_cvttpd_epi32 (pLo), _mm_cvttpd_epi32 (pHi));
    const int i0 = _mm_cvtsi128_si32 (whole);
    const int first = (int) ((c - (RingCounter) i0 - 2) & (RingCounter) mask);
    // The fast read touches slots first to first + 6, four windows of four that overlap. With a
    // mask of 1023, first = 1017 ends at slot 1023 and is allowed, while 1018 would run past the
    // buffer and takes the single reads.
    if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (whole, _mm_set1_epi32 (i0))) != 0xffff || first > mask - 6)
    {
        alignas (16) double p[4];
        _mm_store_pd (p, pLo);
        _mm_store_pd (p + 2, pHi);
        return cubicAtFour (b, mask, c, p);
    }
    const __m128d wholeD = _mm_set1_pd ((double) i0);
    return fast (first, _mm_sub_pd (pLo, wholeD), _mm_sub_pd (pHi, wholeD));
}

/** readFour from the ring itself: four loads give y2, y1, y0, ym1 of all four samples. */
inline __m128 cubicFour (const float* b, int mask, RingCounter c, double position, const double* offset) noexcept
{
    return readFour (b, mask, c, position, offset, [b] (int first, __m128d fLo, __m128d fHi) {
        const float* w = b + first;
        // Lane s of each load belongs to sample s: v2 holds the four y2 values, v1 the four y1
        // values, and so on. The arithmetic is in doubles, hence the split into two halves.
        const __m128 v2 = _mm_loadu_ps (w), v1 = _mm_loadu_ps (w + 1), v0 = _mm_loadu_ps (w + 2), vm1 = _mm_loadu_ps (w + 3);
        const __m128 lo = cubicTwo (_mm_cvtps_pd (v2), _mm_cvtps_pd (v1), _mm_cvtps_pd (v0), _mm_cvtps_pd (vm1), fLo);
        const __m128 hi = cubicTwo (_mm_cvtps_pd (_mm_movehl_ps (v2, v2)), _mm_cvtps_pd (_mm_movehl_ps (v1, v1)),
                                    _mm_cvtps_pd (_mm_movehl_ps (v0, v0)), _mm_cvtps_pd (_mm_movehl_ps (vm1, vm1)), fHi);
        return _mm_movelh_ps (lo, hi);
    });
}

/** readFour with the coefficients taken from the ring's window table. */
inline __m128 cubicFourWindowed (const float* b, const CubicWindows& windows, int mask, RingCounter c, double position,
                                 const double* offset) noexcept
{
    return readFour (b, mask, c, position, offset, [b, &windows] (int first, __m128d fLo, __m128d fHi) {
        // Only y0 comes from the ring. The table is indexed by the window's oldest slot, so the
        // entries from first to first + 3 serve the four samples.
        const __m128 v0 = _mm_loadu_ps (b + first + 2);
        const double* c1 = windows.c1.data() + first;
        const double* c2 = windows.c2.data() + first;
        const double* c3 = windows.c3.data() + first;
        auto horner = [] (__m128d y0, __m128d f, __m128d k1, __m128d k2, __m128d k3) {
            return _mm_cvtpd_ps (_mm_add_pd (y0, _mm_mul_pd (f, _mm_add_pd (k1, _mm_mul_pd (f, _mm_add_pd (k2, _mm_mul_pd (f, k3)))))));
        };
        const __m128 lo = horner (_mm_cvtps_pd (v0), fLo, _mm_loadu_pd (c1), _mm_loadu_pd (c2), _mm_loadu_pd (c3));
        const __m128 hi = horner (_mm_cvtps_pd (_mm_movehl_ps (v0, v0)), fHi, _mm_loadu_pd (c1 + 2), _mm_loadu_pd (c2 + 2),
                                  _mm_loadu_pd (c3 + 2));
        return _mm_movelh_ps (lo, hi);
    });
}
} // namespace
#endif

#if HALVORNE_TANK_AVX
namespace
{
/** cubicFour in one 256-bit vector, same arithmetic per lane. */
__attribute__ ((target ("avx"))) inline __m128 cubicFourAvx (const float* b, int mask, RingCounter c, double position,
                                                             const double* offset) noexcept
{
    const __m256d p = _mm256_max_pd (_mm256_set1_pd (2.0), _mm256_add_pd (_mm256_set1_pd (position), _mm256_loadu_pd (offset)));
    const __m128i whole = _mm256_cvttpd_epi32 (p);
    const int i0 = _mm_cvtsi128_si32 (whole);
    const int first = (int) ((c - (RingCounter) i0 - 2) & (RingCounter) mask);
    // The same limits as in readFour: one shared whole position, and seven slots without a wrap.
    if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (whole, _mm_set1_epi32 (i0))) != 0xffff || first > mask - 6)
    {
        alignas (32) double q[4];
        _mm256_store_pd (q, p);
        return cubicAtFour (b, mask, c, q);
    }
    const float* w = b + first;
    const __m256d y2 = _mm256_cvtps_pd (_mm_loadu_ps (w));
    const __m256d y1 = _mm256_cvtps_pd (_mm_loadu_ps (w + 1));
    const __m256d y0 = _mm256_cvtps_pd (_mm_loadu_ps (w + 2));
    const __m256d ym1 = _mm256_cvtps_pd (_mm_loadu_ps (w + 3));
    const __m256d f = _mm256_sub_pd (p, _mm256_set1_pd ((double) i0));
    const __m256d c1 = _mm256_mul_pd (_mm256_set1_pd (0.5), _mm256_sub_pd (y1, ym1));
    const __m256d c2 = _mm256_sub_pd (_mm256_add_pd (_mm256_sub_pd (ym1, _mm256_mul_pd (_mm256_set1_pd (2.5), y0)),
                                                     _mm256_mul_pd (_mm256_set1_pd (2.0), y1)),
                                      _mm256_mul_pd (_mm256_set1_pd (0.5), y2));
    const __m256d c3 = _mm256_add_pd (_mm256_mul_pd (_mm256_set1_pd (0.5), _mm256_sub_pd (y2, ym1)),
                                      _mm256_mul_pd (_mm256_set1_pd (1.5), _mm256_sub_pd (y0, y1)));
    return _mm256_cvtpd_ps (_mm256_add_pd (y0, _mm256_mul_pd (f, _mm256_add_pd (c1, _mm256_mul_pd (f, _mm256_add_pd (c2, _mm256_mul_pd (f, c3)))))));
}

/** The four-sample steps of Tank::readRow with 256-bit reads; returns the samples done. */
__attribute__ ((target ("avx"))) int readRowAvx (const float* b, int mask, RingCounter c, double position, const double* offset,
                                                 int m, float* out) noexcept
{
    // Leaves up to three samples for the scalar loop in readRow. The counter moves on by i because
    // each sample is read as of its own time.
    int i = 0;
    for (; i + 4 <= m; i += 4)
        _mm_storeu_ps (out + i, cubicFourAvx (b, mask, c + (RingCounter) i, position, offset + i));
    return i;
}
} // namespace
#endif

// Reads a chunk that is already in the ring. The counter is wound back by m so that each sample
// sees the ring at its own time, and earlyOffset has to hold that chunk's offsets.
void Tank::renderEarlyChunk (int start, int m) noexcept
{
    const int count = (int) std::min ({ earlyPosition[0].size(), earlyPosition[1].size(), earlyTapWalk.size() });
    const float* b = earlyRing.buffer.data();
    const int mask = earlyRing.mask;
    const int* tapWalk = earlyTapWalk.data();
    const double* positionsL = earlyPosition[0].data();
    const double* positionsR = earlyPosition[1].data();
    const float* gainsL = earlyGain[0].data();
    const float* gainsR = earlyGain[1].data();
    // The ring's counter as it stood before the chunk's first write.
    const RingCounter c0 = earlyRing.counter - (RingCounter) m;

    int i = 0;
#if HALVORNE_TANK_SSE
    // Four samples per step; the sums still run over the taps in order, one lane per sample.
    for (; i + 4 <= m; i += 4)
    {
        __m128 sumL = _mm_setzero_ps(), sumR = _mm_setzero_ps();
        for (int j = 0; j < count; ++j)
        {
            const __m128 rL = cubicFourWindowed (b, earlyWindows, mask, c0 + (RingCounter) i, positionsL[j], earlyOffset[0][tapWalk[j]] + i);
            const __m128 rR = cubicFourWindowed (b, earlyWindows, mask, c0 + (RingCounter) i, positionsR[j], earlyOffset[1][tapWalk[j]] + i);
            sumL = _mm_add_ps (sumL, _mm_mul_ps (_mm_set1_ps (gainsL[j]), rL));
            sumR = _mm_add_ps (sumR, _mm_mul_ps (_mm_set1_ps (gainsR[j]), rR));
        }
        _mm_storeu_ps (runEarly[0] + start + i, sumL);
        _mm_storeu_ps (runEarly[1] + start + i, sumR);
    }
#endif
    // The remaining samples, or all of them without SSE. This loop works its coefficients out from
    // the ring instead of the table.
    for (; i < m; ++i)
    {
        float sumL = 0.0f, sumR = 0.0f;
        for (int j = 0; j < count; ++j)
        {
            const int k = tapWalk[j];
            sumL += gainsL[j] * cubicAt (b, mask, c0 + (RingCounter) i, std::max (positionsL[j] + earlyOffset[0][k][i], 2.0));
            sumR += gainsR[j] * cubicAt (b, mask, c0 + (RingCounter) i, std::max (positionsR[j] + earlyOffset[1][k][i], 2.0));
        }
        runEarly[0][start + i] = sumL;
        runEarly[1][start + i] = sumR;
    }
}

// Runs the tank over runInput in chunks. Each chunk computes its offsets, reads all lines, updates
// the two halves and writes the lines, and only then reads the output taps, which may look at
// samples just written.
void Tank::renderCore (float* outL, float* outR, int n) noexcept
{
    for (int start = 0; start < n;)
    {
        // Asked before modulateChunk moves the gliding depths, since the bound has to cover their
        // values from the chunk's start onwards.
        const int m = coreChunkLength (std::min (kReadChunk, n - start));
        modulateChunk (m);
        readLines (m);
        runFigureEight (runInput + start, m);
        readTaps (outL + start, outR + start, m);

        const bool hasEarly = ! earlyPosition[0].empty();
        for (int i = 0; i < m; ++i)
        {
            float oL = outL[start + i], oR = outR[start + i];
            if (hasEarly)
            {
                oL += runEarly[0][start + i];
                oR += runEarly[1][start + i];
            }
            // Feeds a share of each side into the other from copies, so the right side does not
            // pick up the changed left. With a mix of 0.2, 1 and 0.5 become 1.1 and 0.7.
            if (crossMix != 0.0f)
            {
                const float l = oL, r = oR;
                oL = l + crossMix * r;
                oR = crossMix * l + r;
            }
            outL[start + i] = oL;
            outR[start + i] = oR;
        }
        start += m;
    }
}

// Finds the longest chunk, up to wanted, for which reading the lines before the writes and the
// taps after them gives the same samples as working one at a time. Short lines and nearly full
// rings are what lower it.
int Tank::coreChunkLength (int wanted) const noexcept
{
    // Without wander modulateChunk applies excursionTarget directly, so the glided value plays no
    // part.
    const double excursion = wander ? reach (excursionCurrent, excursionTarget) : std::abs (excursionTarget);
    const double depthA = wander ? reach (wanderACurrent, wanderATarget) : 0.0;
    const double depthB = wander ? reach (wanderBCurrent, wanderBTarget) : 0.0;

    // A line read of a chunk's last sample must find only samples written before the chunk.
    double limit = wanted;
    for (int h = 0; h < 2; ++h)
        for (int l = 0; l < 4; ++l)
            limit = std::min (limit, (double) lineLength[h][l] - (l == modAllpass ? excursion : depthA) - 4.0);

    // A tap read of a chunk's first sample must find its slots not yet overwritten by the chunk.
    if (taps[0].empty())
    {
        for (int k = 0; k < 14; ++k)
            limit = std::min (limit, (double) (outputTapRing (k).size() - outputTap[k]) - depthB - 9.0);
    }
    else
    {
        const double scale = reach (tapModScaleCurrent, tapModScaleTarget);
        for (const auto& side : taps)
            for (const auto& tap : side)
                limit = std::min (limit, (double) (tapLineRing (tap.line).size() - tap.delay) - tap.depth * scale - 9.0);
    }
    // At least 1, so that renderCore always advances.
    return limit >= 1.0 ? (int) limit : 1;
}

// Fills lineOffset and tapOffset for the next m samples and moves the walks and depths on by the
// same amount. It has to run exactly once per chunk, or the modulation would drift against the
// audio.
void Tank::modulateChunk (int m) noexcept
{
    double v[2][kReadChunk];
    excursionWalk[0].fill (v[0], m);
    excursionWalk[1].fill (v[1], m);

    if (! wander)
    {
        // The other offsets stay unset here, since readLines and readTaps then read those lines at
        // whole samples.
        for (int h = 0; h < 2; ++h)
            for (int i = 0; i < m; ++i)
                lineOffset[h][modAllpass][i] = excursionTarget * v[h][i];
        return;
    }

    double excursion[kReadChunk], depthA[kReadChunk], depthB[kReadChunk], walk[kReadChunk];
    glide (excursionCurrent, excursionTarget, smooth50, excursion, m);
    glide (wanderACurrent, wanderATarget, smooth50, depthA, m);
    glide (wanderBCurrent, wanderBTarget, smooth50, depthB, m);

    for (int h = 0; h < 2; ++h)
        for (int i = 0; i < m; ++i)
            lineOffset[h][modAllpass][i] = excursion[i] * v[h][i];

    // Walks 0, 1 move the second allpasses, 2, 3 the first delays, 4, 5 the second delays.
    for (int k = 0; k < 6; ++k)
    {
        wanderA[k].fill (walk, m);
        // The low bit of k is the half: walk 3 moves delay1 of half 1.
        double* offset = lineOffset[k & 1][k < 2 ? allpass2 : (k < 4 ? delay1 : delay2)];
        for (int i = 0; i < m; ++i)
            offset[i] = walk[i] * depthA[i];
    }
    // Filled even when taps come from a list, in which case readTaps uses tapWalks and does not
    // look at these.
    for (int k = 0; k < 14; ++k)
    {
        wanderB[k].fill (walk, m);
        for (int i = 0; i < m; ++i)
            tapOffset[k][i] = walk[i] * depthB[i];
    }
}

// Copies the delayed output of all eight lines into lineRow before anything of the chunk is
// written. coreChunkLength has made sure that no read needs a sample from the chunk itself.
void Tank::readLines (int m) noexcept
{
    for (int h = 0; h < 2; ++h)
    {
        for (int l = 0; l < 4; ++l)
        {
            const DelayRing& ring = lines[h][l];
            if (windowed && l != modAllpass)
                readRowWindowed (ring, lineWindows[h][l], ring.counter, (double) lineLength[h][l], lineOffset[h][l], m, lineRow[h][l]);
            else if (wander || l == modAllpass)
                readRow (ring.buffer.data(), ring.mask, ring.counter, (double) lineLength[h][l], lineOffset[h][l], m, lineRow[h][l]);
            else
                ring.readIntegerRow (ring.counter, lineLength[h][l], m, lineRow[h][l]);
        }
    }
}

// One pass round the loop for both halves: modulated allpass, first delay with damping and decay,
// second allpass, second delay into the other half. It works on the rows from readLines, so
// neither half sees the other's new writes.
void Tank::runFigureEight (const float* d, int m) noexcept
{
    float w[2][kReadChunk], y[2][kReadChunk], u[2][kReadChunk], w2[2][kReadChunk], o2[2][kReadChunk];

    // Each half takes the other half's second delay.
    for (int h = 0; h < 2; ++h)
    {
        const float* f = lineRow[1 - h][delay2];
        const float* mod = lineRow[h][modAllpass];
        for (int i = 0; i < m; ++i)
        {
            // The allpass signs are opposite to schroederRun: the ring takes x + g * mod and the
            // output is mod - g * w.
            w[h][i] = flush (d[i] + decayGain * f[i] + decayDiffusion1 * mod[i]);
            y[h][i] = mod[i] - decayDiffusion1 * w[h][i];
        }
    }

    // The damping low-pass is the one recursion within the chunk.
    const float keep = 1.0f - damping;
    for (int i = 0; i < m; ++i)
    {
        for (int h = 0; h < 2; ++h)
        {
            // damping weights the old state, so values nearer 1 remove more treble. Each sample
            // needs the state of the one before, so this loop has to run in order.
            dampingState[h] = flush (damping * dampingState[h] + keep * lineRow[h][delay1][i]);
            u[h][i] = dampingState[h] * decayGain;
        }
    }

    for (int h = 0; h < 2; ++h)
    {
        const float* q = lineRow[h][allpass2];
        for (int i = 0; i < m; ++i)
        {
            // This allpass has the signs of schroederRun, with decayDiffusion2 as its gain.
            w2[h][i] = flush (u[h][i] - decayDiffusion2 * q[i]);
            o2[h][i] = w2[h][i] * decayDiffusion2 + q[i];
        }
        auto* ln = lines[h];
        // The allpass rings take their inner value w, already flushed above, while the delays take
        // the allpass outputs, which are flushed on writing.
        ln[modAllpass].write (w[h], m);
        ln[delay1].writeFlushed (y[h], m);
        ln[allpass2].write (w2[h], m);
        ln[delay2].writeFlushed (o2[h], m);
        // After the writes, so that the table covers the new samples before readTaps reads through
        // it.
        if (windowed)
            for (const Line l : { delay1, allpass2, delay2 })
                lineWindows[h][l].update (ln[l], m);
    }
}

// Sums the output taps after the chunk has been written. Fixed taps use the offsets from
// modulateChunk; taps from a list advance their own walks here.
void Tank::readTaps (float* outL, float* outR, int m) noexcept
{
    if (taps[0].empty())
    {
        for (int k = 0; k < 14; ++k)
        {
            const DelayRing& ring = outputTapRing (k);
            // The ring's counter after the chunk's first sample was written.
            const RingCounter c = ring.counter - (RingCounter) m + 1u;
            // With the counter one past the sample's write, a tap of 266 is read at 267, which
            // finds the sample written 266 samples earlier.
            if (windowed)
                readRowWindowed (ring, outputTapWindows (k), c, (double) (outputTap[k] + 1), tapOffset[k], m, tapRow[k]);
            else if (wander)
                readRow (ring.buffer.data(), ring.mask, c, (double) (outputTap[k] + 1), tapOffset[k], m, tapRow[k]);
            else
                ring.readIntegerRow (c, outputTap[k] + 1, m, tapRow[k]);
        }
        for (int i = 0; i < m; ++i)
        {
            // The signs follow the order of kOutputTapReference: the first seven rows make the
            // left side, the other seven the right.
            outL[i] = 0.6f * (tapRow[0][i] + tapRow[1][i] - tapRow[2][i] + tapRow[3][i] - tapRow[4][i] - tapRow[5][i] - tapRow[6][i]);
            outR[i] = 0.6f * (tapRow[7][i] + tapRow[8][i] - tapRow[9][i] + tapRow[10][i] - tapRow[11][i] - tapRow[12][i] - tapRow[13][i]);
        }
        return;
    }

    double scale[kReadChunk], walk[kReadChunk], offset[kReadChunk];
    glide (tapModScaleCurrent, tapModScaleTarget, smooth500, scale, m);
    float* out[2] { outL, outR };
    for (int side = 0; side < 2; ++side)
    {
        float acc[kReadChunk] {}, r[kReadChunk];
        for (std::size_t j = 0; j < taps[side].size(); ++j)
        {
            const auto& tap = taps[side][j];
            const DelayRing& ring = tapLineRing (tap.line);
            const RingCounter c = ring.counter - (RingCounter) m + 1u;
            if (tap.depth > 0.0)
            {
                // A tap with depth 0 skips its walk, as nothing would use it.
                tapWalks[side][j].fill (walk, m);
                for (int i = 0; i < m; ++i)
                    offset[i] = tap.depth * scale[i] * walk[i];
                readRow (ring.buffer.data(), ring.mask, c, (double) (tap.delay + 1), offset, m, r);
            }
            else
            {
                ring.readIntegerRow (c, tap.delay + 1, m, r);
            }
            for (int i = 0; i < m; ++i)
                acc[i] += tap.gain * r[i];
        }
        for (int i = 0; i < m; ++i)
            out[side][i] = 0.6f * acc[i];
    }
}

// Reads m consecutive samples at position + offset[i], held at 2 or above. The table must be up to
// date with the ring; c is the counter at the first sample.
void Tank::readRowWindowed (const DelayRing& ring, const CubicWindows& windows, RingCounter c, double position, const double* offset,
                            int m, float* out) const noexcept
{
    const float* b = ring.buffer.data();
    const int mask = ring.mask;
    int i = 0;
#if HALVORNE_TANK_SSE
    for (; i + 4 <= m; i += 4)
        _mm_storeu_ps (out + i, cubicFourWindowed (b, windows, mask, c + (RingCounter) i, position, offset + i));
#endif
    // Up to three samples remain after the vector loop, or all m without SSE, and cubicAt derives
    // their coefficients from the ring.
    for (; i < m; ++i)
        out[i] = cubicAt (b, mask, c + (RingCounter) i, std::max (position + offset[i], 2.0));
}

// The counterpart of readRowWindowed for rings without a table, with the coefficients worked out
// for each read.
void Tank::readRow (const float* b, int mask, RingCounter c, double position, const double* offset, int m, float* out) const noexcept
{
    int i = 0;
#if HALVORNE_TANK_AVX
    if (useAvx)
        i = readRowAvx (b, mask, c, position, offset, m, out);
#endif
#if HALVORNE_TANK_SSE
    // After the AVX pass fewer than four samples are left, so this loop does work only where AVX
    // was not used.
    for (; i + 4 <= m; i += 4)
        _mm_storeu_ps (out + i, cubicFour (b, mask, c + (RingCounter) i, position, offset + i));
#endif
    for (; i < m; ++i)
        out[i] = cubicAt (b, mask, c + (RingCounter) i, std::max (position + offset[i], 2.0));
}
} // namespace quillstrand::space::engines
