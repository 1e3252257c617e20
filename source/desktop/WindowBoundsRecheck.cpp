#include "desktop/WindowBoundsRecheck.h"

#include <algorithm>

namespace quillstrand::desktop
{

namespace
{
// Past this many different refusals the window stops asking until its bounds change.
constexpr size_t kMostAnswers = 8;
// Older places than this many are no longer told back late.
constexpr size_t kPlacesKept = 16;
} // namespace

void WindowBoundsRecheck::placedAt (juce::Point<int> newPlace)
{
    if (place && *place != newPlace)
        remember (*place);
    place = newPlace;
}

std::optional<juce::Rectangle<int>> WindowBoundsRecheck::answer (juce::Rectangle<int> told, juce::Point<int> heldSize,
                                                                 bool userMoving, bool settling)
{
    const auto toldPlace = told.getPosition();
    const auto sameSize = told.getWidth() == heldSize.x && told.getHeight() == heldSize.y;
    const auto meant = userMoving || (! settling && ! hadPlace (toldPlace));
    if (! place || (sameSize && toldPlace != *place && meant))
        placedAt (toldPlace);

    const juce::Rectangle<int> held (place->x, place->y, heldSize.x, heldSize.y);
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
    if (toldPlace != *place)
        remember (toldPlace);
    if (answered.size() >= kMostAnswers || std::find (answered.begin(), answered.end(), told) != answered.end())
        return std::nullopt;
    answered.push_back (told);
    return held;
}

void WindowBoundsRecheck::remember (juce::Point<int> earlier)
{
    earlierPlaces.erase (std::remove (earlierPlaces.begin(), earlierPlaces.end(), earlier), earlierPlaces.end());
    earlierPlaces.push_back (earlier);
    if (earlierPlaces.size() > kPlacesKept)
        earlierPlaces.erase (earlierPlaces.begin());
}

bool WindowBoundsRecheck::hadPlace (juce::Point<int> p) const
{
    return std::find (earlierPlaces.begin(), earlierPlaces.end(), p) != earlierPlaces.end();
}

} // namespace quillstrand::desktop
