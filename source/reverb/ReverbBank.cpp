/*
 * Runs one of six reverb engines, five tanks and a spring, and crossfades to another when the
 * requested mode changes. prepare comes first, since it sizes the work buffers and sets the fade
 * length; process then handles mode and decay changes and renders in chunks. A decay time passes
 * through setDecay, which turns it into a loop gain by interpolating calibrated tables and derives
 * the tank's damping and modulation from its configuration. During a switch two engines run side
 * by side, tracked by current, previous and two fade positions.
 */
#include "reverb/ReverbBank.h"

#include <algorithm>
#include <cmath>

using namespace quillstrand::space::engines;

// Plate, Hall, Ambience and Room are set in dB against -10 dB; Modulated and Spring are stored.
const float ReverbBank::kModeGains[numModes] { (float) (std::pow (10.0, 0.28 / 20.0) * 0.31622776601683794),
                                               (float) (std::pow (10.0, -0.8 / 20.0) * 0.31622776601683794),
                                               (float) (std::pow (10.0, -2.48 / 20.0) * 0.31622776601683794),
                                               (float) (std::pow (10.0, -2.5 / 20.0) * 0.31622776601683794),
                                               0.32621205f,
                                               0.31878656f };

namespace
{
constexpr double kPi = 3.14159265358979323846;

/** Decay times in seconds of the table rows' knots: 0.4 x 25^(i/10). */
constexpr double kDecayKnots[11] { 0.4, 0.551891864584486, 0.7614615754863515, 1.0506111217615068,
                                   1.4495593273553913, 2.0, 2.75945932292243, 3.807307877431757,
                                   5.253055608807536, 7.247796636776956, 10.0 };

/** Damping cutoffs in Hz of the table columns. */
constexpr double kCutoffKnots[8] { 1500, 2200, 3300, 5000, 7500, 11000, 16000, 20000 };

/** The decay grid continued below 0.4 s, descending. */
constexpr double kShortDecayKnots[4] { 0.2899118654710782, 0.21012222435230138, 0.1522923150972703,
                                       0.11037837291689719 };

/** Calibrated loop gains of the two cutoff columns each row is read at, per decay knot. */
constexpr double kPlateColumns[11][2] {
    { 0.005, 0.005 }, { 0.005, 0.005 }, { 0.15533364562853308, 0.1540705397217914 },
    { 0.2616360865624653, 0.25964640716692766 }, { 0.38321451652809513, 0.3798112628718979 },
    { 0.5151909079416819, 0.5113686896486582 }, { 0.6214735625171476, 0.6171226343199907 },
    { 0.7145267357185604, 0.7098375988359918 }, { 0.7940020956073398, 0.7884991872143622 },
    { 0.849577144986423, 0.843971393544208 }, { 0.8908080047732084, 0.8856202976720772 } };
constexpr double kHallColumns[11][2] {
    { 0.024259834264518075, 0.02390621062541754 }, { 0.06753697163501214, 0.06664750579977295 },
    { 0.15125236408396286, 0.1499839664767012 }, { 0.253042364917909, 0.25084561898028246 },
    { 0.3854846560511954, 0.3829835222966983 }, { 0.5103368080472491, 0.5069929134664506 },
    { 0.6100901944027838, 0.6064223557205844 }, { 0.6981015273782702, 0.6941661127089049 },
    { 0.7778150137904515, 0.7737282104714257 }, { 0.8369127251983367, 0.8326715422684866 },
    { 0.8806670359113776, 0.8767463459738939 } };
constexpr double kAmbienceColumns[11][2] {
    { 0.20663622202251758, 0.20455014164794083 }, { 0.32866375631054434, 0.32534263904937566 },
    { 0.45896543954650393, 0.45333737093253035 }, { 0.5678831309070176, 0.560737494613469 },
    { 0.6603528366076113, 0.6534220893699637 }, { 0.7399225268100088, 0.7326427574119737 },
    { 0.8079222589362267, 0.800345003939391 }, { 0.8576315733258056, 0.8508855754584884 },
    { 0.8979264923423499, 0.8914114887064295 }, { 0.9287156766334045, 0.9224279860459103 },
    { 0.950354590429555, 0.9455076228271274 } };
constexpr double kRoomColumns[11][2] {
    { 0.030485865037256872, 0.03011475577904662 }, { 0.09377368296127654, 0.09274594269070917 },
    { 0.21897853830068814, 0.2169108638409637 }, { 0.33374654969701745, 0.3316542573261779 },
    { 0.4553576501615101, 0.4525965328597238 }, { 0.5746712323045595, 0.5704443139587202 },
    { 0.667099984844607, 0.6625718997169961 }, { 0.7461552297268815, 0.7415753779637487 },
    { 0.8142575748284013, 0.8099052661876304 }, { 0.8635106526035781, 0.8586565527091453 },
    { 0.9013773713032275, 0.8966978975259562 } };

/** Short-range gains at the first short knot (Hall, Ambience, Room); further knots hold 0.005. */
constexpr double kShortFirstKnot[3][2] { { 0.0157958743196707, 0.015592719034488028 },
                                         { 0.059792913034826825, 0.059012272171152055 },
                                         { 0.014669892478578958, 0.014785389594277373 } };

// Loop gains indexed by table row, decay knot and cutoff column. In decay, rows 0 to 3 share the
// plate values and rows 4, 5 and 6 hold Hall, Ambience and Room; shortDecay has only those last
// three, so its index is the row minus 4.
struct GainTables
{
    double decay[7][11][8] {};
    double shortDecay[3][4][8] {};
};

/** Fills every column of a row from the two calibrated ones: columns up to 'first' take the
    first value and the others the second. No entry is 0, so a log of any of them is finite.
*/
constexpr void fillRow (double (&row)[11][8], const double (&pairs)[11][2], int first)
{
    for (int i = 0; i < 11; ++i)
        for (int j = 0; j < 8; ++j)
            row[i][j] = j <= first ? pairs[i][0] : pairs[i][1];
}

// The split column given for a row must equal the lower column that tankLoopGain finds for that
// mode's lookup cutoff, otherwise both calibrated values would not be met. Ambience looks up
// 9090.9 Hz, between 7500 (column 4) and 11000 (column 5), hence 4.
constexpr GainTables makeTables()
{
    GainTables t;
    fillRow (t.decay[0], kPlateColumns, 3);
    fillRow (t.decay[1], kPlateColumns, 3);
    fillRow (t.decay[2], kPlateColumns, 3);
    fillRow (t.decay[3], kPlateColumns, 3);
    fillRow (t.decay[4], kHallColumns, 6);
    fillRow (t.decay[5], kAmbienceColumns, 4);
    fillRow (t.decay[6], kRoomColumns, 3);
    // Same split columns as for rows 4, 5 and 6 above; a change there has to be repeated here.
    const int first[3] { 6, 4, 3 };
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 4; ++k)
            for (int j = 0; j < 8; ++j)
                t.shortDecay[r][k][j] = k == 0 ? (j <= first[r] ? kShortFirstKnot[r][0] : kShortFirstKnot[r][1]) : 0.005;
    return t;
}

