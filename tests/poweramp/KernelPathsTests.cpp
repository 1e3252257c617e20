/*
 * Renders the same table of configurations with the normal build of the power amp and with the one
 * using scalar fallbacks, then requires identical output, sample by sample and bit by bit.
 */
#include "poweramp/KernelRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

// From the power amp built with its scalar fallbacks (tests/scalar).
std::vector<std::vector<float>> renderPowerAmpTableScalar();

TEST (PowerAmpKernel, ScalarAndFourWidePathsGiveTheSameBits)
{
    const auto wide = quillstrand::poweramp::kernelrender::renderTable();
    const auto scalar = renderPowerAmpTableScalar();
    ASSERT_EQ (wide.size(), scalar.size());
    for (size_t k = 0; k < wide.size(); ++k)
    {
        ASSERT_EQ (wide[k].size(), scalar[k].size());
        // Two silent renders would also match, so each case must first show a real signal level.
        EXPECT_GT (*std::max_element (wide[k].begin(), wide[k].end()), 0.01f) << "case " << k << " is silent";
        size_t first = 0;
        // Comparing bytes also tells +0 from -0, which a float comparison would accept.
        while (first < wide[k].size() && std::memcmp (&wide[k][first], &scalar[k][first], sizeof (float)) == 0)
            ++first;
        EXPECT_EQ (first, wide[k].size()) << "case " << k << " differs from sample " << first << ": "
                                          << wide[k][std::min (first, wide[k].size() - 1)] << " vs "
                                          << scalar[k][std::min (first, wide[k].size() - 1)];
    }
}
