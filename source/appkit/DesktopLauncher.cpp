#include "appkit/DesktopLauncher.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace quillstrand::appkit::launcher
{

namespace
{
    std::mutex runnerLock;
    Runner customRunner;

    // xdg-open's exit status where it found no program to hand its argument to.
    constexpr int kNoProgramFound = 3;
    // xdg-open that finds no program gives up at once. One that found a program may wait for
    // it and end, with the program's own status, long after the thing was shown: only an
    // early end speaks of the launch.
    constexpr juce::uint32 kEarlyEndMs = 10000;

    // How the problems of one launch are worded: "<subject> cannot be <verb>: <why>."
    struct Wording
    {
        juce::String subject;
        const char* verb;      // "shown", "opened"
        const char* program;   // the desktop's program that would have shown it
    };

    juce::String sentence (const Wording& wording, const juce::String& why)
    {
        return wording.subject + " cannot be " + wording.verb + ": " + why + ".";
    }

    void tell (const ProblemHandler& onProblem, const juce::String& problem)
    {
        if (onProblem)
            onProblem (problem);
    }

    // Starts the program found on PATH with nothing of this program's own: its standard
    // streams on /dev/null, no other open file (the display connection, the audio server's
    // sockets), default signal handling and no blocked signal. Returns 0 or an errno value;
    // the C library reports a program it cannot run (ENOENT where it is not installed).
    int spawnDetached (const juce::StringArray& arguments, pid_t& pid)
    {
        std::vector<std::string> strings;
        for (const auto& argument : arguments)
            strings.push_back (argument.toStdString());
        std::vector<char*> argv;
        for (auto& s : strings)
            argv.push_back (s.data());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;
        if (posix_spawn_file_actions_init (&actions) != 0)
            return ENOMEM;
        if (posix_spawnattr_init (&attributes) != 0)
        {
            posix_spawn_file_actions_destroy (&actions);
            return ENOMEM;
        }

        posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclosefrom_np (&actions, STDERR_FILENO + 1);

        sigset_t none, all;
        sigemptyset (&none);
        sigfillset (&all);
        posix_spawnattr_setsigmask (&attributes, &none);
        posix_spawnattr_setsigdefault (&attributes, &all);
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

        const auto result = posix_spawnp (&pid, argv[0], &actions, &attributes, argv.data(), environ);
        posix_spawnattr_destroy (&attributes);
        posix_spawn_file_actions_destroy (&actions);
        return result;
    }

    // Waits for a started program on a thread of its own, so that it never lingers as a
    // zombie however long it runs. Where it ends early with an error, onProblem hears why.
    // The handler goes back to the message thread either way, and is let go there.
    void reapWhenItEnds (pid_t pid, Wording wording, ProblemHandler onProblem)
    {
        const auto started = juce::Time::getMillisecondCounter();
        std::thread ([pid, started, wording = std::move (wording), onProblem = std::move (onProblem)]() mutable {
            int status = 0;
            pid_t ended;
            do
                ended = ::waitpid (pid, &status, 0);
            while (ended < 0 && errno == EINTR);

            juce::String problem;
            const auto early = juce::Time::getMillisecondCounter() - started < kEarlyEndMs;
            if (ended == pid && early && WIFEXITED (status) && WEXITSTATUS (status) != 0)
            {
                const auto code = WEXITSTATUS (status);
                problem = sentence (wording, code == kNoProgramFound
                                                 ? "no " + juce::String (wording.program) + " was found for it"
                                                 : "xdg-open ended with status " + juce::String (code));
            }
            juce::MessageManager::callAsync ([problem, onProblem = std::move (onProblem)] {
                if (problem.isNotEmpty())
                    tell (onProblem, problem);
            });
        }).detach();
    }

    bool launch (const juce::StringArray& arguments, Wording wording, ProblemHandler onProblem)
    {
        Runner runner;
        {
            const std::lock_guard<std::mutex> guard (runnerLock);
            runner = customRunner;
        }
        if (runner)
        {
            const auto started = runner (arguments);
            if (! started)
                tell (onProblem, sentence (wording, "xdg-open could not be started"));
            return started;
        }

        pid_t pid = 0;
        if (const auto error = spawnDetached (arguments, pid); error != 0)
        {
            tell (onProblem, sentence (wording, error == ENOENT
                                                    ? "xdg-open, which hands it to the desktop's " + juce::String (wording.program)
                                                          + ", is not installed (it comes with the package xdg-utils)"
                                                    : "xdg-open could not be started (" + juce::String (std::strerror (error)) + ")"));
            return false;
        }
        reapWhenItEnds (pid, std::move (wording), std::move (onProblem));
        return true;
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

bool openWebAddress (const juce::String& address, ProblemHandler onProblem)
{
    if (! isOpenableWebAddress (address))
        return false;

    return launch ({ "xdg-open", address }, { address, "opened", "web browser" }, std::move (onProblem));
}

bool revealPath (const juce::File& path, ProblemHandler onProblem)
{
    if (path == juce::File())
        return false;
    if (! path.exists())
    {
        tell (onProblem, sentence ({ path.getFullPathName(), "shown", "file manager" }, "it does not exist"));
        return false;
    }

    // xdg-open cannot select a file inside its folder, so a file shows its folder.
    const auto folder = path.isDirectory() ? path : path.getParentDirectory();
    return launch ({ "xdg-open", folder.getFullPathName() }, { "The folder " + folder.getFullPathName(), "shown", "file manager" },
                   std::move (onProblem));
}

Runner setRunner (Runner runner)
{
    const std::lock_guard<std::mutex> guard (runnerLock);
    return std::exchange (customRunner, std::move (runner));
}

} // namespace quillstrand::appkit::launcher
