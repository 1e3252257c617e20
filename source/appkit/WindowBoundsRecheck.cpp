/*
 * Compares the bounds a window is told with those it holds, and remembers the ones already asked
 * against until the held bounds change or are confirmed.
 */
#include "appkit/WindowBoundsRecheck.h"

#include <algorithm>

namespace quillstrand::appkit
{

namespace
{
// Past this many different refusals the window stops asking until its bounds change.
constexpr size_t kMostAnswers = 8;
} // namespace

void WindowBoundsRecheck::placedAt (juce::Point<int> newPlace)
{
    place = newPlace;
}

std::optional<juce::Rectangle<int>> WindowBoundsRecheck::answer (juce::Rectangle<int> told, juce::Point<int> heldSize,
                                                                 bool userMoving)
{
    // With no place held yet the told one is adopted, so only a difference in size can lead to a
    // request.
    if (! place || userMoving)
        place = told.getPosition();

    const juce::Rectangle<int> held (place->x, place->y, heldSize.x, heldSize.y);
    // Requests made for other held bounds no longer count.
    if (held != lastHeld)
    {
        lastHeld = held;
        answered.clear();
    }
    if (told == held)
    {
        answered.clear();
        return std::nullopt;
    }
    if (answered.size() >= kMostAnswers || std::find (answered.begin(), answered.end(), told) != answered.end())
        return std::nullopt;
    answered.push_back (told);
    return held;
}

} // namespace quillstrand::appkit
