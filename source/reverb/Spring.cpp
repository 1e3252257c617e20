/*
 * Renders a spring-like reverb from four feedback lines whose echoes are smeared into chirps by
 * long allpass cascades, with a shorter, brighter path added per channel. prepare sizes the
 * memories and picks the allpass stretch for the rate, configure turns settings into gains and
 * coefficient targets, and process cuts the audio into runs that renderRun computes. A round of
 * the main loop goes from line A through its cascade into line B, then through B's cascade, the
 * damping filters and a mixing rotation back into A. The coefficients and read positions are
 * shared state that must change together, because the read position makes up for the delay of the
 * cascade. prepare has to come first, as the other methods rely on its stretch, split and buffer
 * sizes.
 */
#include "reverb/Spring.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
 #include <immintrin.h>
 #define HALVORNE_SPRING_SSE 1
#else
 #define HALVORNE_SPRING_SSE 0
#endif

namespace quillstrand::space::engines
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
// Adding and then subtracting this value rounds a vanishing state to exactly zero, since floats
// near 1e-18 lie about 1e-25 apart, while audible values pass practically unchanged. The pair only
// works if the compiler does not reorder float arithmetic.
constexpr float kDenormalGuard = 1e-18f;
constexpr float kSmallestNormal = 1.1754944e-38f;

inline float flush (float v) noexcept
{
    return std::abs (v) < 1e-15f ? 0.0f : v;
}

/** x rounded to float, kept: GCC 12's vectoriser was seen to drop the rounding between the
    two output low-passes (the output then differed from the stated arithmetic in the last
    bits); a volatile round trip makes it stay. */
inline float keptFloat (double x) noexcept
{
    volatile float kept = (float) x;
    return kept;
}

/** Group delay in samples of 64 stages: (64 - a) stretched by K and a stretched by K + 1. */
double chainDelayFor (int K, int a, double c, double w) noexcept
{
    const double num = 1.0 - c * c;
    const double first = (double) (64 - a) * K * num / (1.0 + 2.0 * c * std::cos (K * w) + c * c);
    const double second = (double) a * (K + 1) * num / (1.0 + 2.0 * c * std::cos ((K + 1) * w) + c * c);
    return first + second;
}

double powerGainDb (std::complex<double> h) noexcept
{
    return 10.0 * std::log10 (std::norm (h));
}

// Clears the states as well as setting the coefficients, so it belongs in prepare and not in a
// parameter change. The cap at 0.49 fs keeps the tangent away from its pole at half the sample
// rate.
void designSection (SvfStage& s, double fs, int channels, double k, double cutoff, bool highPass)
{
    s.sampleRate = fs;
    s.numChannels = channels;
    s.clearStates();
    s.setPass (std::tan (kPi * std::min (0.49 * fs, cutoff) / fs), k, highPass);
}

// A finite value becomes the new fallback before any clamping by the caller, so a later NaN or
// infinity repeats the last finite request.
double replaceNonFinite (double value, double& lastValid) noexcept
{
    if (std::isfinite (value))
        lastValid = value;
    return lastValid;
}
} // namespace

double Spring::chainDelay (double c, double w) const noexcept
{
    return chainDelayFor (stretch, split, c, w);
}

// Sums squared relative errors over 15 coefficients (0.05 to 0.75) and five frequencies. Delays
// are taken relative to 500 Hz and in seconds, so that only the shape of the chirp counts and
// rates can be compared. The reference delay rises steadily up to 4800 Hz, so the divisor is never
// zero here.
double Spring::computeDispersion (int a) const noexcept
{
    const double fs = sampleRate;
    double error = 0.0;
    for (int i = 1; i <= 15; ++i)
    {
        const double c = 0.05 * i;
        auto reference = [c] (double f) {
            return 64.0 * (1.0 - c * c) / (1.0 + 2.0 * c * std::cos (2.0 * kPi * f / kReferenceRate) + c * c);
        };
        const double base = chainDelayFor (stretch, a, c, 2.0 * kPi * 500.0 / fs);
        for (double f : { 4000.0, 3500.0, 3000.0, 2000.0, 1000.0 })
        {
            const double ours = (chainDelayFor (stretch, a, c, 2.0 * kPi * f / fs) - base) / fs;
            const double theirs = (reference (f) - reference (500.0)) / kReferenceRate;
            const double r = ours / theirs;
            error += (r - 1.0) * (r - 1.0);
        }
    }
    return error;
}

