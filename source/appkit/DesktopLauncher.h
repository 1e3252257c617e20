#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace quillstrand::appkit
{

/** Hands web addresses and folders to the desktop through xdg-open, run with an
    argument list and never through a shell, so nothing in an address or a path
    can change what is run. */
namespace launcher
{
    /** Runs a program given as its argument list (program first); false when it
        could not be started. */
    using Runner = std::function<bool (const juce::StringArray& arguments)>;

    /** True for an address that may be opened: "https://", a host, at most 2048
        characters, and only printable ASCII without blanks. */
    bool isOpenableWebAddress (const juce::String& address);

    /** Opens an https address in the default browser; anything else is refused
        and gives false. */
    bool openWebAddress (const juce::String& address);

    /** Shows an existing file's folder (or an existing folder) in the file
        manager; false for a path that does not exist. */
    bool revealPath (const juce::File& path);

    /** Replaces the runner (tests record the arguments instead of launching);
        an empty runner restores xdg-open. Returns the one it replaced. */
    Runner setRunner (Runner runner);
} // namespace launcher

} // namespace quillstrand::appkit
