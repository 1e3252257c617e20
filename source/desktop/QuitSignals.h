#pragma once

#include <array>
#include <csignal>
#include <functional>

namespace quillstrand::desktop
{

/** Turns the signals that ask the program to end into one call on the message thread, so
    that it quits its ordinary way, its dialogs closed and the user's state saved: SIGINT
    (Ctrl+C in the terminal), SIGTERM (kill, a session's end) and SIGHUP (the terminal
    closed; left ignored where it was, as under nohup). The framework's own SIGINT handler
    quits past the open dialogs, and SIGTERM ends the process without saving anything.
    The handler only writes a byte to a pipe the message loop watches. One at a time,
    made and deleted on the message thread while the message loop exists. */
class QuitSignals
{
public:
    explicit QuitSignals (std::function<void()> onQuitAsked);
    /** Gives the signals back to the handlers they had before. */
    ~QuitSignals();

    QuitSignals (const QuitSignals&) = delete;
    QuitSignals& operator= (const QuitSignals&) = delete;

    /** The signals heard, in the order of `previous`. */
    static constexpr std::array<int, 3> kSignals { SIGINT, SIGTERM, SIGHUP };

private:
    void readPipe();

    std::function<void()> onQuitAsked;
    int readEnd = -1, writeEnd = -1;
    std::array<struct sigaction, kSignals.size()> previous {};
    std::array<bool, kSignals.size()> replaced {};
};

} // namespace quillstrand::desktop