void Spring::prepare (double fs)
{
    input.prepare (fs);

    sampleRate = fs;
    const double ratio = fs / kReferenceRate;
    // K is the whole part of fs / 9600 and at least 1. 48000 Hz gives exactly 5 and needs no
    // split; 44100 Hz gives 4.59, so K = 4 and some stages are stretched by 5 instead.
    stretch = (int) std::floor (ratio);
    if (! (stretch >= 2))
        stretch = 1;
    stretch1 = stretch + 1;
    split = 0;
    if (! (ratio == (double) stretch))
    {
        int best = 0;
        // The strict comparison keeps the smallest split on a tie. The search reads stretch, which
        // therefore has to be set before it.
        for (int L = 1; L <= 64; ++L)
            if (computeDispersion (best) > computeDispersion (L))
                best = L;
        split = best;
    }

    for (int j = 0; j < 4; ++j)
    {
        const auto length = (long long) std::ceil (fs * kLineSeconds[j]) + 16;
        lineA[j].allocate (length);
        lineB[j].allocate (length);
    }

    // Each stage owns as many consecutive cells as its stretch, the first split stages one more
    // than the rest. That makes 64 K + split cells in total, 320 at 48000 Hz. The order has to
    // match the test against split in the dispersion functions, or stages would overwrite each
    // other's cells.
    stageOffset.assign (kStages, 0);
    int cells = 0;
    for (int i = 0; i < kStages; ++i)
    {
        stageOffset[(std::size_t) i] = cells;
        cells += i < split ? stretch1 : stretch;
    }
    dispersionMemory.assign ((std::size_t) cells * 8, 0.0f);

    designSection (lowPathHighPass, fs, 1, InputStage::kDamping12, 250.0, true);
    const double lowCut = std::max (1.0, std::min (0.45 * fs, 4500.0));
    designSection (outputLowPass1, fs, 2, InputStage::kDamping24a, lowCut, false);
    designSection (outputLowPass2, fs, 2, InputStage::kDamping24b, lowCut, false);
    designSection (highPathHighPass, fs, 1, InputStage::kDamping12, 4800.0, true);

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto length = (long long) std::ceil (fs * kHighPathSeconds[ch]) + 16;
        hfLine0[ch].allocate (length);
        hfLine1[ch].allocate (length);
    }

    hfCoef = (float) (1.0 - std::exp (-2.0 * kPi * 6000.0 / fs));
    glideCoef = (float) (1.0 - std::exp (-1.0 / (0.05 * fs)));
    lowGain = 1.396368384361267f;
    highGain = 0.13963682949543f;

    {
        // A second-order Butterworth low-pass at 8 kHz, or at 0.45 fs where that is lower, divided
        // through by 1 + alpha so that the leading denominator coefficient is 1.
        const double f0 = std::min (0.45 * fs, 8000.0);
        const double w0 = 2.0 * kPi * f0 / fs;
        const double cw = std::cos (w0);
        const double alpha = std::sin (w0) / 1.4142135623730951;
        tone.b0 = (float) ((1.0 - cw) / 2.0 / (1.0 + alpha));
        tone.b1 = (float) ((1.0 - cw) / (1.0 + alpha));
        tone.b2 = tone.b0;
        tone.a1 = (float) (-2.0 * cw / (1.0 + alpha));
        tone.a2 = (float) ((1.0 - alpha) / (1.0 + alpha));
    }

    lastPreDelay = 10.0;
    lastHighPass = 150.0;
    lastDamping = 1100.0;
    lastDecay = 2.6;
    lastAmount = 0.5;
    lastDrive = 0.0;
    // Set both before and after the default configuration: the first makes the defaults take
    // effect at once, the second lets the caller's first configure do the same instead of gliding
    // away from the defaults.
    firstConfig = true;

    configure (SpringConfig {}, 2.6, 0.5, 0.0);
    reset();
    firstConfig = true;
}

