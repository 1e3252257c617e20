#include <gtest/gtest.h>

#include "appkit/DesktopLauncher.h"
#include "support/MessagePump.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <unistd.h>

using namespace quillstrand::appkit;

namespace
{
// Records what would be launched instead of launching it.
class RecordingRunner
{
public:
    RecordingRunner()
    {
        // setRunner hands back the runner it replaces, which the destructor needs. The lambda
        // holds this, so the object must stay where it is until then.
        previous = launcher::setRunner ([this] (const juce::StringArray& arguments)
        {
            // One entry is one launch, with the bars showing where arguments part: an address
            // split in two would add a second bar and fail the comparison.
            launched.add (arguments.joinIntoString ("|"));
            // Always success, so a false from the launcher is its own refusal and not the
            // runner's.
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

    // Other schemes, the scheme in capitals, no host, a space, shell syntax with a newline, a
    // leading dash that could be read as an option, and no text at all.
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
    // 13 characters and 2048 more make 2061, all of them plain, so only the length can be the
    // reason to refuse.
    EXPECT_FALSE (launcher::openWebAddress ("https://host/" + juce::String::repeatedString ("a", 2048)));
    EXPECT_FALSE (launcher::openWebAddress (juce::String::fromUTF8 ("https://hóst")));

    // The one entry is the address accepted at the start.
    EXPECT_EQ (runner.launched.size(), 1) << "nothing refused reaches the launcher";
}

TEST (DesktopLauncher, RevealsOnlyExistingPaths)
{
    RecordingRunner runner;
    // This only picks a name; the file exists once text is written to it.
    const juce::TemporaryFile temp (".txt");
    const auto file = temp.getFile();
    ASSERT_TRUE (file.replaceWithText ("x"));

    EXPECT_TRUE (launcher::revealPath (file));
    EXPECT_TRUE (launcher::revealPath (file.getParentDirectory()));
    EXPECT_FALSE (launcher::revealPath (file.getSiblingFile ("not-there; rm -rf ~")));
    EXPECT_FALSE (launcher::revealPath (juce::File()));

    // A file is shown by opening the folder it is in, so /tmp/a.txt and /tmp both launch
    // "xdg-open|/tmp".
    const auto folder = "xdg-open|" + file.getParentDirectory().getFullPathName();
    EXPECT_EQ (runner.launched, juce::StringArray (folder, folder));
}

namespace
{
// A folder of programs standing in for PATH: empty, or with an xdg-open that notes its
// arguments and ends with the status given.
class FakePath
{
public:
    explicit FakePath (std::optional<int> xdgOpenStatus)
        : saved (juce::SystemStats::getEnvironmentVariable ("PATH", {}))
    {
        folder.getFile().createDirectory();
        if (xdgOpenStatus.has_value())
        {
            const auto script = program();
            // The script writes one argument per line to a file beside itself, with printf because
            // this PATH offers no other programs. The line ending is given because JUCE's default
            // is "\r\n", and a carriage return after /bin/sh would name an interpreter that does
            // not exist.
            script.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\nexit "
                                    + juce::String (*xdgOpenStatus) + "\n", false, false, "\n");
            script.setExecutePermission (true);
        }
        ::setenv ("PATH", folder.getFile().getFullPathName().toRawUTF8(), 1);
    }

    ~FakePath() { ::setenv ("PATH", saved.toRawUTF8(), 1); }

    juce::File program() const { return folder.getFile().getChildFile ("xdg-open"); }
    juce::File arguments() const { return folder.getFile().getChildFile ("xdg-open.args"); }

private:
    juce::TemporaryFile folder;
    juce::String saved;
};

// Children of this process named xdg-open that ended and were never waited for.
int unreapedXdgOpens()
{
    int count = 0;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator ("/proc", ignored))
    {
        // Processes are the entries named by a number; others, such as "self", are passed over.
        if (! juce::String (entry.path().filename().string()).containsOnly ("0123456789"))
            continue;
        // The kernel's files tell no size: read them to their end.
        std::ifstream file (entry.path() / "stat");
        const juce::String stat (std::string (std::istreambuf_iterator<char> (file), {}));
        // "pid (name) state ppid ..."
        const auto name = stat.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false);
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), false);
        if (name == "xdg-open" && fields.size() > 1 && fields[0] == "Z" && fields[1].getIntValue() == (int) ::getpid())
            ++count;
    }
    return count;
}
} // namespace