constexpr GainTables kTables = makeTables();

/** Per tank mode: table row, modulation factor, decay floor C (s), lookup cutoff D and
    damping-map cutoff E (Hz).
*/
struct DecayMapping
{
    int row;
    double modulation;
    double floor;
    double lookupCutoff;
    double dampingCutoff;
};

// Indexed by mode, in the order Plate, Hall, Ambience, Room, Modulated. Modulated reads a plate
// row and doubles the modulation.
constexpr DecayMapping kDecayMapping[5] {
    { 3, 1.0, 0.6, 5000.0, 5000.0 },
    { 4, 1.0, 0.25, 18518.51851851852, 18518.51851851852 },
    { 5, 1.0, 0.25, 9090.90909090909, 9090.90909090909 },
    { 6, 1.0, 0.25, 5563.534235554734, 5563.534235554734 },
    { 2, 2.0, 0.6, 5000.0, 5000.0 },
};

constexpr double kDampingPivot = 8889.998046875;

// Interpolates log10 of the gain between columns b and b + 1 and multiplies it by the knot's decay
// time t. In a loop of fixed length that product stays about constant as the decay changes, so it
// interpolates smoothly; the caller divides by the wanted decay time to get back to a gain.
double interpolateLogGain (const double* g, int b, double x, double t) noexcept
{
    return std::log10 (g[b + 1]) * t * x + std::log10 (g[b]) * t * (1.0 - x);
}

/** Removes non-finite samples; returns the copy. */
void copyFinite (float* dst, const float* src, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        dst[i] = std::isfinite (src[i]) ? src[i] : 0.0f;
}