void Spring::configure (const SpringConfig& config, double decaySeconds, double amount, double drive)
{
    const double fs = sampleRate;
    const double preDelay = replaceNonFinite (config.preDelayMs, lastPreDelay);
    const double highPass = replaceNonFinite (config.highPassHz, lastHighPass);
    const double dampingValue = replaceNonFinite (config.dampingHz, lastDamping);
    input.configure (config.inputSlope, firstConfig, preDelay, highPass);

    const double T = std::clamp (replaceNonFinite (decaySeconds, lastDecay), 0.3, 20.0);

    const double dr = replaceNonFinite (drive, lastDrive);
    // Drive 0 gives 18 dB of headroom (7.94) and drive 1 gives -6 dB (0.50), so more drive
    // saturates earlier. A negative drive counts as 0.
    headroom = dr >= 0.0 ? (float) std::pow (10.0, (18.0 - 24.0 * std::min (dr, 1.0)) / 20.0) : 7.943282347242816f;
    invHeadroom = 1.0f / headroom;

    const double am = replaceNonFinite (amount, lastAmount);
    // Amount 0.5 gives m = 0.3 and line coefficients 0.3, 0.276, 0.324 and 0.45. At amount 1 the
    // last line would reach 0.9 and is held at 0.75 below.
    const double m = am >= 0.0 ? 0.6 * std::min (am, 1.0) : 0.0;

    const double fd = std::clamp (dampingValue, 500.0, 8000.0);
    lineCount = 3 + (fourthLine ? 1 : 0);

    // Decay is calibrated at 1 kHz: the gain of each filter in the loop is measured there and
    // taken out of the line gain, so that the filters do not shorten the requested decay at that
    // frequency.
    const double w1 = 2.0 * kPi * 1000.0 / fs;
    const std::complex<double> z1 = std::polar (1.0, -w1);
    const std::complex<double> z2 = z1 * z1;
    double toneDb = 0.0;
    if (toneFilter)
    {
        const auto h = ((double) tone.b0 + (double) tone.b1 * z1 + (double) tone.b2 * z2)
                     / (1.0 + (double) tone.a1 * z1 + (double) tone.a2 * z2);
        toneDb = powerGainDb (h);
    }

    const double t = std::tan (kPi * std::min (fd, 0.45 * fs) / fs);
    const double minusOneDb = 0.8912509381337456;
    const auto prototype = ((t + minusOneDb) / (t + 1.0) + (t - minusOneDb) / (t + 1.0) * z1)
                         / (1.0 + (t - 1.0) / (t + 1.0) * z1);
    // E relates the loss at 1 kHz to the loss at low frequencies, using a shelf of 1 dB as a
    // probe. If low frequencies lose D / E per round and the shelf adds up to 1.2222 times that,
    // the sum at 1 kHz comes to about D. High frequencies then lose about 2.22 times as many
    // decibels as low ones, before the tone filter.
    const double E = 1.0 + 1.2222222222222223 * (-powerGainDb (prototype));

    for (int j = 0; j < 4; ++j)
    {
        const float c = (float) std::min (m * kCoefMultiplier[j], 0.75);
        if (c != coefTarget[j])
        {
            coefTarget[j] = c;
            gliding = true;
        }

        const double lineSamples = fs * kLineSeconds[j];
        // The read position is shortened by the cascade's delay at zero frequency, so only the
        // extra delay at 1 kHz lengthens the line.
        const double L = lineSamples + chainDelay (c, w1) - chainDelay (c, 0.0);
        const double decayLoss = 2.0 * L * 60.0 / (T * fs);
        double loss = std::max (decayLoss + (toneFilter ? toneDb : 0.0), 0.001);

        if (dampingValue < 20000.0)
        {
            // The shelf is designed for the coefficients of amount 0.5 whatever the actual amount
            // is, so the damping does not shift with the dispersion. The line gain computed below
            // still uses the actual delay.
            const double c0 = (double) (float) (0.3 * kCoefMultiplier[j]);
            const double L0 = lineSamples + chainDelay (c0, w1) - chainDelay (c0, 0.0);
            const double X = std::pow (10.0, (-2.0 * L0 * 60.0 / (T * fs) / E) * 1.2222222222222223 / 20.0);
            // This first-order shelf has gain 1 at zero frequency and X at half the sample rate.
            shelf[j].b0 = (float) ((t + X) / (t + 1.0));
            shelf[j].b1 = (float) ((t - X) / (t + 1.0));
            shelf[j].a1 = (float) ((t - 1.0) / (t + 1.0));
            const auto s = ((double) shelf[j].b0 + (double) shelf[j].b1 * z1) / (1.0 + (double) shelf[j].a1 * z1);
            loss = std::max (decayLoss + powerGainDb (s) + (toneFilter ? toneDb : 0.0), 0.001);
        }
        else
        {
            shelf[j].b0 = 1.0f;
            shelf[j].b1 = 0.0f;
            shelf[j].a1 = 0.0f;
        }
        lineGain[j] = (float) std::pow (10.0, -loss / 20.0);
    }

    // Without a first configuration the new targets are left to renderRun, which glides towards
    // them. Here coefficients and read positions jump together, and the glide that the loop above
    // may have started is cancelled.
    if (firstConfig)
    {
        for (int j = 0; j < 4; ++j)
        {
            coef[j] = coefTarget[j];
            coefSin[j] = std::sqrt (1.0f - coef[j] * coef[j]);
            readPosition[j] = fs * kLineSeconds[j] - chainDelay (coef[j], 0.0) - 3.0;
            jumpGain[j] = 1.0f;
        }
        gliding = false;
    }

    // Group delay of one high-path allpass with coefficient -0.5. It is 3 samples at zero
    // frequency, so eight stages take 24, which is what the read position subtracts. delta
    // corrects the loop length to 7 kHz, where this path's decay of half T is set.
    auto tau = [] (double w) { return 0.75 / ((1.0 - std::cos (w)) + 0.25); };
    const double delta = 8.0 * (tau (2.0 * kPi * 7000.0 / fs) - tau (0.0));
    for (int ch = 0; ch < 2; ++ch)
    {
        const double h = fs * kHighPathSeconds[ch];
        hfReadPosition[ch] = h - 24.0;
        hfGain[ch] = (float) std::pow (10.0, (-60.0 * 2.0 * (h + delta) / (0.5 * T * fs)) / 20.0);
    }

    firstConfig = false;
}

