/*
 * Turns the amp's controls into the two records the audio stages take: Params from paramsFor and
 * Voicing from voicingFor. Both choose a profile row by tube, topology and variant and an amp-law
 * table by law mode, then build their record in layers, so the order counts: the generic laws
 * create it and the later steps add to it or overwrite it. The knob curves share one interpolator,
 * and knob values pass through cleanKnob before they are used. The tables are constants and no
 * state is kept between calls, so the same controls give the same result.
 */
#include "poweramp/ControlLaws.h"

#include "poweramp/PowerAmp.h"

#include <algorithm>
#include <cmath>

namespace quillstrand::poweramp
{

namespace tsm
{
// The odd (variant 1) rows repeat their even neighbour: nothing in the program selects them.
const ProfileRow kProfiles[16] {
    //  tube top var  drive  ppOff  inScale  shelfHz shelfDb shelfQ levelDb  resHz   resDb  resQ   lowShHz lowShDb bellHz   bellDb  bellQ  hiBellHz hiBellDb hiBellQ bsAmt  bsAtk  bsRel  coupHz
    { 0, 0, 0, 1.0f, 0.15f, 1.4707f, 55.46f,  0.0f, 0.0f, 1.068f,  122.94f, 4.012f, 1.001f, 20.09f,  1.235f,  2083.69f, -0.122f, 0.2f,   19500.0f, 0.319f, 6.0f,   2.212f, 14.35f, 17.54f, 48.5f },
    { 0, 0, 1, 1.0f, 0.15f, 1.4707f, 55.46f,  0.0f, 0.0f, 1.068f,  122.94f, 4.012f, 1.001f, 20.09f,  1.235f,  2083.69f, -0.122f, 0.2f,   19500.0f, 0.319f, 6.0f,   2.212f, 14.35f, 17.54f, 48.5f },
    { 0, 1, 0, 1.0f, 0.0f,  1.5113f, 131.11f, 0.0f, 0.0f, -0.331f, 81.26f,  5.095f, 0.766f, 40.91f,  2.123f,  8000.0f,  0.0f,    0.2f,   19500.0f, 0.189f, 6.0f,   0.0f,   4.0f,   19.0f,  122.6f },
    { 0, 1, 1, 1.0f, 0.0f,  1.5113f, 131.11f, 0.0f, 0.0f, -0.331f, 81.26f,  5.095f, 0.766f, 40.91f,  2.123f,  8000.0f,  0.0f,    0.2f,   19500.0f, 0.189f, 6.0f,   0.0f,   4.0f,   19.0f,  122.6f },
    { 1, 0, 0, 1.0f, 0.15f, 2.5702f, 330.65f, 0.0f, 0.0f, 6.411f,  106.23f, 4.949f, 1.989f, 52.89f,  3.204f,  109.36f,  3.175f,  0.2f,   19500.0f, 0.415f, 6.0f,   1.97f,  7.76f,  17.34f, 611.2f },
    { 1, 0, 1, 1.0f, 0.15f, 2.5702f, 330.65f, 0.0f, 0.0f, 6.411f,  106.23f, 4.949f, 1.989f, 52.89f,  3.204f,  109.36f,  3.175f,  0.2f,   19500.0f, 0.415f, 6.0f,   1.97f,  7.76f,  17.34f, 611.2f },
    { 1, 1, 0, 1.0f, 0.0f,  2.6312f, 540.66f, 0.0f, 0.0f, 3.886f,  82.6f,   1.898f, 1.691f, 309.96f, 11.371f, 25.0f,    -6.513f, 5.0f,   19500.0f, 0.43f,  0.3f,   0.0f,   4.0f,   19.0f,  1057.8f },
    { 1, 1, 1, 1.0f, 0.0f,  2.6312f, 540.66f, 0.0f, 0.0f, 3.886f,  82.6f,   1.898f, 1.691f, 309.96f, 11.371f, 25.0f,    -6.513f, 5.0f,   19500.0f, 0.43f,  0.3f,   0.0f,   4.0f,   19.0f,  1057.8f },
    { 2, 0, 0, 1.0f, 0.15f, 3.0259f, 473.65f, 0.0f, 0.0f, 5.07f,   166.88f, 2.821f, 1.063f, 319.07f, -1.774f, 162.75f,  9.331f,  0.2f,   19500.0f, 1.131f, 0.3f,   1.959f, 6.61f,  17.37f, 864.2f },
    { 2, 0, 1, 1.0f, 0.15f, 3.0259f, 473.65f, 0.0f, 0.0f, 5.07f,   166.88f, 2.821f, 1.063f, 319.07f, -1.774f, 162.75f,  9.331f,  0.2f,   19500.0f, 1.131f, 0.3f,   1.959f, 6.61f,  17.37f, 864.2f },
    { 2, 1, 0, 1.0f, 0.0f,  3.1028f, 829.56f, 0.0f, 0.0f, 4.157f,  97.0f,   1.5f,   1.424f, 490.91f, 5.593f,  121.83f,  2.717f,  1.03f,  19500.0f, 0.212f, 0.3f,   0.0f,   4.0f,   19.0f,  1488.5f },
    { 2, 1, 1, 1.0f, 0.0f,  3.1028f, 829.56f, 0.0f, 0.0f, 4.157f,  97.0f,   1.5f,   1.424f, 490.91f, 5.593f,  121.83f,  2.717f,  1.03f,  19500.0f, 0.212f, 0.3f,   0.0f,   4.0f,   19.0f,  1488.5f },
    { 3, 0, 0, 1.0f, 0.15f, 1.4758f, 106.39f, 0.0f, 0.0f, -0.473f, 30.41f,  4.091f, 0.466f, 621.26f, 5.789f,  5664.57f, -6.254f, 0.642f, 10332.2f, 9.271f, 0.797f, 2.177f, 13.06f, 17.52f, 93.4f },
    { 3, 0, 1, 1.0f, 0.15f, 1.4758f, 106.39f, 0.0f, 0.0f, -0.473f, 30.41f,  4.091f, 0.466f, 621.26f, 5.789f,  5664.57f, -6.254f, 0.642f, 10332.2f, 9.271f, 0.797f, 2.177f, 13.06f, 17.52f, 93.4f },
    { 3, 1, 0, 1.0f, 0.0f,  1.5105f, 146.21f, 0.0f, 0.0f, -2.779f, 30.0f,   1.767f, 0.982f, 632.09f, 6.872f,  4891.63f, -2.037f, 0.682f, 19500.0f, 7.216f, 0.3f,   0.0f,   4.0f,   19.0f,  243.2f },
    { 3, 1, 1, 1.0f, 0.0f,  1.5105f, 146.21f, 0.0f, 0.0f, -2.779f, 30.0f,   1.767f, 0.982f, 632.09f, 6.872f,  4891.63f, -2.037f, 0.682f, 19500.0f, 7.216f, 0.3f,   0.0f,   4.0f,   19.0f,  243.2f },
};

// Volume 5 is the reference: the drive, make-up and single-ended volume tables hold 0 dB at this
// knot. The positions must rise strictly, as interpolateKnots divides by their spacing.
const double kVolumeKnots[7] { 0.0, 1.0, 2.5, 5.0, 7.5, 9.0, 10.0 };
const double kDepthKnots[5] { 0.0, 2.5, 5.0, 7.5, 10.0 };
const double kContourLowKnots[3] { 0.0, 2.5, 5.0 };
const double kContourHighKnots[3] { 5.0, 7.5, 10.0 };

// The depth, contour and per-supply members serve only the other law families, which the
// program never selects; they hold neutral values (unit factors, 0 dB).
const Laws kLaws {
    { -46.58f, -41.0f, -9.64f, 0.0f, 9.05f, 14.64f, 18.16f },
    { -1.67f, 17.96f, 2.77f, 0.0f, -2.14f, -3.55f, -4.4f },
    { { 5000.0f, 3.0f, 0.45f }, { 3400.0f, 5.0f, 0.6f }, { 5500.0f, 4.0f, 0.75f }, { 4800.0f, 4.0f, 0.3f } },
    { { 120.0f, 150.0f }, { 130.0f, 160.0f }, { 160.0f, 200.0f }, { 100.0f, 130.0f } },
    { 2.0f, 1.0f, 0.5f, 0.5f },
    { { 7.0f, 6.0f }, { 7.5f, 12.0f }, { 6.5f, 10.5f }, { 8.5f, 8.0f } },
    { { 12000.0f, 9000.0f }, { 11000.0f, 9000.0f }, { 10000.0f, 8000.0f }, { 14000.0f, 10000.0f } },
    { 0.6f, 1.0f, 1.7f, 1.7f },
    { { 1, 1, 1, 1, 1 }, { 1, 1, 1, 1, 1 } },
    { { 0, 0, 0, 0, 0 }, { 0, 0, 0, 0, 0 } },
    { { 1, 1, 1, 1, 1 }, { 1, 1, 1, 1, 1 } },
    { 0, 0, 0 },
    3000.0f,
    { { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 } },
    { 300.0f, 300.0f, 300.0f, 300.0f },
    { -50.0f, -30.0f },
    1000.0f,
    0.05f,
    { 0.0, 0.0, 0.0, 0.0 },
    { 50.0, 50.0, 60.0, 65.0 },
    { 500.0, 150.0, 180.0, 195.0 },
    { 0.0, 0.0, 0.0, 0.0 },
};
} // namespace tsm

namespace amplaws2
{
// The initialiser is positional and must follow the member order of AmpLaw. The size assertion
// there catches a changed entry count, not two swapped values of the same type.
const AmpLaw kAmp3Law {
    { { 3600.0f, 0.23f, 6.0f }, { 3300.0f, 0.22f, 5.0f }, { 3600.0f, 0.23f, 5.5f }, { 3300.0f, 0.22f, 5.5f } },
    0.75f,
    100.0f, 1.25f, 12.0f, 0.6666667f,
    30.0f, 200.0f, 0.5f,
    { 0.45f, 0.2f, 0.1f, 0.03f },
    { 50.0f, 50.0f, 60.0f, 65.0f },
    { 500.0f, 150.0f, 180.0f, 195.0f },
    { 0.03f, 0.0f, 0.0f, 0.0f },
    100.0f,
    0.5f,
    { 0.4f, 0.95f },
    { -1.84f, 0.14f, -0.35f, 1.3f, -2.67f, -3.45f, -2.17f, -2.51f, -3.97f, -2.26f, 1.68f, 1.83f, -3.99f, -1.74f, -1.9f, -1.7f },
    { 3.0f, 1.5f },
    0.9f,
    1,
    { 10.0f, 9.0f, 9.5f, 9.5f },
    18.0f,
    325.0f,
    0.5f,
    0.3f,
    3.0f,
    { { { 0.98f, 0.77f, 0.5f, 0.0f, -1.85f, -3.08f, -3.81f }, { 0.91f, 0.72f, 0.47f, 0.0f, -1.7f, -2.84f, -3.55f } },
      { { 1.03f, 0.82f, 0.53f, 0.0f, -2.5f, -4.7f, -5.99f }, { 1.59f, 1.27f, 0.83f, 0.0f, -3.17f, -5.04f, -5.99f } },
      { { 0.54f, 0.42f, 0.27f, 0.0f, -1.71f, -3.68f, -4.99f }, { 1.46f, 1.17f, 0.78f, 0.0f, -3.14f, -5.13f, -6.17f } },
      { { 1.07f, 0.85f, 0.56f, 0.0f, -2.2f, -3.64f, -4.47f }, { 0.94f, 0.74f, 0.48f, 0.0f, -1.77f, -2.93f, -3.61f } } },
};

// Law mode 2 is never selected by the program; this table only keeps that family complete:
// the laws of mode 3 without the curves, the volume floor, the single-ended volume laws and
// the sag coupling.
const AmpLaw kAmp2Law {
    { { 3600.0f, 0.23f, 6.0f }, { 3300.0f, 0.22f, 5.0f }, { 3600.0f, 0.23f, 5.5f }, { 3300.0f, 0.22f, 5.5f } },
    0.75f,
    100.0f, 1.25f, 12.0f, 0.6666667f,
    30.0f, 200.0f, 0.5f,
    { 0.45f, 0.2f, 0.1f, 0.03f },
    { 50.0f, 50.0f, 60.0f, 65.0f },
    { 500.0f, 150.0f, 180.0f, 195.0f },
    { 0.03f, 0.0f, 0.0f, 0.0f },
    100.0f,
    0.5f,
    { 0.4f, 0.95f },
    { -1.84f, 0.14f, -0.35f, 1.3f, -2.67f, -3.45f, -2.17f, -2.51f, -3.97f, -2.26f, 1.68f, 1.83f, -3.99f, -1.74f, -1.9f, -1.7f },
    { 3.0f, 1.5f },
    0.9f,
    0,
    { 10.0f, 9.0f, 9.5f, 9.5f },
    18.0f,
    325.0f,
    0.5f,
    0.0f,
    0.0f,
    {},
};
} // namespace amplaws2

double cleanKnob (float value, double defaultValue) noexcept
{
    // This test comes first because NaN fails both comparisons below. Infinity also gives the
    // default, not 10.
    if (! std::isfinite (value))
        return defaultValue;
    if (value < 0.0f)
        return 0.0;
    return std::min ((double) value, 10.0);
}

// Finds the segment that holds x, estimates the curve's slope at both of its ends and blends the
// two values and slopes with a cubic. The knots must rise strictly, and both arrays must hold
// count entries.
double interpolateKnots (const double* knots, const double* values, unsigned count, double x)
{
    if (count == 0)
        return 0.0;
    if (count == 1)
        return values[0];

    const unsigned n = count;
    // The negated comparison is also true for NaN, which therefore lands on the first knot.
    if (! (x >= knots[0]))
        x = knots[0];
    if (x > knots[n - 1])
        x = knots[n - 1];

    unsigned k = 0;
    // Counts the inner knots at or below x, so k stays at most n - 2 and knots[k + 1] exists. With
    // the volume knots, x = 5 gives k = 3 and t = 0, hence values[3] itself; x = 10 gives k = 5
    // and t = 1.
    for (unsigned i = 1; i + 1 < n; ++i)
        if (knots[i] <= x)
            ++k;

    auto h = [&] (unsigned j) { return knots[j + 1] - knots[j]; };
    auto secant = [&] (unsigned j) { return (values[j + 1] - values[j]) / h (j); };

    auto slope = [&] (unsigned i) -> double
    {
        // Two knots make a straight line. They need their own case, since the end formula below
        // reads a second segment that would lie outside the arrays.
        if (n == 2)
            return secant (0);

        if (i > 0 && i < n - 1)
        {
            const double sPrev = secant (i - 1), sNext = secant (i);
            // The values turn or run flat at this knot, so a level tangent keeps the curve from
            // overshooting them. The make-up table does so at volume 1, where it peaks at 17.96
            // dB. Leaving here also keeps zero secants out of the divisions below.
            if (sPrev * sNext <= 0.0)
                return 0.0;
            const double hPrev = h (i - 1), hNext = h (i);
            // A weighted harmonic mean, which leans towards the flatter neighbour. With equal
            // spacing, secants of 1 and 3 give 1.5, not 2.
            return 3.0 * (hPrev + hNext) / ((2.0 * hPrev + hNext) / sNext + (2.0 * hNext + hPrev) / sPrev);
        }

        // At either end, e is the outermost segment and m the one next to it.
        const unsigned e = (i == 0) ? 0 : n - 2;
        const unsigned m = (i == 0) ? 1 : n - 3;
        const double he = h (e), hm = h (m), se = secant (e), sm = secant (m);
        // A one-sided estimate from three points; with equal spacing it is (3 se - sm) / 2.
        const double d = ((2.0 * he + hm) * se - he * sm) / (he + hm);
        // An estimate that points against the end segment would make the curve leave its range, so
        // it becomes 0. The drive table does this at volume 0: secants of 5.58 and about 20.9 give
        // about -0.55, so the drive curve starts level.
        if (se * d <= 0.0)
            return 0.0;
        // Where the two segments run in opposite directions, the estimate can get too steep; three
        // times the end secant is the limit.
        if (se * sm < 0.0 && std::abs (d) > 3.0 * std::abs (se))
            return 3.0 * se;
        return d;
    };

    const double hk = h (k);
    const double t = (x - knots[k]) / hk;
    const double t2 = t * t, t3 = t2 * t;
    // The cubic Hermite form on t = 0..1. The slopes are per knob unit, so they are multiplied by
    // the segment width hk.
    return (2.0 * t3 - 3.0 * t2 + 1.0) * values[k] + (t3 - 2.0 * t2 + t) * hk * slope (k)
         + (-2.0 * t3 + 3.0 * t2) * values[k + 1] + (t3 - t2) * hk * slope (k + 1);
}

namespace
{
// N is deduced from both arrays, so a table whose length differs from its knots does not compile.
template <int N>
double interpolateFloatLaw (const double (&knots)[N], const float (&values)[N], double x)
{
    double v[N];
    for (int i = 0; i < N; ++i)
        v[i] = values[i];
    return interpolateKnots (knots, v, (unsigned) N, x);
}

/** Linear up to the middle of the knob, then bending so that f = 1 reaches `top`. */
double curvedLaw (double f, double base, double top, bool curved) noexcept
{
    if (! curved || f <= 0.5)
        return f * base;
    const double x = f - 0.5;
    // The square term starts with zero slope, so the curve joins the straight half without a kink.
    // With base 12 and top 18, f = 0.5 gives 6, f = 0.75 gives 9 + 1.5 = 10.5 and f = 1 gives 18.
    return base * (0.5 + x) + 4.0 * (top - base) * x * x;
}

// Must match the row order of kProfiles. Tube 2 with topology 1 and variant 0 gives 2 * 4 + 2 =
// 10; topology and variant values above 1 count as 1.
int profileRowIndex (const PowerAmp::Controls& c) noexcept
{
    const int tube = std::clamp ((int) c.tube, 0, 3);
    return (tube * 4 + std::min ((int) c.topology, 1) * 2) | std::min ((int) c.variant, 1);
}

// Null means no amp law: paramsFor then skips paramsFromAmpLaw, and voicingFor takes the supply
// values from kLaws.
const amplaws2::AmpLaw* ampLawFor (int lawMode) noexcept
{
    if (lawMode == 3)
        return &amplaws2::kAmp3Law;
    if (lawMode == 2)
        return &amplaws2::kAmp2Law;
    return nullptr;
}
} // namespace

// Creates the Params with drive, make-up, class and profile shelf. The remaining members keep
// their initial values until paramsFromAmpLaw or paramsFor sets them.
Params paramsFromKnobLaws (const tsm::ProfileRow& row, const tsm::Laws& laws, float depth, float contour,
                           float volume, float asymmetry)
{
    // The depth and contour laws of the knob family are neutral at depth 5 and contour 5,
    // and the amp-law families overwrite the bands they would set.
    (void) depth;
    (void) contour;
    (void) asymmetry;

    Params p;
    const double vk = cleanKnob (volume, 5.0);
    p.driveDb = (float) interpolateFloatLaw (tsm::kVolumeKnots, laws.driveLawDb, vk);
    // Subtracts in dB the input scale that voicingFromLaws passes on, so the scale must be above
    // 0. Row 0 at volume 5 gives 0 + 1.068 - 3.351, about -2.28 dB.
    p.makeupDb = (float) (interpolateFloatLaw (tsm::kVolumeKnots, laws.makeupLawDb, vk) + (double) row.levelDb
                          - 20.0 * std::log10 ((double) row.inputScale));
    p.singleEnded = row.topology;
    p.profileShelfHz = row.shelfHz;
    p.profileShelfDb = row.shelfDb;
    p.profileShelfQ = row.shelfQ;
    return p;
}

// Adds the amp-law bands and level to a Params that paramsFromKnobLaws has filled; drive and
// make-up stay as they were. rowIndex must be the index of row, because the row levels lie in a
// separate table.
void paramsFromAmpLaw (Params& p, const tsm::ProfileRow& row, int rowIndex, int supply, const tsm::Laws& laws,
                       const amplaws2::AmpLaw& a, float depth, float presence, float tight, float volume,
                       float asymmetry)
{
    (void) laws;
    (void) asymmetry;
    const int t = std::clamp ((int) row.tubeClass, 0, 3);
    const bool curved = a.curved != 0;

    p.couplingHzScale = 1.0f;
    p.resonanceHz = row.resonanceHz;
    p.resonanceDb = row.resonanceDb;
    p.resonanceQ = row.resonanceQ;
    p.airAmount = 0.0f;

    const double pf = cleanKnob (presence, 0.0) / 10.0;
    // With kAmp3Law and tube 0, presence 5 gives 3 dB and presence 10 gives 10 dB. The two bands
    // share frequency and Q and split this gain, 7.5 and 2.5 dB at the top.
    const double pg = curvedLaw (pf, a.presence[t].maxDb, a.presenceTopDb[t], curved);
    p.presenceAHz = p.presenceBHz = a.presence[t].hz;
    p.presenceAQ = p.presenceBQ = a.presence[t].q;
    p.presenceADb = (float) (pg * (double) a.presenceSplit);
    p.presenceBDb = (float) ((1.0 - (double) a.presenceSplit) * pg);

    const double df = cleanKnob (depth, 5.0) / 10.0;
    // Depth 5, also the fallback for a non-finite knob, is not flat: it gives 6 dB, split into 4
    // and 2 dB.
    const double dg = curvedLaw (df, a.depthMaxDb, a.depthTopDb, curved);
    p.depthAHz = p.depthBHz = a.depthHz;
    p.depthAQ = p.depthBQ = a.depthQ;
    p.depthADb = (float) (dg * (double) a.depthSplit);
    p.depthBDb = (float) ((1.0 - (double) a.depthSplit) * dg);

    const double f = cleanKnob (tight, 0.0) / 10.0;
    const double lo = a.tightMinHz;
    const double r = (double) a.tightMaxHz / lo;
    double hz;
    if (f <= 0.5 || ! curved)
    {
        // Equal knob steps multiply the frequency by equal factors: 30 Hz at 0 and about 77.5 Hz
        // at the middle.
        hz = lo * std::pow (r, f);
    }
    else
    {
        const double x = f - 0.5;
        const double gm = lo * std::sqrt (r);
        const double lr = std::log (r);
        // The curved law's counterpart on a logarithmic scale. It starts at gm, the value the
        // lower half ends on, with the same slope, and the square term bends it to reach
        // tightTopHz (325 Hz) at f = 1.
        hz = gm * std::exp (4.0 * (std::log ((double) a.tightTopHz / gm) - 0.5 * lr) * x * x + x * lr);
    }
    p.tightShelfHz = (float) hz;
    p.tightBumpHz = (float) std::sqrt (hz * lo);
    // At tight 0 both gains keep the values already in p.
    if (f > 0.0)
    {
        // About 12 dB of cut for each octave that hz lies above the minimum. At the middle of the
        // knob that is about -16.5 dB, and the bump gives half of it back as about +8.2 dB.
        const double shelfDb = -40.0 * std::log10 (hz / lo);
        p.tightShelfDb = (float) shelfDb;
        p.tightBumpDb = (float) (-(double) a.tightBumpRatio * shelfDb);
    }

    const int c = row.topology != 0 ? 1 : 0;
    const int s = std::clamp (supply, 0, 3);
    const double h = c ? (double) a.singleEndedSupplyScale : 1.0;
    // Makes up part of the level lost to supply sag and half the ripple. The depths must leave the
    // logarithm's argument above 0. Push-pull on supply 0 gives 1 - 0.45 - 0.015 = 0.535, so about
    // +1.09 dB before the row and class levels are added.
    double level = -20.0 * (double) a.levelScale * (double) a.levelWeight[c]
                       * std::log10 (1.0 - (double) a.sagDepth[s] * h - 0.5 * (double) a.rippleDepth[s] * h)
                 + (double) a.rowLevelDb[rowIndex & 15] + (double) a.classLevelDb[c];
    if (c)
        level += interpolateFloatLaw (tsm::kVolumeKnots, a.singleEndedVolumeDb[t][row.variant ? 1 : 0],
                                      cleanKnob (volume, 5.0));
    p.levelDb = (float) level;

    p.supplyAmount = 1.0f;
}

Voicing voicingFromLaws (const tsm::ProfileRow& row, const tsm::Laws& laws, float asymmetry, float deadZone)
{
    (void) laws;
    Voicing v;
    v.inputScale = row.inputScale;
    v.shaper[0] = row.shaperDrive;
    v.shaper[1] = 0.0f;
    v.shaper[2] = row.pushPullOffset;
    v.shaper[3] = 0.0f;
    v.bellHz = row.bellHz;
    v.bellDb = row.bellDb;
    v.bellQ = row.bellQ;
    v.lowShelfHz = row.lowShelfHz;
    v.lowShelfDb = row.lowShelfDb;
    v.highBellHz = row.highBellHz;
    v.highBellDb = row.highBellDb;
    v.highBellQ = row.highBellQ;
    // Bias shift belongs to push-pull here; a single-ended row gets 0 whatever its table entry
    // says.
    v.biasShiftAmount = row.topology != 0 ? 0.0f : row.biasShiftAmount;
    v.biasShiftAttackMs = row.biasShiftAttackMs;
    v.biasShiftReleaseMs = row.biasShiftReleaseMs;
    v.couplingBaseHz = row.couplingBaseHz;
    v.shaperModel = 1;

    // The program always passes 0 for both; a positive value gives a plain scaled amount.
    if (std::isfinite (asymmetry) && asymmetry > 0.0f)
        v.asymmetry = std::min (asymmetry, 1.0f) * 0.95f;
    if (std::isfinite (deadZone) && deadZone > 0.0f && row.topology == 0)
    {
        const float b = std::min (deadZone, 1.0f);
        // The square keeps small settings gentle: 0.5 gives 0.05 * 0.25 = 0.0125.
        v.deadZone = laws.deadZoneFactor * b * b;
    }
    return v;
}

Params PowerAmp::paramsFor (const Controls& controls)
{
    const int rowIndex = profileRowIndex (controls);
    const auto& row = tsm::kProfiles[rowIndex];
    const auto* ampLaw = ampLawFor (controls.lawMode);

    float volume = controls.volume;
    // A non-finite volume skips the lift and later becomes 5 in paramsFromKnobLaws.
    if (ampLaw != nullptr && std::isfinite (volume) && ampLaw->volumeFloor > 0.0f)
    {
        const float v = (float) cleanKnob (volume, 0.0);
        // Squeezes the lower half of the knob into volumeFloor..5 and meets the untouched upper
        // half at 5. With a floor of 3, volume 0 becomes 3 and 2.5 becomes 4.
        if (v < 5.0f)
            volume = (5.0f - ampLaw->volumeFloor) * v / 5.0f + ampLaw->volumeFloor;
    }

    Params p = paramsFromKnobLaws (row, tsm::kLaws, 5.0f, 5.0f, volume, controls.asymmetry);
    // Takes the knob's own volume, not the lifted one, so the single-ended level curve still
    // covers its full range.
    if (ampLaw != nullptr)
        paramsFromAmpLaw (p, row, rowIndex, controls.supply, tsm::kLaws, *ampLaw, controls.depth, controls.presence,
                          controls.tight, controls.volume, controls.asymmetry);

    const double f = cleanKnob (controls.tight, 0.0) / 10.0;
    // Set for every law mode: 33 Hz at tight 0, about 104 Hz at 5 and 330 Hz at 10.
    p.tightCutHz = (float) (33.0 * std::pow (10.0, f));
    p.coreAmount = controls.bandwidth < 3 ? 1.0f : 0.0f;
    return p;
}

Voicing PowerAmp::voicingFor (const Controls& controls)
{
    const int rowIndex = profileRowIndex (controls);
    const auto& row = tsm::kProfiles[rowIndex];
    const int t = std::clamp ((int) row.tubeClass, 0, 3);
    const int c = row.topology != 0 ? 1 : 0;
    const int s = std::clamp ((int) controls.supply, 0, 3);
    const int b = std::clamp ((int) controls.bandwidth, 0, 3);
    const auto* a = ampLawFor (controls.lawMode);

    // Must come first, since it returns a whole new Voicing that the steps below complete.
    Voicing v = voicingFromLaws (row, tsm::kLaws, controls.asymmetry, controls.deadZone);

    v.airHz = tsm::kLaws.air[t].hz;
    v.airDb = tsm::kLaws.air[t].db;
    v.airWidth = tsm::kLaws.air[t].width;

    if (a != nullptr)
    {
        const double h = c ? (double) a->singleEndedSupplyScale : 1.0;
        // Single-ended classes get half the table's sag, and sagDepthScale then rescales it:
        // supply 0 gives 0.45 / 0.9 = 0.5 for push-pull and 0.25 for single-ended.
        v.sagDepth = (float) ((double) a->sagDepth[s] * h / (double) a->sagDepthScale);
        v.sagAttackMs = a->sagAttackMs[s];
        v.sagReleaseMs = a->sagReleaseMs[s];
        v.rippleDepth = (float) ((double) a->rippleDepth[s] * h);
        v.rippleHz = a->rippleHz;
        v.sagCoupling = a->sagCoupling;
    }
    else
    {
        // Without an amp law, rippleHz and sagCoupling keep the values a Voicing starts with.
        v.sagDepth = (float) tsm::kLaws.sagDepth[s];
        v.sagAttackMs = (float) tsm::kLaws.sagAttackMs[s];
        v.sagReleaseMs = (float) tsm::kLaws.sagReleaseMs[s];
        v.rippleDepth = (float) tsm::kLaws.rippleDepth[s];
    }

    const int tube = std::clamp ((int) controls.tube, 0, 3);
    // A higher bandwidth column moves both corners outwards. Tube 0 in push-pull goes from 240 and
    // 7200 Hz in column 0 to 60 and 20400 Hz in column 2. Column 3 has the same factors as column
    // 2; paramsFor sets it apart with a coreAmount of 0.
    v.lowCornerHz = tsm::kLaws.lowCornerHz[tube][c] * tsm::kLaws.lowCornerFactor[b];
    v.cornerShape = tsm::kLaws.cornerShape[tube][c];
    v.highCornerHz = tsm::kLaws.highCornerHz[tube][c] * tsm::kLaws.highCornerFactor[b];
    return v;
}

} // namespace quillstrand::poweramp
