#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

namespace quillstrand::desktop
{

/** Decides when the window asks again for its own bounds, from the bounds it is told.

    Its size it holds at all times: told another size (a window manager's late answer, or
    the steps of a restore), it asks for its own size at the place it last stood at with it,
    and waits for the answer as for any request of its own.

    Its place it asks back only after it changed its own state: being shown or leaving full
    screen (where a window manager answers with a placement or a memory of its own first),
    and moving itself to stay inside the work area. It then waits to be told the place it
    asked for, and asks again for it against any other; once told it, or once the user
    takes the window by its title bar, it waits no more, and every place it is told is
    where it stands: a move the user or another program made, at any moment, to any place.

    The same bounds told twice in a row are one piece of news. Each told bounds is asked
    against once only while the held bounds stay the same, so that a window manager that
    insists on its own (a tiling one) is not answered in a loop: told the same other bounds
    again after something else, the window takes it as the window manager's decision.
    Bounds with the window manager's frame, in logical pixels. */
class WindowBoundsRecheck
{
public:
    /** The window was shown at these bounds, or left full screen for them. Where a window
        manager runs, it answers; without one the window stands where it asked. */
    void shown (juce::Rectangle<int> bounds, bool windowManagerAnswers);

    /** The window moved or resized itself to these bounds. It waits for the answer unless
        it is told these bounds already. */
    void requested (juce::Rectangle<int> bounds);

    /** The user took the window by its own title bar: the framework moves it with the
        pointer, and no earlier request is waited for. */
    void userMoves();

    /** The bounds to ask for again, or nothing, for bounds the window is told while its own
        size is `heldSize`. */
    std::optional<juce::Rectangle<int>> answer (juce::Rectangle<int> told, juce::Point<int> heldSize);

private:
    void waitFor (juce::Point<int> place);

    std::optional<juce::Point<int>> place; // where the window stands with its own size, or asked to
    bool waiting = false;                  // for the window manager's answer to a request of its own
    std::optional<juce::Rectangle<int>> lastTold;
    std::optional<juce::Point<int>> heldSizeAsked;
    std::vector<juce::Rectangle<int>> askedAgainst; // told bounds already answered with the held ones
};

} // namespace quillstrand::desktop