// Ends a glide by jumping to the targets and silences the memories, but keeps gains, filter
// coefficients and the last valid settings. It does not allocate a new layout, so prepare must
// have sized the buffers.
void Spring::reset()
{
    input.reset();
    blockPosition = 0;
    for (int j = 0; j < 4; ++j)
    {
        coef[j] = coefTarget[j];
        coefSin[j] = std::sqrt (1.0f - coef[j] * coef[j]);
        readPosition[j] = sampleRate * kLineSeconds[j] - chainDelay (coef[j], 0.0) - 3.0;
        jumpGain[j] = 1.0f;
        lineA[j].clear();
        lineB[j].clear();
        tone.s1[j] = tone.s2[j] = 0.0f;
        shelf[j].state = 0.0f;
    }
    gliding = false;
    for (auto& stage : hfAllpass)
        for (auto& v : stage)
            v = 0.0f;
    std::fill (dispersionMemory.begin(), dispersionMemory.end(), 0.0f);
    indexK = indexK1 = 0;
    for (auto& row : pipeline)
        for (auto& v : row)
            v = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
    {
        hfLine0[ch].clear();
        hfLine1[ch].clear();
        hfState[ch] = 0.0f;
    }
    lowPathHighPass.clearStates();
    outputLowPass1.clearStates();
    outputLowPass2.clearStates();
    highPathHighPass.clearStates();
}

void Spring::sanitiseSections() noexcept
{
    lowPathHighPass.sanitise();
    outputLowPass1.sanitise();
    outputLowPass2.sanitise();
    highPathHighPass.sanitise();
    input.sanitise();
}

// blockPosition carries over between calls, so the sections are sanitised every 64 samples however
// the caller slices the audio. Calls of 100 samples run as 64 + 36, then 28 + 64 + 8. This also
// keeps each run within renderRun's fixed arrays.
void Spring::process (const float* inL, const float* inR, float* outL, float* outR, int n)
{
    int done = 0;
    while (done < n)
    {
        const int run = std::min (n - done, 64 - blockPosition);
        renderRun (inL + done, inR + done, outL + done, outR + done, run);
        done += run;
        blockPosition += run;
        if (blockPosition >= 64)
        {
            blockPosition = 0;
            sanitiseSections();
        }
    }
}

void Spring::dispersionGroupScalar (float* memory, const int* offsets, int stages, int splitInGroup, int indexK1,
                                    int indexK, const float* coef, const float* coefSin, const float* in, float* out) noexcept
{
    float v[8];
    for (int lane = 0; lane < 8; ++lane)
        v[lane] = in[lane];
    for (int k = 0; k < stages; ++k)
    {
        float* cell = memory + (std::size_t) (offsets[k] + (k < splitInGroup ? indexK1 : indexK)) * 8;
        for (int lane = 0; lane < 8; ++lane)
        {
            // Lanes 0 to 3 belong to the A chains and 4 to 7 to the B chains; both chains of a
            // line share its coefficient.
            const float c = coef[lane & 3];
            const float s = coefSin[lane & 3];
            const float z = cell[lane];
            const float x = v[lane];
            // With c^2 + s^2 = 1 this step preserves the energy of signal and state together, so a
            // coefficient may change while sound is in the cascade without adding energy there.
            // The cell is read and then overwritten at the same index, which makes the delay equal
            // to the stage's stretch.
            v[lane] = c * x + s * z;
            cell[lane] = ((s * x - c * z) + kDenormalGuard) - kDenormalGuard;
        }
    }
    for (int lane = 0; lane < 8; ++lane)
        out[lane] = std::abs (v[lane]) < kSmallestNormal ? 0.0f : v[lane];
}