// Where the folder or address cannot be shown (no xdg-open; xdg-open found no program for
// it) the user hears why; where it can, nothing is said. Either way xdg-open, once it ends,
// is waited for and leaves no zombie behind.
TEST (DesktopLauncher, SaysWhyNothingShowsAndLeavesNoZombie)
{
    const juce::TemporaryFile temp;
    const auto folder = temp.getFile();
    // The folder must exist, or revealPath would refuse it before looking for xdg-open.
    ASSERT_TRUE (folder.createDirectory());

    const struct
    {
        std::optional<int> xdgOpenStatus;   // none: not installed
        // What the call itself returns. With status 3 or 4 xdg-open did start, so this is true and
        // the problem comes later, through the callback.
        bool started;
        const char* problem;                // a part of what the user reads; empty for none
    } cases[] = {
        { std::nullopt, false, "xdg-open, which hands it to the desktop's" },
        { 0, true, "" },
        { 3, true, "was found for it" },
        { 4, true, "xdg-open ended with status 4" },
    };
    for (const auto& c : cases)
    {
        for (const bool web : { false, true })
        {
            const auto what = juce::String (c.xdgOpenStatus ? "xdg-open ending with " + juce::String (*c.xdgOpenStatus) : "no xdg-open")
                            + (web ? ", a web address" : ", a folder");
            // Made anew for each call, so arguments noted by an earlier run cannot pass for this
            // one's.
            const FakePath path (c.xdgOpenStatus);
            juce::StringArray heard;
            auto hear = [&heard] (const juce::String& problem) { heard.add (problem); };
            const auto address = juce::String ("https://morrowgate.example/halvorne");
            EXPECT_EQ (web ? launcher::openWebAddress (address, hear) : launcher::revealPath (folder, hear), c.started) << what << ": " << heard.joinIntoString ("; ");

            if (c.started)
            {
                // The script runs beside the test, so its file may be missing or unfinished at
                // first; the closing newline shows it is complete.
                ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return path.arguments().loadFileAsString().endsWith ("\n"); })) << what;
                EXPECT_EQ (path.arguments().loadFileAsString().trimEnd(), web ? address : folder.getFullPathName()) << what;
            }
            // Heard at once, or once xdg-open has ended and been waited for.
            const auto problemExpected = juce::String (c.problem).isNotEmpty();
            // An expected problem ends the wait as soon as it is heard, within 5 seconds. Where
            // none is expected, the 300 ms give a wrong one time to arrive.
            testsupport::pumpMessagesUntil ([&] { return heard.size() > (problemExpected ? 0 : 1); }, problemExpected ? 5000 : 300);
            EXPECT_TRUE (testsupport::pumpMessagesUntil ([] { return unreapedXdgOpens() == 0; })) << what;
            if (! problemExpected)
            {
                EXPECT_TRUE (heard.isEmpty()) << what << ": " << heard.joinIntoString ("; ");
                continue;
            }
            ASSERT_EQ (heard.size(), 1) << what;
            EXPECT_TRUE (heard[0].contains (c.problem)) << what << ": " << heard[0];
            EXPECT_TRUE (heard[0].startsWith (web ? address + " cannot be opened: " : "The folder " + folder.getFullPathName() + " cannot be shown: "))
                << heard[0];
            // Status 4 is exempt, as its message gives the status instead of the kind of program
            // missing.
            EXPECT_TRUE (heard[0].contains (web ? "web browser" : "file manager") || c.xdgOpenStatus == 4) << heard[0];
        }
    }
}