// Raised-cosine fade from 0 to 1 that advances position by one per call. With a length of 960, the
// call that moves position to 480 returns 0.5. At the end position stays at length and the gain at
// 1, so further calls do no harm and callers can test position >= length for completion.
float fadeGain (int& position, int length) noexcept
{
    const int p = position + 1;
    if (p >= length)
    {
        position = length;
        return 1.0f;
    }
    const float g = position < 0 ? 0.0f : (float) std::cos (kPi * p / length) * -0.5f + 0.5f;
    position = p;
    return g;
}
} // namespace

// Sets only what differs from the TankConfig defaults. A mode outside 0 to 3 gets the Modulated
// settings.
TankConfig ReverbBank::tankConfig (int mode) noexcept
{
    TankConfig c;
    switch (mode)
    {
        case 0: // Plate
            c.plateChain = 1;
            c.wander = 1;
            break;
        case 1: // Hall
            c.size = 1.1;
            c.excursion = 0.0;
            c.dampingScale = 0.27;
            c.bandwidthScale = 0.18;
            c.inputDiffusion = 0.5;
            c.decayDiffusion = 0.6;
            c.decayDiffusion2 = 0.3;
            c.dampingFloorHz = 2000.0;
            c.tapListLeft = kHallTapsLeft;
            c.tapListRight = kHallTapsRight;
            c.tapCount = 10;
            break;
        case 2: // Ambience
            c.wander = 1;
            c.size = 0.5;
            c.excursion = 0.5;
            c.dampingScale = 0.55;
            c.bandwidthScale = 0.6;
            c.earlyTaps = 12;
            c.earlySpanMs = 60.0;
            c.earlyHoldMs = 15.0;
            c.earlyDecayMs = 18.0;
            c.earlyGain = 1.9;
            c.earlyModMs = 3.0;
            c.crossMix = 0.09;
            c.inputDiffusion = 0.5;
            c.modRate = 2.0;
            c.earlyModPeriod = 2.0;
            c.earlyTapsPerMod = 4;
            c.dampingFloorHz = 2000.0;
            break;
        case 3: // Room
            c.size = 0.9;
            c.excursion = 0.0;
            c.bandwidthScale = 0.19;
            c.decayDiffusion = 0.5;
            c.decayDiffusion2 = 0.25;
            c.dampingFloorHz = 2000.0;
            c.tapListLeft = kRoomTapsLeft;
            c.tapListRight = kRoomTapsRight;
            c.tapCount = 13;
            break;
        default: // Modulated
            c.wander = 1;
            c.wanderDepth = 2.5;
            c.modRate = 0.5;
            break;
    }
    return c;
}

SpringConfig ReverbBank::springConfig() noexcept
{
    return {};
}

