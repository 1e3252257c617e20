/*
 * Holds the embedded impulse responses against their catalogue: same order, same names, one
 * embedded FLAC for each row. The tests then check the grouping into collections, decode every
 * entry to verify its rate, length and level, and try the lookup by name. Catalogue names end in
 * .wav although the data is FLAC, so the format has to be found from the content. The reader used
 * here is the framework's own, without the header checks.
 */
#include <gtest/gtest.h>

#include "convolution/FactoryIrs.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <map>
#include <set>

namespace
{
// The stream does not copy the data, so the memory behind the entry must outlive the reader. The
// format manager may go when this returns, since the reader does not depend on it.
std::unique_ptr<juce::AudioFormatReader> readerFor (const FactoryIr& ir)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    return std::unique_ptr<juce::AudioFormatReader> (
        formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (ir.data, (size_t) ir.size, false)));
}
} // namespace

TEST (FactoryIrs, EveryCatalogueRowHasItsFlacAndEveryFlacItsRow)
{
    const auto list = listFactoryIrs();
    ASSERT_EQ ((int) list.size(), tarnwell::kFactoryIrCount);
    // Equal counts alone could hide a duplicate beside an orphan. Together with the distinct names
    // and the data found for each row below, they rule out a row without a file and a file left
    // over.
    EXPECT_EQ ((int) listEmbeddedResources (".flac").size(), tarnwell::kFactoryIrCount);

    std::set<juce::String> files;
    for (int i = 0; i < tarnwell::kFactoryIrCount; ++i)
    {
        EXPECT_EQ (list[(size_t) i].file, juce::String (tarnwell::kFactoryIrCatalogue[i].file));
        EXPECT_TRUE (list[(size_t) i].file.endsWith (".wav"));
        EXPECT_NE (list[(size_t) i].data, nullptr);
        EXPECT_GT (list[(size_t) i].size, 0);
        files.insert (list[(size_t) i].file);
    }
    EXPECT_EQ ((int) files.size(), tarnwell::kFactoryIrCount);
}

TEST (FactoryIrs, CollectionsComeInRunsOfTenTwelveFifteenAndSix)
{
    std::vector<std::pair<juce::String, int>> runs;
    for (const auto& row : tarnwell::kFactoryIrCatalogue)
    {
        // A run ends when the name changes, so a collection split in two would give a fifth run
        // and fail the count, even if its total were right.
        if (runs.empty() || runs.back().first != row.collection)
            runs.push_back ({ row.collection, 0 });
        ++runs.back().second;
    }
    ASSERT_EQ (runs.size(), 4u);
    EXPECT_EQ (runs[0].second, 10);
    EXPECT_EQ (runs[1].second, 12);
    EXPECT_EQ (runs[2].second, 15);
    EXPECT_EQ (runs[3].second, 6);
}

TEST (FactoryIrs, EveryIrDecodesAt48kWithItsCatalogueLength)
{
    // The first fifteen are exactly 200 ms: legacy trims are converted against that length.
    const auto list = listFactoryIrs();
    ASSERT_EQ ((int) list.size(), tarnwell::kFactoryIrCount);

    for (size_t i = 0; i < list.size(); ++i)
    {
        auto reader = readerFor (list[i]);
        ASSERT_NE (reader, nullptr) << list[i].file;
        EXPECT_EQ (reader->sampleRate, 48000.0) << list[i].file;
        EXPECT_TRUE (reader->numChannels == 1 || reader->numChannels == 2) << list[i].file;
        // 200 ms at 48,000 Hz is 9,600 samples. The fifteen are the ten of the first collection
        // and five of the second, so the boundary does not follow the collections. Later entries
        // must be strictly shorter.
        if (i < 15)
            EXPECT_EQ (reader->lengthInSamples, 9600) << list[i].file;
        else
            EXPECT_LT (reader->lengthInSamples, 9600) << list[i].file;

        juce::AudioBuffer<float> samples ((int) reader->numChannels, (int) reader->lengthInSamples);
        ASSERT_TRUE (reader->read (&samples, 0, samples.getNumSamples(), 0, true, true));
        // The lower limit catches silent or badly scaled data, the upper one anything beyond full
        // scale.
        EXPECT_GT (samples.getMagnitude (0, samples.getNumSamples()), 0.3f) << list[i].file;
        EXPECT_LE (samples.getMagnitude (0, samples.getNumSamples()), 1.0f) << list[i].file;
    }
}

TEST (FactoryIrs, FindMatchesTheFileNameExactly)
{
    const auto found = findFactoryIr (kDefaultIrFile);
    EXPECT_EQ (found.file, juce::String (kDefaultIrFile));
    EXPECT_EQ (found.collection, juce::String (tarnwell::kFactoryIrCatalogue[0].collection));
    EXPECT_NE (found.data, nullptr);
    EXPECT_NE (findFactoryIr (kSecondDefaultIrFile).data, nullptr);

    // Near misses must not match: other case, the extension of the embedded file, an unknown name
    // and no name. All give an empty entry with null data and size 0.
    for (const juce::String name : { juce::String (kDefaultIrFile).toLowerCase(),
                                     juce::String ("ER01_Closed412_Cap.flac"), juce::String ("nothing.wav"),
                                     juce::String() })
    {
        const auto missing = findFactoryIr (name);
        EXPECT_TRUE (missing.file.isEmpty() && missing.collection.isEmpty() && missing.maker.isEmpty()) << name;
        EXPECT_EQ (missing.data, nullptr) << name;
        EXPECT_EQ (missing.size, 0) << name;
    }
}
