#include "desktop/WindowBoundsRecheck.h"

#include <algorithm>

namespace quillstrand::desktop
{

namespace
{
// Past this many different answers the window stops asking until its held bounds change.
constexpr size_t kMostAsks = 8;
} // namespace

void WindowBoundsRecheck::requested (juce::Rectangle<int> bounds)
{
    place = bounds.getPosition();
    awaiting = lastTold != bounds;
    askedAgainst.clear();
}

void WindowBoundsRecheck::shown (juce::Rectangle<int> bounds, bool windowManagerAnswers)
{
    place = bounds.getPosition();
    unchosen.reset();
    awaiting = windowManagerAnswers;
    askedAgainst.clear();
}

void WindowBoundsRecheck::asked (juce::Point<int> askedPlace)
{
    // Only a place the window does not hold and is not told already waits for an answer
    // that is no one's move: the window's own moves to its held place need no more.
    if (place && askedPlace != *place && (! lastTold || lastTold->getPosition() != askedPlace))
        unchosen = askedPlace;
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
    const auto alreadyAsked = std::find (askedAgainst.begin(), askedAgainst.end(), told) != askedAgainst.end();
    // The window only stands at a place with its own size: bounds of another size are a
    // step on the window manager's way (a restore grows back one edge after another).
    const auto ownSize = told.getWidth() == heldSize.x && told.getHeight() == heldSize.y;
    // Told the place the window asked for without choosing it, whenever that comes.
    const auto answersUnchosen = unchosen == told.getPosition();
    if (answersUnchosen)
        unchosen.reset();
    if (! place || (ownSize && told.getPosition() != *place && ! answersUnchosen && (! awaiting || alreadyAsked)))
    {
        // A move someone made, or the window manager's own place for the window.
        place = told.getPosition();
        awaiting = false;
    }

    const juce::Rectangle<int> held (place->x, place->y, heldSize.x, heldSize.y);
    if (told == held)
    {
        awaiting = false;
        askedAgainst.clear();
        return std::nullopt;
    }
    if (alreadyAsked || askedAgainst.size() >= kMostAsks)
    {
        awaiting = false;
        return std::nullopt;
    }
    askedAgainst.push_back (told);
    awaiting = true;
    return held;
}

} // namespace quillstrand::desktop