// Looks up the loop gain for a decay time: first the cutoff column, then interpolation in log time
// between two decay knots. Plate at 2.0 s hits the 2.0 s knot at 5000 Hz, so the result is that
// entry, about 0.515. seconds must not be NaN, as it would reach the integer conversion of the
// knot index; setDecay takes care of that.
double ReverbBank::tankLoopGain (int mode, float seconds) noexcept
{
    const auto& map = kDecayMapping[std::clamp (mode, 0, 4)];
    const int row = map.row;
    const double s = seconds;
    // Plate and Modulated treat anything below 0.6 s as 0.6 s, the other modes stop at 0.25 s.
    const double F = s < map.floor ? map.floor : std::min (s, 10.0);
    const double D = map.lookupCutoff;

    int b = 0;
    // Counts the inner knots at or below D, which keeps b between 0 and 6 and b + 1 inside the
    // eight columns.
    for (double c : { 2200.0, 3300.0, 5000.0, 7500.0, 11000.0, 16000.0 })
        if (c <= D)
            ++b;
    const double lo = kCutoffKnots[b];
    const double hi = kCutoffKnots[b + 1];
    // Position between the two columns on a log frequency scale: 0 for Plate, since 5000 Hz is a
    // knot itself, and about 0.655 for Hall at 18518.5 Hz between 16000 and 20000.
    double x = std::log (D / lo) / std::log (hi / lo);
    x = std::isnan (x) ? 0.0 : std::clamp (x, 0.0, 1.0);

    // The plate rows have no short table, and their 0.6 s floor keeps them out of here.
    if (row >= 4 && F < 0.4)
    {
        const double F2 = std::max (F, kShortDecayKnots[3]);
        double tA, tB;
        const double *gA, *gB;
        const auto& shortRow = kTables.shortDecay[row - 4];
        if (F2 < kShortDecayKnots[0])
        {
            // The knots descend, so A is the longer time and B the shorter. For 0.25 s, c is 1 and
            // the pair is 0.290 and 0.210 s.
            const int c = F2 >= kShortDecayKnots[1] ? 1 : (F2 >= kShortDecayKnots[2] ? 2 : 3);
            tA = kShortDecayKnots[c - 1];
            tB = kShortDecayKnots[c];
            gA = shortRow[c - 1];
            gB = shortRow[c];
        }
        else
        {
            // The first interval joins the two tables: its longer end is the 0.4 s knot of the
            // main table.
            tA = 0.4;
            tB = kShortDecayKnots[0];
            gA = kTables.decay[row][0];
            gB = shortRow[0];
        }
        // Weight of the shorter knot, 0 at tA and 1 at tB; 0.25 s gives about 0.46.
        const double wB = std::log (tA / F2) / std::log (tA / tB);
        const double L = (std::log10 (gA[b]) * tA * (1.0 - x) + std::log10 (gA[b + 1]) * tA * x) * (1.0 - wB)
                       + interpolateLogGain (gB, b, x, tB) * wB;
        // Dividing by the decay time undoes the weighting by knot time. The result may not fall
        // below the gain of the shorter knot.
        return std::max (std::pow (10.0, L / F2), (1.0 - x) * gB[b] + x * gB[b + 1]);
    }

    const double F2 = std::clamp (F, 0.4, 10.0);
    // The divisor is ln 25, the log width of the range from 0.4 to 10 s, so q runs from 0 to 10 in
    // steps of one knot.
    const double q = std::log (F2 / 0.4) * 10.0 / 3.2188758248682006;
    // At 10 s q reaches 10; the cap keeps I + 1 on the last knot, and w becomes 1 there.
    const int I = std::min ((int) q, 9);
    const double w = q - I;
    const double* gI = kTables.decay[row][I];
    const double* gJ = kTables.decay[row][I + 1];
    const double L = interpolateLogGain (gI, b, x, kDecayKnots[I]) * (1.0 - w)
                   + interpolateLogGain (gJ, b, x, kDecayKnots[I + 1]) * w;
    double u = std::pow (10.0, L / F2);
    // As in the short range, the gain at the knot below is the lower limit for Hall, Ambience and
    // Room.
    if (row >= 4)
        u = std::max (u, (1.0 - x) * gI[b] + x * gI[b + 1]);
    return u;
}

// Prepares each engine for the sample rate but configures only the starting mode; the others get
// their decay when process or restart selects them.
void ReverbBank::prepare (double fs, int mode, float decaySeconds)
{
    sampleRate = fs;
    for (int m = 0; m < numModes; ++m)
    {
        // No clamped decay time can equal -1, so the first setDecay for each mode goes through.
        lastDecay[m] = -1.0f;
        modeGain[m] = kModeGains[m];
        if (m == 5)
            spring.prepare (fs);
        else
            tanks[m].prepare (tankConfig (m), fs);
    }
    // process checks the size of inputLeft to tell whether this has run, and returns 0 without
    // rendering if not.
    for (auto* b : { &inputLeft, &inputRight, &currentLeft, &currentRight, &previousLeft, &previousRight })
        b->assign (chunkSize, 0.0f);

    // Fades last 20 ms, 960 samples at 48 kHz, and at least one sample.
    const long fl = std::lround (0.02 * fs);
    fadeLength = fl < 2 ? 1 : (int) fl;
    current = std::clamp (mode, 0, numModes - 1);
    previous = -1;
    fadePosition = 0;
    // Starts with the input fade already finished, so the first engine hears its input at full
    // level at once.
    inputFadePosition = fadeLength;

    setDecay (current, decaySeconds);
    engine (current).reset();
}

