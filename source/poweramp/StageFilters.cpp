#include "poweramp/Stage.h"
#include "poweramp/StageMath.h"

#include <algorithm>
#include <cmath>

namespace quillstrand::poweramp
{

namespace
{
using namespace stagemath;

bool rateUsable (double fs) noexcept
{
    return fs > 0.0 && std::isfinite (fs);
}

double cornerClamp (double hz, double fs) noexcept
{
    return std::min (0.45 * fs, std::max (10.0, hz));
}

double dbToGain (double dB) noexcept
{
    return std::pow (10.0, dB / 20.0);
}

/** The common redesign step of a ramped band: off, settled, or a new design reached over
    16 samples from the previous one.
*/
template <int N, typename Design>
bool updateBand (RampedBiquad& band, bool& on, bool enabled, const float (&params)[N], float* last, bool force,
                 Design&& design)
{
    if (! enabled)
    {
        if (on)
            band.clearState();
        on = false;
        return false;
    }

    bool same = on && ! force;
    for (int i = 0; i < N && same; ++i)
        same = params[i] == last[i];
    if (same)
    {
        for (int i = 0; i < 5; ++i)
        {
            band.current[i] = band.target[i];
            band.delta[i] = 0.0;
        }
        return false;
    }

    const BiquadCoefficients d = design();
    if (on)
    {
        for (int i = 0; i < 5; ++i)
        {
            band.current[i] = band.target[i];
            band.delta[i] = (d.c[i] - band.target[i]) * 0.0625;
            band.target[i] = d.c[i];
        }
    }
    else
    {
        for (int i = 0; i < 5; ++i)
        {
            band.current[i] = band.target[i] = d.c[i];
            band.delta[i] = 0.0;
        }
    }

    for (int i = 0; i < N; ++i)
        last[i] = params[i];
    on = true;
    return true;
}

/** A tone bell from its three smoothed parameters at cur[hzIndex]: log2 Hz, dB, log2 Q. */
void updateBellBand (RampedBiquad& band, bool& on, bool enabled, const float* cur, int hzIndex, float* last,
                     double fs)
{
    const float params[3] { cur[hzIndex], cur[hzIndex + 1], cur[hzIndex + 2] };
    updateBand (band, on, enabled, params, last, false, [&]
    {
        return matchedBell (cornerClamp (std::exp2 ((double) params[0]), fs), fs, std::exp2 ((double) params[2]),
                            dbToGain (params[1]));
    });
}

inline void runBand (RampedBiquad& band, float* const* channels, int numChannels, int i) noexcept
{
    band.advance();
    for (int c = 0; c < numChannels; ++c)
        channels[c][i] = band.processSample (c, channels[c][i]);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Designs, once per 16 base-rate samples

void Stage::updateToneFilters()
{
    for (int i : { profileShelfHzIndex, profileShelfDbIndex, tightCutHzIndex, tightCutDbIndex, tightShelfHzIndex,
                   tightShelfDbIndex, presenceAHzIndex, presenceADbIndex, presenceAQIndex, depthAHzIndex,
                   depthADbIndex, depthAQIndex })
        approach (toneCurrent[i], toneTargets[i], controlCoeff);

    const double fs = sampleRate;
    const bool rateOk = rateUsable (fs);
    const float* cur = toneCurrent;
    auto enabled = [&] (int dbIndex) { return (cur[dbIndex] != 0.0f || toneTargets[dbIndex] != 0.0f) && rateOk; };

    {
        const float params[2] { cur[profileShelfHzIndex], cur[profileShelfDbIndex] };
        const bool newQ = profileShelfQ != profileShelfQUsed;
        const bool designed = updateBand (profileShelf, profileShelfOn, enabled (profileShelfDbIndex), params,
                                          profileShelfLast, newQ, [&]
        {
            const double G = dbToGain (params[1]);
            const double corner = std::sqrt (G) * cornerClamp (std::exp2 ((double) params[0]), fs);
            return profileShelfQ > 0.0f ? matchedLowShelf (corner, fs, G, profileShelfQ)
                                        : firstOrderLowShelf (corner, fs, G);
        });
        if (designed)
            profileShelfQUsed = profileShelfQ;
    }
    {
        const float params[2] { cur[tightCutHzIndex], cur[tightCutDbIndex] };
        updateBand (tightCut, tightCutOn, enabled (tightCutDbIndex), params, tightCutLast, false, [&]
        {
            const double G = dbToGain (params[1]);
            return firstOrderLowShelf (std::sqrt (G) * cornerClamp (std::exp2 ((double) params[0]), fs), fs, G);
        });
    }
    {
        const float params[2] { cur[tightShelfHzIndex], cur[tightShelfDbIndex] };
        updateBand (tightShelf, tightShelfOn, enabled (tightShelfDbIndex), params, tightShelfLast, false, [&]
        {
            const double G = dbToGain (params[1]);
            return matchedLowShelf (std::sqrt (G) * cornerClamp (std::exp2 ((double) params[0]), fs), fs, G,
                                    0.70710678);
        });
    }
    updateBellBand (presenceA, presenceAOn, enabled (presenceADbIndex), cur, presenceAHzIndex, presenceALast, fs);
    updateBellBand (depthA, depthAOn, enabled (depthADbIndex), cur, depthAHzIndex, depthALast, fs);
}

void Stage::updateVoicingFilters()
{
    for (int i = lowShelfHzIndex; i <= highBellQIndex; ++i)
        approach (toneCurrent[i], toneTargets[i], controlCoeff);

    const double fs = sampleRate;
    const bool rateOk = rateUsable (fs);
    const float* cur = toneCurrent;
    // A settled parameter uses its exact linear value rather than 2^(log2 value).
    auto linearHz = [&] (int index, int copy)
    {
        return cur[index] == toneTargets[index] ? (double) voicingFilterValues[copy] : std::exp2 ((double) cur[index]);
    };
    auto linearDb = [&] (int index, int copy)
    {
        return cur[index] == toneTargets[index] ? (double) voicingFilterValues[copy] : (double) cur[index];
    };

    {
        const float params[2] { cur[lowShelfHzIndex], cur[lowShelfDbIndex] };
        const bool on = (params[1] != 0.0f || toneTargets[lowShelfDbIndex] != 0.0f) && rateOk;
        updateBand (voicingLowShelf, voicingLowShelfOn, on, params, voicingLowShelfLast, false, [&]
        {
            return matchedLowShelf (cornerClamp (linearHz (lowShelfHzIndex, 0), fs), fs,
                                    dbToGain (linearDb (lowShelfDbIndex, 1)), 0.7071067811865476);
        });
    }
    {
        const float params[3] { cur[highBellHzIndex], cur[highBellDbIndex], cur[highBellQIndex] };
        const bool on = (params[1] != 0.0f || toneTargets[highBellDbIndex] != 0.0f) && rateOk;
        updateBand (voicingHighBell, voicingHighBellOn, on, params, voicingHighBellLast, false, [&]
        {
            return matchedBell (cornerClamp (linearHz (highBellHzIndex, 2), fs), fs, linearHz (highBellQIndex, 4),
                                dbToGain (linearDb (highBellDbIndex, 3)));
        });
    }
}

void Stage::updateOutputFilters()
{
    for (int i = resonanceHzIndex; i <= levelDbIndex; ++i)
        approach (toneCurrent[i], toneTargets[i], controlCoeff);
    for (int i = tightBumpHzIndex; i <= depthBQIndex; ++i)
        approach (toneCurrent[i], toneTargets[i], controlCoeff);

    const double fs = sampleRate;
    const bool rateOk = rateUsable (fs);
    const float* cur = toneCurrent;
    auto enabled = [&] (int dbIndex) { return (cur[dbIndex] != 0.0f || toneTargets[dbIndex] != 0.0f) && rateOk; };

    {
        const float params[3] { cur[resonanceHzIndex], cur[resonanceDbIndex], cur[resonanceQIndex] };
        updateBand (resonance, resonanceOn, enabled (resonanceDbIndex), params, resonanceLast, false, [&]
        {
            return matchedLowShelf (cornerClamp (std::exp2 ((double) params[0]), fs), fs, dbToGain (params[1]),
                                    std::exp2 ((double) params[2]));
        });
    }
    updateBellBand (presenceB, presenceBOn, enabled (presenceBDbIndex), cur, presenceBHzIndex, presenceBLast, fs);
    {
        const float params[2] { cur[tightBumpHzIndex], cur[tightBumpDbIndex] };
        updateBand (tightBump, tightBumpOn, enabled (tightBumpDbIndex), params, tightBumpLast, false, [&]
        {
            return firstOrderLowShelf (cornerClamp (std::exp2 ((double) params[0]), fs), fs, dbToGain (params[1]));
        });
    }
    updateBellBand (depthB, depthBOn, enabled (depthBDbIndex), cur, depthBHzIndex, depthBLast, fs);

    const float levelNow = cur[levelDbIndex];
    if (levelNow == 0.0f && toneTargets[levelDbIndex] == 0.0f)
    {
        levelGain = levelTarget = 1.0f;
        levelStep = 0.0f;
        levelOn = false;
    }
    else
    {
        const float g = (float) std::pow (10.0, 0.05 * (double) levelNow);
        if (levelOn)
            levelGain = levelTarget;
        else
            levelGain = g;
        levelTarget = g;
        levelStep = (levelTarget - levelGain) * 0.0625f;
        levelOn = true;
    }
}

void Stage::updateBell()
{
    for (int i = bellHzIndex; i <= bellQIndex; ++i)
        approach (toneCurrent[i], toneTargets[i], controlCoeff);

    const double fs = sampleRate;
    if (! rateUsable (fs))
        return;

    const float hzLog = toneCurrent[bellHzIndex], dB = toneCurrent[bellDbIndex], qLog = toneCurrent[bellQIndex];
    if (std::abs (toneTargets[bellDbIndex]) <= 0.001f && std::abs (dB) <= 0.001f)
    {
        if (bellActive)
            bell.clearStates();
        bellActive = false;
        return;
    }

    if (bellActive && hzLog == bellLast[0] && dB == bellLast[1] && qLog == bellLastQ)
        return;

    const double hz = hzLog == toneTargets[bellHzIndex] ? (double) voicingFilterValues[5] : std::exp2 ((double) hzLog);
    const double q = qLog == toneTargets[bellQIndex] ? (double) voicingFilterValues[7] : std::exp2 ((double) qLog);
    designBell (bell, hz, q, (double) dB, fs);
    bellLast[0] = hzLog;
    bellLast[1] = dB;
    bellLastQ = qLog;
    bellActive = true;
}

void Stage::updateAirShelf()
{
    approach (airAmountCurrent, airAmountTarget, controlCoeff);
    const double fs = sampleRate;
    const float a = airAmountCurrent;

    if (rateUsable (fs) && a > 1e-4f)
    {
        if (airActive && a == airLast[0] && voicing.airHz == airLast[1] && voicing.airDb == airLast[2]
            && voicing.airWidth == airLast[3])
            return;

        const double partial = (double) voicing.airDb * a;
        const double total = ((double) voicing.airWidth + 1.0) * partial;
        designSagShelf (airShelf, voicing.airHz, total, fs, true);
        airBaseMix = (float) shelfMixBase (partial, total);
        airLast[0] = a;
        airLast[1] = voicing.airHz;
        airLast[2] = voicing.airDb;
        airLast[3] = voicing.airWidth;
        airActive = true;
        return;
    }

    if (airActive)
        airShelf.clearStates();
    airActive = false;
}

// ---------------------------------------------------------------------------------------
// Runners, sample by sample at the base rate

bool Stage::toneFiltersIdle() const noexcept
{
    if (tightShelfOn || presenceAOn || depthAOn)
        return false;
    for (int i = tightShelfHzIndex; i <= depthAQIndex; ++i)
        if (toneCurrent[i] != toneTargets[i])
            return false;
    return toneTargets[tightShelfDbIndex] == 0.0f && toneTargets[presenceADbIndex] == 0.0f
        && toneTargets[depthADbIndex] == 0.0f;
}

bool Stage::outputFiltersIdle() const noexcept
{
    if (tightBumpOn || depthBOn)
        return false;
    for (int i = tightBumpHzIndex; i <= depthBQIndex; ++i)
        if (toneCurrent[i] != toneTargets[i])
            return false;
    return toneTargets[tightBumpDbIndex] == 0.0f && toneTargets[depthBDbIndex] == 0.0f;
}

void Stage::runToneFilters (float* const* ch, int C, int n, int phase)
{
    const bool idle = ! profileShelfOn && ! tightCutOn
                      && toneCurrent[profileShelfHzIndex] == toneTargets[profileShelfHzIndex]
                      && toneCurrent[profileShelfDbIndex] == toneTargets[profileShelfDbIndex]
                      && toneCurrent[tightCutHzIndex] == toneTargets[tightCutHzIndex]
                      && toneCurrent[tightCutDbIndex] == toneTargets[tightCutDbIndex]
                      && toneTargets[profileShelfDbIndex] == 0.0f && toneTargets[tightCutDbIndex] == 0.0f
                      && toneFiltersIdle();
    if (idle)
        return;

    for (int i = 0; i < n; ++i)
    {
        if (((phase + i) & 15) == 0)
            updateToneFilters();
        if (profileShelfOn) runBand (profileShelf, ch, C, i);
        if (tightCutOn) runBand (tightCut, ch, C, i);
        if (tightShelfOn) runBand (tightShelf, ch, C, i);
        if (presenceAOn) runBand (presenceA, ch, C, i);
        if (depthAOn) runBand (depthA, ch, C, i);
    }
}

void Stage::runBell (float* const* ch, int C, int n, int phase)
{
    const bool idle = ! bellActive && toneCurrent[bellHzIndex] == toneTargets[bellHzIndex]
                      && toneCurrent[bellDbIndex] == toneTargets[bellDbIndex]
                      && toneCurrent[bellQIndex] == toneTargets[bellQIndex]
                      && std::abs (toneTargets[bellDbIndex]) <= 0.001f;
    if (idle)
        return;

    for (int i = 0; i < n; ++i)
    {
        if (((phase + i) & 15) == 0)
            updateBell();
        if (bellActive)
            for (int c = 0; c < C; ++c)
                ch[c][i] = (float) svfStep (bell, c, ch[c][i]);
    }
}

void Stage::runVoicingFilters (float* const* ch, int C, int n, int phase)
{
    bool idle = ! voicingLowShelfOn && ! voicingHighBellOn && toneTargets[lowShelfDbIndex] == 0.0f
                && toneTargets[highBellDbIndex] == 0.0f;
    for (int i = lowShelfHzIndex; i <= highBellQIndex && idle; ++i)
        idle = toneCurrent[i] == toneTargets[i];
    if (idle)
        return;

    for (int i = 0; i < n; ++i)
    {
        if (((phase + i) & 15) == 0)
            updateVoicingFilters();
        if (voicingLowShelfOn) runBand (voicingLowShelf, ch, C, i);
        if (voicingHighBellOn) runBand (voicingHighBell, ch, C, i);
    }
}

void Stage::runOutputFilters (float* const* ch, int C, int n, int phase)
{
    bool idle = ! resonanceOn && ! presenceBOn && ! levelOn && toneTargets[resonanceDbIndex] == 0.0f
                && toneTargets[presenceBDbIndex] == 0.0f && toneTargets[levelDbIndex] == 0.0f;
    for (int i = resonanceHzIndex; i <= levelDbIndex && idle; ++i)
        idle = toneCurrent[i] == toneTargets[i];
    if (idle && outputFiltersIdle())
        return;

    for (int i = 0; i < n; ++i)
    {
        if (((phase + i) & 15) == 0)
            updateOutputFilters();
        if (resonanceOn) runBand (resonance, ch, C, i);
        if (presenceBOn) runBand (presenceB, ch, C, i);
        if (tightBumpOn) runBand (tightBump, ch, C, i);
        if (depthBOn) runBand (depthB, ch, C, i);
        if (levelOn)
        {
            levelGain += levelStep;
            for (int c = 0; c < C; ++c)
                ch[c][i] *= levelGain;
        }
    }
}

} // namespace quillstrand::poweramp