void Spring::dispersionScalar (float* memory, const int* offsets, int split, int indexK1, int indexK, const float* coef,
                               const float* coefSin, float (&lanes)[kGroups][8]) noexcept
{
    for (int g = 0; g < kGroups; ++g)
    {
        // Spreads the split over the groups: a split of 38 gives them 16, 16, 6 and 0 longer
        // stages.
        const int splitInGroup = std::clamp (split - g * kStagesPerGroup, 0, kStagesPerGroup);
        dispersionGroupScalar (memory, offsets + g * kStagesPerGroup, kStagesPerGroup, splitInGroup, indexK1, indexK,
                               coef, coefSin, lanes[g], lanes[g]);
    }
}

#if HALVORNE_SPRING_SSE
namespace
{
/** Spring::dispersionVector's body; see there. */
HALVORNE_ALWAYS_INLINE void dispersionSse (float* memory, const int* offsets, int split, int indexK1, int indexK,
                                           const float* coef, const float* coefSin, float (&lanes)[Spring::kGroups][8]) noexcept
{
    constexpr int groups = Spring::kGroups;
    const __m128 c = _mm_loadu_ps (coef);
    const __m128 s = _mm_loadu_ps (coefSin);
    const __m128 guard = _mm_set1_ps (kDenormalGuard);
    __m128 a[groups], b[groups];
    for (int g = 0; g < groups; ++g)
    {
        a[g] = _mm_loadu_ps (lanes[g]);
        b[g] = _mm_loadu_ps (lanes[g] + 4);
    }
    for (int k = 0; k < Spring::kStagesPerGroup; ++k)
    {
        for (int g = 0; g < groups; ++g)
        {
            // One cell holds chains A0..A3 then B0..B3 for this delay slot.
            const int stage = g * Spring::kStagesPerGroup + k;
            float* cell = memory + (std::size_t) (offsets[stage] + (stage < split ? indexK1 : indexK)) * 8;
            const __m128 za = _mm_loadu_ps (cell);
            const __m128 zb = _mm_loadu_ps (cell + 4);
            const __m128 na = _mm_sub_ps (_mm_add_ps (_mm_sub_ps (_mm_mul_ps (s, a[g]), _mm_mul_ps (c, za)), guard), guard);
            const __m128 nb = _mm_sub_ps (_mm_add_ps (_mm_sub_ps (_mm_mul_ps (s, b[g]), _mm_mul_ps (c, zb)), guard), guard);
            a[g] = _mm_add_ps (_mm_mul_ps (c, a[g]), _mm_mul_ps (s, za));
            b[g] = _mm_add_ps (_mm_mul_ps (c, b[g]), _mm_mul_ps (s, zb));
            _mm_storeu_ps (cell, na);
            _mm_storeu_ps (cell + 4, nb);
        }
    }
    // Clearing the sign bit gives the magnitude, and lanes below the smallest normal float are
    // masked to zero, as in the scalar form. A NaN fails the comparison and passes through in
    // both.
    const __m128 signMask = _mm_set1_ps (-0.0f);
    const __m128 tiny = _mm_set1_ps (kSmallestNormal);
    for (int g = 0; g < groups; ++g)
    {
        _mm_storeu_ps (lanes[g], _mm_andnot_ps (_mm_cmplt_ps (_mm_andnot_ps (signMask, a[g]), tiny), a[g]));
        _mm_storeu_ps (lanes[g] + 4, _mm_andnot_ps (_mm_cmplt_ps (_mm_andnot_ps (signMask, b[g]), tiny), b[g]));
    }
}

// The same operations, lane for lane, with a cell's two halves in one 256-bit register where the
// processor has AVX: the stages are short of issue slots rather than of arithmetic.
__attribute__ ((target ("avx"))) void dispersionAvx (float* memory, const int* offsets, int split, int indexK1, int indexK,
                                                    const float* coef, const float* coefSin,
                                                    float (&lanes)[Spring::kGroups][8]) noexcept
{
    constexpr int groups = Spring::kGroups;
    const __m128 c4 = _mm_loadu_ps (coef);
    const __m128 s4 = _mm_loadu_ps (coefSin);
    // The four line coefficients are repeated in the upper half, because a cell holds the A chains
    // in its lower four floats and the B chains in its upper four.
    const __m256 c = _mm256_insertf128_ps (_mm256_castps128_ps256 (c4), c4, 1);
    const __m256 s = _mm256_insertf128_ps (_mm256_castps128_ps256 (s4), s4, 1);
    const __m256 guard = _mm256_set1_ps (kDenormalGuard);
    __m256 v[groups];
    for (int g = 0; g < groups; ++g)
        v[g] = _mm256_loadu_ps (lanes[g]);
    for (int k = 0; k < Spring::kStagesPerGroup; ++k)
    {
        for (int g = 0; g < groups; ++g)
        {
            const int stage = g * Spring::kStagesPerGroup + k;
            float* cell = memory + (std::size_t) (offsets[stage] + (stage < split ? indexK1 : indexK)) * 8;
            const __m256 z = _mm256_loadu_ps (cell);
            // Multiplication and addition stay separate operations: a fused multiply-add would
            // round once instead of twice and the result would no longer equal the scalar form's.
            const __m256 next = _mm256_sub_ps (_mm256_add_ps (_mm256_sub_ps (_mm256_mul_ps (s, v[g]), _mm256_mul_ps (c, z)), guard), guard);
            v[g] = _mm256_add_ps (_mm256_mul_ps (c, v[g]), _mm256_mul_ps (s, z));
            _mm256_storeu_ps (cell, next);
        }
    }
    const __m256 signMask = _mm256_set1_ps (-0.0f);
    const __m256 tiny = _mm256_set1_ps (kSmallestNormal);
    for (int g = 0; g < groups; ++g)
        _mm256_storeu_ps (lanes[g], _mm256_andnot_ps (_mm256_cmp_ps (_mm256_andnot_ps (signMask, v[g]), tiny, _CMP_LT_OS), v[g]));
}
} // namespace
#endif