// Clamps the time to 0.25 to 10 s, takes 2 s for a non-finite one and returns early if the mode
// already has that value. That makes it cheap enough for process to call each time. Unknown modes
// are ignored.
void ReverbBank::setDecay (int mode, float seconds) noexcept
{
    if (mode < 0 || mode >= numModes)
        return;
    const float s = std::isfinite (seconds) ? std::clamp (seconds, 0.25f, 10.0f) : 2.0f;
    if (lastDecay[mode] == s)
        return;
    lastDecay[mode] = s;

    if (mode == 5)
    {
        spring.configure (springConfig(), s, 0.5, 0.0);
        return;
    }

    auto& t = tanks[mode];
    const auto& map = kDecayMapping[mode];
    const auto& cfg = t.config;
    const double u = tankLoopGain (mode, s);

    // A 12 dB/oct high-pass at 150 Hz after 10 ms of pre-delay; the variant snaps on the first
    // configuration only.
    t.input.configure (12, t.firstConfig, 10.0, 150.0);
    // The limit lies below 1 so that the loop loses level on each pass; the tables themselves top
    // out at about 0.950.
    t.decayGain = std::clamp ((float) u, 0.0f, 0.97f);
    // A negative configured value means that it follows the loop gain: 0.2 gives 0.35, and from
    // 0.35 upwards it stays at 0.5.
    t.decayDiffusion2 = cfg.decayDiffusion2 >= 0.0 ? (float) cfg.decayDiffusion2
                                                    : std::clamp (t.decayGain + 0.15f, 0.25f, 0.5f);

    const double E = map.dampingCutoff;
    if (E < 20000.0 || t.customBandwidth)
    {
        double f;
        // Above the pivot the cutoff is simply scaled: Hall's 18518.5 Hz times 0.27 gives 5000 Hz,
        // and Ambience's 9090.9 Hz times 0.55 gives the same.
        if (E >= kDampingPivot || (cfg.dampingScale == 1.0 && cfg.bandwidthScale == 1.0))
        {
            f = std::max (cfg.dampingFloorHz, E * cfg.dampingScale);
        }
        else
        {
            const double B = cfg.dampingScale * kDampingPivot;
            // A geometric curve through two points: B when E is at the pivot, and 1000 Hz when E
            // is 1500 Hz or less. The divisor is the log of pivot over 1500.
            f = B * std::pow (1000.0 / B, std::log (kDampingPivot / std::max (1500.0, E)) / 1.7794617217185245);
        }
        // Coefficient of a one-pole low-pass, larger for a darker sound; 5000 Hz at a tank rate of
        // 48 kHz gives about 0.52.
        t.damping = (float) std::exp (-2.0 * kPi * f / t.sampleRate);
    }
    else
    {
        t.damping = 0.0005f;
    }

    if (! t.customBandwidth)
        t.bandwidth = 0.9995f;

    // Hall and Ambience, with an input diffusion of 0.5, get 0.375, 0.3125 and 0.3.
    t.inputDiffusion1 = (float) (0.75 * cfg.inputDiffusion);
    t.inputDiffusion2 = (float) (0.625 * cfg.inputDiffusion);
    t.plateAllpassGain = (float) std::min (0.6 * cfg.inputDiffusion, 0.75);

    // Each target is computed from its base value and not from the previous target, so repeated
    // calls do not pile up the factor.
    const double factor = map.modulation;
    t.excursionTarget = t.excursionBase * factor;
    t.wanderATarget = t.wanderABase * factor;
    t.wanderBTarget = t.wanderBBase * factor;
    t.earlyDepthTarget = t.earlyDepthBase * factor;
    t.tapModScaleTarget = factor;
    // The first time, the current values jump to their targets; later calls move only the targets.
    if (t.firstConfig)
    {
        t.excursionCurrent = t.excursionTarget;
        t.wanderACurrent = t.wanderATarget;
        t.wanderBCurrent = t.wanderBTarget;
        t.earlyDepthCurrent = t.earlyDepthTarget;
        t.tapModScaleCurrent = t.tapModScaleTarget;
        t.firstConfig = false;
    }
}

// Anything outside 0 to 4 yields the spring, so an invalid mode still returns a usable reference.
Engine& ReverbBank::engine (int mode) noexcept
{
    if (mode >= 0 && mode < 5)
        return tanks[mode];
    return spring;
}

// Renders n samples and checks the output for NaN and infinity. On a hit both channels are zeroed
// over the whole call, including samples before the bad one, and false is returned. The engine
// keeps its configuration through the reset and can play again from the next call.
bool ReverbBank::renderEngine (int mode, const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    auto& e = engine (mode);
    e.process (inL, inR, outL, outR, n);
    for (int i = 0; i < n; ++i)
    {
        if (! std::isfinite (outL[i]) || ! std::isfinite (outR[i]))
        {
            // A network that blew up is restarted and stays silent for the rest of the chunk.
            e.reset();
            std::fill (outL, outL + n, 0.0f);
            std::fill (outR, outR + n, 0.0f);
            return false;
        }
    }
    return true;
}

