/*
 * Replays stored seed files through the fuzz harness's load checks as an ordinary test. Four
 * folders are visited in turn, and the bytes of one file at a time go to that folder's check,
 * which returns whether the load held. A single prepared processor serves the whole run, so state
 * left by one seed is still there when the next one loads, and the order of the files matters.
 */
#include <gtest/gtest.h>

#include "fuzz/FuzzHarness.h"

#include <filesystem>

namespace
{
juce::Array<juce::File> seeds (const char* folder)
{
    const auto root = juce::File (HALVORNE_TEST_DATA_DIR).getSiblingFile ("fuzz").getChildFile (folder);
    auto files = root.findChildFiles (juce::File::findFiles, false);
    // The order of a directory listing is not guaranteed; sorting makes a failure that depends on
    // earlier seeds repeat.
    files.sort();
    return files;
}

std::unique_ptr<TarnwellAudioProcessor> makePreparedStandalone()
{
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    auto p = std::make_unique<TarnwellAudioProcessor>();
    // Both settings outlive this function, so they go back to undefined right after construction
    // and later processors in this run are not built as standalone.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;
    fuzzharness::prepare (*p);
    return p;
}
} // namespace

// Every seed of the loader fuzz targets, replayed through the same checks, one processor
// reused as the targets reuse it.
TEST (LoaderFuzzCorpus, EverySeedHolds)
{
    auto p = makePreparedStandalone();
    const auto loopFile = juce::File::createTempFile ("fuzz-loop.wav");

    struct Target
    {
        const char* folder;
        std::function<bool (const juce::MemoryBlock&)> holds;
    };
    const Target targets[] = {
        { "state-corpus", [&] (const juce::MemoryBlock& b) { return fuzzharness::stateLoadHolds (*p, (const std::uint8_t*) b.getData(), b.getSize()); } },
        { "ir-corpus", [&] (const juce::MemoryBlock& b) { return fuzzharness::irLoadHolds (*p, (const std::uint8_t*) b.getData(), b.getSize()); } },
        { "loop-corpus", [&] (const juce::MemoryBlock& b) { return fuzzharness::loopLoadHolds (*p, loopFile, (const std::uint8_t*) b.getData(), b.getSize()); } },
        { "legacy-corpus", [&] (const juce::MemoryBlock& b) { return fuzzharness::legacyLoadHolds (*p, (const std::uint8_t*) b.getData(), b.getSize()); } },
    };

    for (const auto& target : targets)
    {
        const auto files = seeds (target.folder);
        // An empty or missing folder would otherwise pass without checking one seed.
        EXPECT_FALSE (files.isEmpty()) << target.folder;
        for (const auto& file : files)
        {
            juce::MemoryBlock bytes;
            ASSERT_TRUE (file.loadFileAsData (bytes)) << file.getFullPathName();
            EXPECT_TRUE (target.holds (bytes)) << target.folder << "/" << file.getFileName();
        }
    }
    loopFile.deleteFile();
}
