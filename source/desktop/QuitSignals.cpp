#include "desktop/QuitSignals.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace quillstrand::desktop
{

namespace
{
// The pipe's write end as the handler sees it; -1 while no QuitSignals exists.
std::atomic<int> signalPipe { -1 };
static_assert (std::atomic<int>::is_always_lock_free, "read in a signal handler");

void askToQuit (int)
{
    const auto savedErrno = errno;
    const auto fd = signalPipe.load (std::memory_order_acquire);
    const char byte = 1;
    // A full pipe already holds a request: the byte lost changes nothing.
    [[maybe_unused]] const auto written = fd >= 0 ? ::write (fd, &byte, 1) : 0;
    errno = savedErrno;
}
} // namespace

QuitSignals::QuitSignals (std::function<void()> onQuit) : onQuitAsked (std::move (onQuit))
{
    int ends[2];
    if (::pipe2 (ends, O_NONBLOCK | O_CLOEXEC) != 0)
        return;
    readEnd = ends[0];
    writeEnd = ends[1];
    // Publishes the write end to the handlers installed below.
    signalPipe.store (writeEnd, std::memory_order_release);
    juce::LinuxEventLoop::registerFdCallback (readEnd, [this] (int) { readPipe(); });

    struct sigaction action {};
    action.sa_handler = askToQuit;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < kSignals.size(); ++i)
    {
        if (::sigaction (kSignals[i], nullptr, &previous[i]) != 0)
            continue;
        if (kSignals[i] == SIGHUP && previous[i].sa_handler == SIG_IGN)
            continue;
        replaced[i] = ::sigaction (kSignals[i], &action, nullptr) == 0;
    }
}

QuitSignals::~QuitSignals()
{
    for (size_t i = 0; i < kSignals.size(); ++i)
        if (replaced[i])
            ::sigaction (kSignals[i], &previous[i], nullptr);
    signalPipe.store (-1, std::memory_order_release);
    if (readEnd >= 0)
    {
        juce::LinuxEventLoop::unregisterFdCallback (readEnd);
        ::close (readEnd);
        ::close (writeEnd);
    }
}

void QuitSignals::readPipe()
{
    // Signals that came together are one request.
    char bytes[64];
    bool asked = false;
    while (::read (readEnd, bytes, sizeof (bytes)) > 0)
        asked = true;
    if (asked && onQuitAsked)
        onQuitAsked();
}

} // namespace quillstrand::desktop