// left is processed in place, while the right channel is read from rightIn and written to
// rightOut, which may be null. rightIn may be the same buffer as left or rightOut, since each
// chunk is copied before anything is written. Returns the absolute peak of both output channels,
// including a right channel that was not written.
float ReverbBank::process (float* left, float* rightOut, const float* rightIn, int n, int mode, float decaySeconds) noexcept
{
    const int m = std::clamp (mode, 0, numModes - 1);
    // A new mode is taken up only when no crossfade is running. A request during a fade has to
    // wait for a later call that still asks for it.
    if (previous < 0 && m != current)
    {
        previous = current;
        current = m;
        setDecay (m, decaySeconds);
        // Clears what the engine still held from its last use, so no old tail comes back.
        engine (m).reset();
        fadePosition = 0;
        inputFadePosition = 0;
    }
    // Reaches only the incoming engine during a fade; the outgoing one keeps its decay time.
    setDecay (current, decaySeconds);

    if (n <= 0 || inputLeft.size() < (std::size_t) chunkSize)
        return 0.0f;

    float peak = 0.0f;
    for (int start = 0; start < n; start += chunkSize)
    {
        const int len = std::min (chunkSize, n - start);
        float* l = left + start;
        float* r = rightOut != nullptr ? rightOut + start : nullptr;
        const float* rin = rightIn + start;

        // Cleaning the input first keeps a bad sample from the host out of the engines' feedback
        // loops.
        copyFinite (inputLeft.data(), l, len);
        copyFinite (inputRight.data(), rin, len);

        // Has to run before the input fade below, which changes the shared input buffers: the
        // outgoing engine gets the full-level input and only its output is faded.
        if (previous >= 0)
            renderEngine (previous, inputLeft.data(), inputRight.data(), previousLeft.data(), previousRight.data(), len);

        // The incoming engine is faded in at its input, so its output needs no fade and is mixed
        // at full mode gain.
        if (inputFadePosition < fadeLength)
        {
            for (int i = 0; i < len; ++i)
            {
                const float g = fadeGain (inputFadePosition, fadeLength);
                inputLeft[(std::size_t) i] *= g;
                inputRight[(std::size_t) i] *= g;
            }
        }

        renderEngine (current, inputLeft.data(), inputRight.data(), currentLeft.data(), currentRight.data(), len);

        const float gC = modeGain[current];
        if (previous >= 0)
        {
            const float gP = modeGain[previous];
            for (int i = 0; i < len; ++i)
            {
                const float w = fadeGain (fadePosition, fadeLength);
                const float outL = currentLeft[(std::size_t) i] * gC + previousLeft[(std::size_t) i] * ((1.0f - w) * gP);
                const float outR = currentRight[(std::size_t) i] * gC + previousRight[(std::size_t) i] * ((1.0f - w) * gP);
                l[i] = outL;
                if (r != nullptr)
                    r[i] = outR;
                peak = std::max (peak, std::max (std::abs (outL), std::abs (outR)));
            }
            // When the fade ends inside a chunk, w stays at 1 and the outgoing engine adds nothing
            // for the remaining samples; it is dropped here.
            if (fadePosition >= fadeLength)
                previous = -1;
        }
        else
        {
            for (int i = 0; i < len; ++i)
            {
                const float outL = currentLeft[(std::size_t) i] * gC;
                const float outR = currentRight[(std::size_t) i] * gC;
                l[i] = outL;
                if (r != nullptr)
                    r[i] = outR;
                peak = std::max (peak, std::max (std::abs (outL), std::abs (outR)));
            }
        }
    }
    return peak;
}

// Switches at once, without a crossfade, and drops one that is running. Only the chosen engine is
// cleared.
void ReverbBank::restart (int mode, float decaySeconds) noexcept
{
    current = std::clamp (mode, 0, numModes - 1);
    previous = -1;
    fadePosition = 0;
    inputFadePosition = fadeLength;
    setDecay (current, decaySeconds);
    engine (current).reset();
}

// Clears the signal of each engine and ends any fade, but keeps the current mode and the decay
// times, so no setDecay is needed afterwards.
void ReverbBank::reset() noexcept
{
    for (int m = 0; m < numModes; ++m)
        engine (m).reset();
    previous = -1;
    fadePosition = 0;
    inputFadePosition = fadeLength;
}
