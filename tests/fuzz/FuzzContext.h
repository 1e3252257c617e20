#pragma once

// The set-up the loader fuzz targets share: a scratch home folder (the processor reads and
// writes preferences there), the framework's message manager and one prepared processor,
// reused for every input as a long-running application reuses it.

#include "fuzz/FuzzHarness.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace fuzzharness
{
struct Context
{
    Context()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "halvorne-fuzz-home-XXXXXX").string();
        if (::mkdtemp (pattern.data()) != nullptr)
        {
            home = pattern;
            std::filesystem::create_directories (home / ".config");
            ::setenv ("HOME", home.c_str(), 1);
            ::setenv ("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        }
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
        processor = std::make_unique<TarnwellAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        prepare (*processor);
    }

    juce::File scratchFile (const char* name) const
    {
        return juce::File (juce::String (home.string())).getChildFile (name);
    }

    std::filesystem::path home;
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    std::unique_ptr<TarnwellAudioProcessor> processor;
};

inline Context& context()
{
    static Context c;
    return c;
}
} // namespace fuzzharness
