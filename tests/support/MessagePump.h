#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace juce
{
// The framework's own step of the Linux message loop: dispatches one pending
// message, or returns false at once when none waits.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace testsupport
{
/** Delivers posted messages (async updates, callAsync) on the calling message
    thread until done says so or the time runs out; returns done's last answer. */
inline bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return true;
}

/** Delivers every message that is already waiting. */
inline void pumpPendingMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true)) {}
}
} // namespace testsupport