void Spring::dispersionVector (float* memory, const int* offsets, int split, int indexK1, int indexK, const float* coef,
                               const float* coefSin, float (&lanes)[kGroups][8], SimdLevel width) noexcept
{
#if HALVORNE_SPRING_SSE
    // The groups do not depend on each other within a sample, so their stages run side by side:
    // eight independent chains keep the multipliers busy where one group alone waits on latency.
    if (usableSimdLevel (width) == SimdLevel::avx2)
        dispersionAvx (memory, offsets, split, indexK1, indexK, coef, coefSin, lanes);
    else
        dispersionSse (memory, offsets, split, indexK1, indexK, coef, coefSin, lanes);
#else
    (void) width;
    dispersionScalar (memory, offsets, split, indexK1, indexK, coef, coefSin, lanes);
#endif
}

void Spring::highPathAllpassesScalar (float (&states)[8][4], float (*rows)[4], int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        float* io = rows[i];
        for (int k = 0; k < 8; ++k)
        {
            for (int lane = 0; lane < 4; ++lane)
            {
                const float z = states[k][lane];
                // w is the new state and the output is built from the old and new states. An
                // impulse of 1 into a cleared stage gives w = 1 and output -0.5, then w = 0.5 and
                // output 0.75.
                const float w = ((io[lane] + 0.5f * z) + kDenormalGuard) - kDenormalGuard;
                states[k][lane] = w;
                io[lane] = z - 0.5f * w;
            }
        }
    }
}

void Spring::highPathAllpassesVector (float (&states)[8][4], float (*rows)[4], int n) noexcept
{
#if HALVORNE_SPRING_SSE
    // A wavefront: step j runs stage k on sample j - k, so the eight stages' recursions overlap
    // instead of each sample waiting on the whole cascade.
    const __m128 half = _mm_set1_ps (0.5f);
    const __m128 guard = _mm_set1_ps (kDenormalGuard);
    for (int j = 0; j < n + 7; ++j)
    {
        // The bounds keep j - k within 0..n - 1. With n = 2, step 3 runs stage 2 on sample 1 and
        // stage 3 on sample 0. Both things a stage needs, the previous stage's output and its own
        // state from the previous sample, were finished in step j - 1.
        const int first = std::max (0, j - n + 1), last = std::min (7, j);
        for (int k = first; k <= last; ++k)
        {
            float* io = rows[j - k];
            // The aligned load requires states to lie on a 16-byte boundary; the rows may lie
            // anywhere.
            const __m128 z = _mm_load_ps (states[k]);
            const __m128 w = _mm_sub_ps (_mm_add_ps (_mm_add_ps (_mm_loadu_ps (io), _mm_mul_ps (half, z)), guard), guard);
            _mm_store_ps (states[k], w);
            _mm_storeu_ps (io, _mm_sub_ps (z, _mm_mul_ps (half, w)));
        }
    }
#else
    highPathAllpassesScalar (states, rows, n);
#endif
}

