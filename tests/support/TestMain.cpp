#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <unistd.h>
#include <filesystem>

namespace
{
// Every processor reads and writes preferences under HOME: point it at a scratch
// folder before anything runs, so tests never touch the user's own files.
void useScratchHome()
{
    const auto home = std::filesystem::temp_directory_path()
                      / ("halvorne-test-home-" + std::to_string (::getpid()));
    std::filesystem::create_directories (home / ".config");
    ::setenv ("HOME", home.c_str(), 1);
    ::setenv ("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
}
} // namespace

int main (int argc, char** argv)
{
    useScratchHome();
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
