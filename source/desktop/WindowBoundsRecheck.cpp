#include "desktop/WindowBoundsRecheck.h"

#include <algorithm>

namespace quillstrand::desktop
{

namespace
{
// Past this many different answers the window stops asking until it is told its own bounds.
constexpr size_t kMostAsks = 8;
} // namespace

void WindowBoundsRecheck::shown (juce::Rectangle<int> bounds, bool windowManagerAnswers)
{
    waitFor (bounds.getPosition());
    waiting = windowManagerAnswers;
}

void WindowBoundsRecheck::requested (juce::Rectangle<int> bounds)
{
    waitFor (bounds.getPosition());
    waiting = lastTold != bounds;
}

void WindowBoundsRecheck::userMoves()
{
    waiting = false;
    askedAgainst.clear();
}

void WindowBoundsRecheck::waitFor (juce::Point<int> ownPlace)
{
    place = ownPlace;
    waiting = true;
    askedAgainst.clear();
}

std::optional<juce::Rectangle<int>> WindowBoundsRecheck::answer (juce::Rectangle<int> told, juce::Point<int> heldSize)
{
    // The server and the window manager often tell the same bounds one after the other:
    // it is one piece of news.
    if (lastTold == told && heldSize == heldSizeAsked)
        return std::nullopt;
    lastTold = told;
    if (heldSize != heldSizeAsked)
    {
        // A new zoom: every other size is asked against once more.
        heldSizeAsked = heldSize;
        askedAgainst.clear();
    }

    // With its own size the window stands where it is told, unless it waits for another place.
    const auto ownSize = told.getWidth() == heldSize.x && told.getHeight() == heldSize.y;
    if (ownSize && (! waiting || ! place || told.getPosition() == *place))
    {
        place = told.getPosition();
        waiting = false;
        askedAgainst.clear();
        return std::nullopt;
    }
    if (! place)
        place = told.getPosition();

    const auto alreadyAsked = std::find (askedAgainst.begin(), askedAgainst.end(), told) != askedAgainst.end();
    if (alreadyAsked || askedAgainst.size() >= kMostAsks)
    {
        // The window manager insists: its decision stands.
        if (ownSize)
            place = told.getPosition();
        waiting = false;
        return std::nullopt;
    }
    // Asked again, the window waits for the answer as for any request of its own.
    askedAgainst.push_back (told);
    waiting = true;
    return juce::Rectangle<int> (place->x, place->y, heldSize.x, heldSize.y);
}

} // namespace quillstrand::desktop
