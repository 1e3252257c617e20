#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

namespace quillstrand::desktop
{

/** Tells the window manager's answers to the window's own requests from moves that others
    make, and decides when the window asks again for its own bounds.

    The window holds the bounds it last asked for: its own size, and the place it put itself
    at. Each request it makes (a move or resize of its own, or being shown) waits for the
    window manager's answer, which comes back as bounds the window is told. A window manager
    may answer late, place a new window its own way first, or answer an earlier request
    after a later one, so until the window is told the bounds it asked for, any other place
    it is told is such an answer: the window asks again for its own. Once told them, the
    request is answered, and a new place is a move the user or another program made: it
    becomes the held place, whenever it comes and wherever it lies. A place the framework
    asks for again of itself (one the window was told) is none the window chose: its answer
    is asked back too, whenever it comes.

    A size other than the held one is asked against at any time (the window has one size at
    each zoom), at the held place: the window stands at a place only with its own size, and
    a window manager restoring a window steps through other bounds on its way. The same
    bounds told twice in a row are one piece of news. Each told bounds is asked against once
    only while the held bounds stay the same, so that a window manager that insists on its
    own (a tiling one) is not answered in a loop: told the same other bounds again after
    something else, the window takes it as the window manager's decision and stops waiting.
    After a new request, or with a new size to hold, every other bounds may be asked against
    anew. Bounds with the window manager's frame, in logical pixels. */
class WindowBoundsRecheck
{
public:
    /** The window asked to be put at these bounds: a move or resize of its own. It waits for
        the answer unless it is told these bounds already. */
    void requested (juce::Rectangle<int> bounds);

    /** The window was shown at these bounds, or left full screen for them. Where a window
        manager runs, it answers with a placement of its own first (or its own memory of the
        window's bounds); without one the window stands where it asked. */
    void shown (juce::Rectangle<int> bounds, bool windowManagerAnswers);

    /** The window asked the server to put it at this place, as the server holds its
        requests: its own moves, and the place the framework asks for again of itself (the
        one it was last told, when it first paints a new window). A place other than the
        held one is none the window chose: told it next, whenever that comes, the window
        asks for its own bounds again. */
    void asked (juce::Point<int> askedPlace);

    /** The bounds to ask for again, or nothing, for bounds the window is told while its own
        size is `heldSize`. */
    std::optional<juce::Rectangle<int>> answer (juce::Rectangle<int> told, juce::Point<int> heldSize);

private:
    std::optional<juce::Point<int>> place;
    std::optional<juce::Rectangle<int>> lastTold;
    std::optional<juce::Point<int>> unchosen; // a place the framework asked for, not yet told
    bool awaiting = false;
    std::optional<juce::Point<int>> heldSizeAsked;
    std::vector<juce::Rectangle<int>> askedAgainst; // told bounds already answered with the held ones
};

} // namespace quillstrand::desktop
