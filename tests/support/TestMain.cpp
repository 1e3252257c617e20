#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
// Every processor reads and writes preferences under HOME: point it at a fresh
// scratch folder before anything runs, so tests never touch the user's own files
// and never see what an earlier run left behind.
class ScratchHome
{
public:
    ScratchHome()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "halvorne-test-home-XXXXXX").string();
        if (::mkdtemp (pattern.data()) == nullptr)
            return;
        folder = pattern;
        std::filesystem::create_directories (folder / ".config");
        ::setenv ("HOME", folder.c_str(), 1);
        ::setenv ("XDG_CONFIG_HOME", (folder / ".config").c_str(), 1);
    }

    ~ScratchHome()
    {
        std::error_code ignored;
        if (! folder.empty())
            std::filesystem::remove_all (folder, ignored);
    }

private:
    std::filesystem::path folder;
};
} // namespace

int main (int argc, char** argv)
{
    ScratchHome home;
    ::testing::InitGoogleTest (&argc, argv);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        result = RUN_ALL_TESTS();
    }
    return result;
}
