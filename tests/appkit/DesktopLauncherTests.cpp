#include <gtest/gtest.h>

#include "appkit/DesktopLauncher.h"

using namespace quillstrand::appkit;

namespace
{
// Records what would be launched instead of launching it.
class RecordingRunner
{
public:
    RecordingRunner()
    {
        previous = launcher::setRunner ([this] (const juce::StringArray& arguments)
        {
            launched.add (arguments.joinIntoString ("|"));
            return true;
        });
    }
    ~RecordingRunner() { launcher::setRunner (std::move (previous)); }

    juce::StringArray launched;

private:
    launcher::Runner previous;
};
} // namespace

TEST (DesktopLauncher, OpensOnlyHttpsAddressesAsOneArgument)
{
    RecordingRunner runner;

    EXPECT_TRUE (launcher::openWebAddress ("https://morrowgate.example/halvorne?from=about#top"));
    EXPECT_EQ (runner.launched, juce::StringArray ("xdg-open|https://morrowgate.example/halvorne?from=about#top"));

    const char* refused[] = {
        "http://morrowgate.example",
        "HTTPS://morrowgate.example",
        "file:///etc/passwd",
        "https://",
        "https:///path",
        "https://host/a b",
        "https://host/$(reboot)\n",
        "-https://host",
        "",
    };
    for (const auto* address : refused)
        EXPECT_FALSE (launcher::openWebAddress (address)) << address;
    EXPECT_FALSE (launcher::openWebAddress ("https://host/" + juce::String::repeatedString ("a", 2048)));
    EXPECT_FALSE (launcher::openWebAddress (juce::String::fromUTF8 ("https://hóst")));

    EXPECT_EQ (runner.launched.size(), 1) << "nothing refused reaches the launcher";
}

TEST (DesktopLauncher, RevealsOnlyExistingPaths)
{
    RecordingRunner runner;
    const juce::TemporaryFile temp (".txt");
    const auto file = temp.getFile();
    ASSERT_TRUE (file.replaceWithText ("x"));

    EXPECT_TRUE (launcher::revealPath (file));
    EXPECT_TRUE (launcher::revealPath (file.getParentDirectory()));
    EXPECT_FALSE (launcher::revealPath (file.getSiblingFile ("not-there; rm -rf ~")));
    EXPECT_FALSE (launcher::revealPath (juce::File()));

    const auto folder = "xdg-open|" + file.getParentDirectory().getFullPathName();
    EXPECT_EQ (runner.launched, juce::StringArray (folder, folder));
}
