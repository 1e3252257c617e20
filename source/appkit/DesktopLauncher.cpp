#include "appkit/DesktopLauncher.h"

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace quillstrand::appkit::launcher
{

namespace
{
    std::mutex runnerLock;
    Runner customRunner;

    // Launched programs are kept until they end so that each is waited for and
    // leaves no zombie behind; finished ones are let go at the next launch.
    // Deliberately never destroyed: a browser may outlive every static.
    bool launchDetached (const juce::StringArray& arguments)
    {
        static auto* running = new std::vector<std::unique_ptr<juce::ChildProcess>>();
        static std::mutex runningLock;

        auto process = std::make_unique<juce::ChildProcess>();
        if (! process->start (arguments, 0))
            return false;

        const std::lock_guard<std::mutex> guard (runningLock);
        std::erase_if (*running, [] (const auto& p) { return ! p->isRunning(); });
        running->push_back (std::move (process));
        return true;
    }

    bool run (const juce::StringArray& arguments)
    {
        Runner runner;
        {
            const std::lock_guard<std::mutex> guard (runnerLock);
            runner = customRunner;
        }
        return runner ? runner (arguments) : launchDetached (arguments);
    }
} // namespace

bool isOpenableWebAddress (const juce::String& address)
{
    constexpr auto scheme = "https://";
    if (! address.startsWith (scheme) || address.length() > 2048)
        return false;

    for (auto p = address.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p <= ' ' || *p >= 0x7f)
            return false;

    // The host: what follows the scheme up to the path, query or fragment.
    const auto host = address.substring (8).upToFirstOccurrenceOf ("/", false, false)
                                          .upToFirstOccurrenceOf ("?", false, false)
                                          .upToFirstOccurrenceOf ("#", false, false);
    return host.isNotEmpty();
}

bool openWebAddress (const juce::String& address)
{
    if (! isOpenableWebAddress (address))
        return false;

    return run ({ "xdg-open", address });
}

bool revealPath (const juce::File& path)
{
    if (path == juce::File() || ! path.exists())
        return false;

    // xdg-open cannot select a file inside its folder, so a file shows its folder.
    const auto folder = path.isDirectory() ? path : path.getParentDirectory();
    return run ({ "xdg-open", folder.getFullPathName() });
}

Runner setRunner (Runner runner)
{
    const std::lock_guard<std::mutex> guard (runnerLock);
    return std::exchange (customRunner, std::move (runner));
}

} // namespace quillstrand::appkit::launcher
