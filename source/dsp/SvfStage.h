#pragma once

#include <cmath>

/** One second-order state-variable section in the topology-preserving (trapezoidal) form.

    Coefficients and output mix are double; the two integrator states of each channel are
    stored in single precision and widened for every step. Up to 16 channels. The record is
    shared by the slot filters, the power-amp stage and the reverb engines; each of them
    designs the coefficients itself, the plain low- and high-passes through setPass.
*/
struct SvfStage
{
    static constexpr int maxChannels = 16;

    double sampleRate = 44100.0;
    int numChannels = 2;          ///< channel states in use, 1 to 16
    double a1 = 0.0, a2 = 0.0, a3 = 0.0;
    double m0 = 1.0, m1 = 0.0, m2 = 0.0; ///< weights of the input, band and low outputs
    float ic1eq[maxChannels] {};
    float ic2eq[maxChannels] {};

    /** Second-order low-pass or high-pass: g is the prewarped cutoff tan (pi fc / fs), k the
        damping 1/Q.
    */
    void setPass (double g, double k, bool highPass) noexcept
    {
        a1 = 1.0 / (1.0 + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
        if (highPass)
        {
            m0 = 1.0;
            m1 = -k;
            m2 = -1.0;
        }
        else
        {
            m0 = 0.0;
            m1 = 0.0;
            m2 = 1.0;
        }
    }

    /** One step of channel c, computed in double precision from the float states. */
    double processSample (int c, double x) noexcept
    {
        const double e = x - ic2eq[c];
        const double band = a1 * ic1eq[c] + a2 * e;
        const double low = a3 * e + (a2 * ic1eq[c] + ic2eq[c]);
        ic1eq[c] = (float) (2.0 * band - ic1eq[c]);
        ic2eq[c] = (float) (2.0 * low - ic2eq[c]);
        return m2 * low + (m0 * x + m1 * band);
    }

    /** Clears non-finite channel states and flushes magnitudes below 1e-15 to 0. */
    void sanitise() noexcept
    {
        for (int c = 0; c < numChannels && c < maxChannels; ++c)
        {
            if (! std::isfinite (ic1eq[c]) || ! std::isfinite (ic2eq[c]))
            {
                ic1eq[c] = 0.0f;
                ic2eq[c] = 0.0f;
                continue;
            }
            if (std::abs (ic1eq[c]) < 1e-15f) ic1eq[c] = 0.0f;
            if (std::abs (ic2eq[c]) < 1e-15f) ic2eq[c] = 0.0f;
        }
    }

    void clearStates() noexcept
    {
        for (int c = 0; c < maxChannels; ++c)
            ic1eq[c] = ic2eq[c] = 0.0f;
    }
};
