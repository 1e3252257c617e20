#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace quillstrand::appkit
{

/** Hands web addresses and folders to the desktop through xdg-open, run with an
    argument list and never through a shell, so nothing in an address or a path
    can change what is run. Every program started is waited for, so none is left
    behind as a zombie. */
namespace launcher
{
    /** Runs a program given as its argument list (program first); false when it
        could not be started. */
    using Runner = std::function<bool (const juce::StringArray& arguments)>;

    /** Hears, in a sentence for the user, why an address or a folder was not shown.
        Called on the message thread. */
    using ProblemHandler = std::function<void (const juce::String& problem)>;

    /** True for an address that may be opened: "https://", a host, at most 2048
        characters, and only printable ASCII without blanks. */
    bool isOpenableWebAddress (const juce::String& address);

    /** Opens an https address in the default browser; anything else is refused
        and gives false. Where the address cannot be opened (no xdg-open, or none
        of the desktop's programs takes it), onProblem hears why: at once, or as
        soon as xdg-open gives up. */
    bool openWebAddress (const juce::String& address, ProblemHandler onProblem = {});

    /** Shows an existing file's folder (or an existing folder) in the file
        manager; false for a path that does not exist. Where it cannot be shown,
        onProblem hears why, as for openWebAddress. */
    bool revealPath (const juce::File& path, ProblemHandler onProblem = {});

    /** Replaces the runner (tests record the arguments instead of launching);
        an empty runner restores xdg-open. Returns the one it replaced. */
    Runner setRunner (Runner runner);
} // namespace launcher

} // namespace quillstrand::appkit