// Works in passes: input and saturation, the feedback loop sample by sample, the output
// low-passes, then the high path and the final mix. n must not exceed kMaxRun. The run's inputs
// are read before its outputs are written, so a channel may be rendered in place.
void Spring::renderRun (const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    const double fs = sampleRate;
    const int totalStretch = (64 - split) * stretch + split * stretch1;
    constexpr float rotCos = 0.921061f;
    constexpr float rotSin = 0.38941833f;
    float low[kMaxRun], edge[kMaxRun], sumsL[kMaxRun], sumsR[kMaxRun], lowL[kMaxRun], lowR[kMaxRun];

    // Passes over the run where nothing feeds back within it, so that the filters' recursions
    // overlap each other instead of waiting on the dispersion sample by sample.
    {
        float left[kMaxRun] {}, right[kMaxRun] {}, x[kMaxRun];  // zeroed: the compiler cannot see n <= kMaxRun
        for (int i = 0; i < n; ++i)
        {
            // A NaN or infinity entering the feedback loop would circulate, so it is replaced by
            // silence here, and large samples are limited to 8.
            left[i] = std::isfinite (inL[i]) ? std::clamp (inL[i], -8.0f, 8.0f) : 0.0f;
            right[i] = std::isfinite (inR[i]) ? std::clamp (inR[i], -8.0f, 8.0f) : 0.0f;
        }
        input.process (left, right, x, n);
        for (int i = 0; i < n; ++i)
        {
            // A rational approximation of tanh with slope 1 at zero. At the clamp limit it reaches
            // 3 * 36 / 108 = 1 exactly, so the output stays within the headroom and meets its
            // limit without a step.
            const float o = std::clamp (x[i] * invHeadroom, -3.0f, 3.0f);
            const float sat = ((o * o + 27.0f) * o / (9.0f * o * o + 27.0f)) * headroom;
            low[i] = (float) lowPathHighPass.processSample (0, sat);
            edge[i] = (float) highPathHighPass.processSample (0, sat);
        }
    }

    for (int i = 0; i < n; ++i)
    {
        // Remembered because the flag may be cleared below on the glide's last sample, whose reads
        // still need their jump gains.
        const bool glidingNow = gliding;
        if (glidingNow)
        {
            bool stillGliding = false;
            for (int j = 0; j < 4; ++j)
            {
                const double lineSamples = fs * kLineSeconds[j];
                float c = coef[j] + (coefTarget[j] - coef[j]) * glideCoef;
                // When the step is too small to change the float, the coefficient would never
                // arrive, so it is set to the target.
                if (c == coef[j] || std::abs (coefTarget[j] - c) < 1e-6f)
                    c = coefTarget[j];
                double p = lineSamples - chainDelay (c, 0.0) - 3.0;
                if (std::abs (p - readPosition[j]) > 0.01)
                {
                    // Move the read point by at most 0.01 sample and take the matching coefficient.
                    const double q = p > readPosition[j] ? readPosition[j] + 0.01 : readPosition[j] - 0.01;
                    const double d = ((lineSamples - 3.0) - q) / totalStretch;
                    c = (float) ((1.0 - d) / (1.0 + d));
                    p = lineSamples - chainDelay (c, 0.0) - 3.0;
                }
                // A read point that moved by 0.01 sample is scaled by the root of 0.99, about
                // 0.995. The inner limit keeps the root real for a larger move.
                jumpGain[j] = (float) std::sqrt (1.0 - std::min (std::abs (p - readPosition[j]), 1.0));
                coef[j] = c;
                coefSin[j] = std::sqrt (1.0f - c * c);
                readPosition[j] = p;
                if (coef[j] != coefTarget[j])
                    stillGliding = true;
            }
            gliding = stillGliding;
        }

        float reads[8] {};
        for (int j = 0; j < lineCount; ++j)
        {
            readCubicPair (lineA[j], readPosition[j], lineB[j], readPosition[j], reads[j], reads[4 + j]);
            if (glidingNow)
            {
                reads[j] *= jumpGain[j];
                reads[4 + j] *= jumpGain[j];
            }
        }

        // Four pipelined groups of 16 stages: group g takes what group g - 1 gave one sample earlier.
        float lanes[kGroups][8];
        // Lanes are loaded from the pipeline before the dispersion overwrites them, and the new
        // outputs are stored only afterwards. Each of the three hand-overs costs one sample, which
        // is the 3 subtracted from the read positions.
        std::copy (reads, reads + 8, lanes[0]);
        for (int g = 1; g < kGroups; ++g)
            std::copy (pipeline[g - 1], pipeline[g - 1] + 8, lanes[g]);
        dispersionVector (dispersionMemory.data(), stageOffset.data(), split, indexK1, indexK, coef, coefSin, lanes);
        for (int g = 0; g < kGroups - 1; ++g)
            std::copy (lanes[g], lanes[g] + 8, pipeline[g]);
        const float* chainOut = lanes[kGroups - 1];
        // Each index advances once per sample and serves every stage of its stretch, so both must
        // wrap at exactly that stretch.
        if (++indexK >= stretch)
            indexK = 0;
        if (++indexK1 >= stretch1)
            indexK1 = 0;

        float F[4] {};
        float sumL = 0.0f, sumR = 0.0f;
        for (int j = 0; j < lineCount; ++j)
        {
            const float y = chainOut[j];
            float z = chainOut[4 + j];
            // Chain A's output feeds line B and is also the tap for the stereo sums; chain B's
            // output only goes on through the damping.
            lineB[j].writeFlushed (y);
            sumL += kLeftWeight[j] * y;
            sumR += kRightWeight[j] * y;

            if (toneFilter)
            {
                const float t = tone.b0 * z + tone.s1[j];
                tone.s1[j] = ((tone.b1 * z - tone.a1 * t + tone.s2[j]) + kDenormalGuard) - kDenormalGuard;
                tone.s2[j] = ((tone.b2 * z - tone.a2 * t) + kDenormalGuard) - kDenormalGuard;
                z = t;
            }
            auto& sh = shelf[j];
            const float v = sh.b0 * z + sh.state;
            sh.state = ((sh.b1 * z - sh.a1 * v) + kDenormalGuard) - kDenormalGuard;
            F[j] = v * lineGain[j];
        }

        const float p = rotSin * F[0] + rotCos * F[2];
        const float F0 = rotCos * F[0] - rotSin * F[2];
        const float F2 = rotSin * F[1] + rotCos * p;
        const float F1 = rotCos * F[1] - rotSin * p;
        const float mixed[4] { F0, F1, F2, F[3] };
        for (int j = 0; j < lineCount; ++j)
            lineA[j].writeFlushed (kInputWeight[j] * low[i] + mixed[j]);

        sumsL[i] = sumL;
        sumsR[i] = sumR;
    }

    for (int i = 0; i < n; ++i)
    {
        lowL[i] = (float) outputLowPass2.processSample (0, keptFloat (outputLowPass1.processSample (0, sumsL[i])));
        lowR[i] = (float) outputLowPass2.processSample (1, keptFloat (outputLowPass1.processSample (1, sumsR[i])));
    }

    // The high path in pieces short enough that all of a piece's line reads can come before its
    // writes: reading sample i of a piece at p - i with the counter at the piece's start reads
    // the same four samples with the same fraction.
    const int piece = std::max (1, std::min ((int) hfReadPosition[0], (int) hfReadPosition[1]) - 1);
    for (int start = 0; start < n; start += piece)
    {
        const int m = std::min (piece, n - start);
        alignas (16) float hf[kMaxRun][4];
        for (int i = 0; i < m; ++i)
            for (int ch = 0; ch < 2; ++ch)
                readCubicPair (hfLine0[ch], hfReadPosition[ch] - i, hfLine1[ch], hfReadPosition[ch] - i, hf[i][2 * ch],
                               hf[i][2 * ch + 1]);
        highPathAllpassesVector (hfAllpass, hf, m);
        for (int i = 0; i < m; ++i)
        {
            const float e = edge[start + i];
            for (int ch = 0; ch < 2; ++ch)
            {
                const float q0 = hf[i][2 * ch], q1 = hf[i][2 * ch + 1];
                hfLine1[ch].writeFlushed (q0);
                hfLine0[ch].writeFlushed (q1 * hfGain[ch] + (ch == 0 ? e : -e));
                hfState[ch] = flush (hfState[ch] + (q0 - hfState[ch]) * hfCoef);
            }
            outL[start + i] = flush (lowGain * lowL[start + i] + highGain * hfState[0]);
            outR[start + i] = flush (lowGain * lowR[start + i] + highGain * hfState[1]);
        }
    }
}
} // namespace quillstrand::space::engines
