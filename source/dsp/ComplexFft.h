#pragma once

#include <complex>
#include <cstddef>
#include <utility>
#include <vector>

/** In-place iterative radix-2 complex transform, forward and unscaled; the size must be a
    power of two.

    twiddle (angle) gives e^(i angle) for the step of each stage (angle in radians, -2 pi / stage
    size), which is then advanced across the stage by complex multiplication. The caller picks the
    sine and cosine it computes that step with, so each caller keeps the exact numbers it has
    always produced.
*/
template <typename Twiddle>
void forwardComplexFft (std::vector<std::complex<double>>& data, Twiddle&& twiddle)
{
    constexpr double pi = 3.14159265358979323846;
    const auto n = data.size();
    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        auto bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (data[i], data[j]);
    }

    for (std::size_t size = 2; size <= n; size <<= 1)
    {
        const double angle = -2.0 * pi / (double) size;
        const std::complex<double> step = twiddle (angle);
        const auto half = size / 2;
        for (std::size_t start = 0; start < n; start += size)
        {
            std::complex<double> w (1.0, 0.0);
            for (std::size_t k = 0; k < half; ++k)
            {
                const auto a = data[start + k];
                const auto b = data[start + k + half] * w;
                data[start + k] = a + b;
                data[start + k + half] = a - b;
                w *= step;
            }
        }
    }
}
