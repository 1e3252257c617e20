#pragma once

#include "dsp/Simd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

/** Renders at the scalar width and at each vector width, and expects the same bits from all. */
template <typename Render>
void expectSameBitsAtEveryWidth (Render&& render)
{
    const std::vector<float> scalar = render (SimdLevel::scalar);
    for (auto level : { SimdLevel::sse2, SimdLevel::avx2 })
    {
        const std::vector<float> vector = render (level);
        ASSERT_EQ (vector.size(), scalar.size());
        EXPECT_EQ (std::memcmp (vector.data(), scalar.data(), sizeof (float) * scalar.size()), 0) << (int) level;
    }
}
