#pragma once

#include <cstddef>
#include <random>
#include <vector>

/** n samples of uniform white noise in [-scale, scale); the same seed gives the same samples. */
inline std::vector<float> uniformNoise (std::size_t n, unsigned seed, float scale = 1.0f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-scale, scale);
    std::vector<float> v (n);
    for (auto& s : v)
        s = d (rng);
    return v;
}
