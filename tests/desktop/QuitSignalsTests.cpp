#include <gtest/gtest.h>

#include "desktop/QuitSignals.h"

#include "support/MessagePump.h"

#include <csignal>

using quillstrand::desktop::QuitSignals;

namespace
{
sighandler_t handlerOf (int signal)
{
    struct sigaction current {};
    ::sigaction (signal, nullptr, &current);
    return current.sa_handler;
}

void testHandler (int) {}
} // namespace

// Ctrl+C, a kill and a closed terminal each reach the message thread as one request, however
// often the signal came before the loop got to it; the handlers are given back afterwards.
TEST (QuitSignals, EachSignalThatAsksToEndIsOneCallOnTheMessageThread)
{
    for (const int signal : QuitSignals::kSignals)
    {
        const auto before = std::signal (signal, testHandler);
        {
            int calls = 0;
            bool onMessageThread = false;
            QuitSignals signals ([&] {
                ++calls;
                onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
            });
            std::raise (signal);
            std::raise (signal);
            EXPECT_EQ (calls, 0) << "called from the signal handler";
            EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return calls > 0; }, 5000)) << "signal " << signal;
            testsupport::pumpPendingMessages();
            EXPECT_EQ (calls, 1) << "signal " << signal;
            EXPECT_TRUE (onMessageThread);
        }
        EXPECT_EQ (handlerOf (signal), &testHandler) << "signal " << signal << " not given back";
        std::signal (signal, before);
    }
}

// Under nohup a closed terminal must not end the program: an ignored SIGHUP stays ignored.
TEST (QuitSignals, LeavesAnIgnoredHangUpIgnored)
{
    const auto before = std::signal (SIGHUP, SIG_IGN);
    {
        int calls = 0;
        QuitSignals signals ([&] { ++calls; });
        EXPECT_EQ (handlerOf (SIGHUP), SIG_IGN);
        std::raise (SIGHUP);
        testsupport::pumpMessagesUntil ([] { return false; }, 100);
        EXPECT_EQ (calls, 0);
    }
    EXPECT_EQ (handlerOf (SIGHUP), SIG_IGN);
    std::signal (SIGHUP, before);
}
