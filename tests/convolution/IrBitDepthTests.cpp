/*
 * Checks that sampleGridBits finds the bit depth of a source file from its decoded samples alone.
 * One test sends a tone through WAV files of four depths and back, the other tries single values
 * at the edges of the grids.
 */
#include "convolution/IrBitDepth.h"

#include "support/TestWav.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (IrBitDepth, ASampleGridNamesTheDepthOfTheFileTheSamplesCameFrom)
{
    // A decaying tone, so that every low bit of a format is in use somewhere.
    const auto tone = testBuffer (2, 4800, [] (int c, int i) {
        return 0.9f * std::exp (-0.001f * (float) i) * std::sin (0.05f * (float) (i + 7 * c));
    });
    for (const auto bits : { 8, 16, 24, 32 })
    {
        // Writing rounds the tone to the steps of this depth, and reading gives those steps back
        // as floats. The result must be the coarsest grid that holds them all.
        const auto bytes = wavBytes (tone, 48000.0, bits);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::MemoryInputStream (bytes, false), true));
        ASSERT_NE (reader, nullptr) << bits;
        juce::AudioBuffer<float> read (2, 4800);
        reader->read (&read, 0, 4800, 0, true, true);
        EXPECT_EQ (sampleGridBits (read), bits) << bits << "-bit file";
    }
}

TEST (IrBitDepth, EdgesOfTheGrids)
{
    struct Case
    {
        const char* what;
        float sample;
        int bits;
    };
    // Silence and -1.0 lie on every grid, so the coarsest wins. Full scale would be step 128 of an
    // 8-bit format that ends at 127, and the wider ones fall one step short in the same way. 0.1
    // is about 838,860.8 steps of 24 bits, so it fits none.
    const Case cases[] = {
        { "silence", 0.0f, 8 },
        { "lowest 16-bit value", -1.0f, 8 },
        { "one 16-bit step", 1.0f / 32768.0f, 16 },
        { "highest 24-bit value", 8388607.0f / 8388608.0f, 24 },
        { "full scale is past every whole-number format", 1.0f, 32 },
        { "between the 24-bit steps", 0.1f, 32 },
    };
    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> ir (1, 3);
        ir.clear();
        ir.setSample (0, 1, c.sample);
        EXPECT_EQ (sampleGridBits (ir), c.bits) << c.what;
    }
    // No samples at all gives 32, unlike silence, which gives 8.
    EXPECT_EQ (sampleGridBits (juce::AudioBuffer<float>()), 32);
}
