#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

// Painting and mouse helpers for the editor's widget tests: components are painted
// into an image (no window needed) and fed synthesised mouse events.
namespace widgettest
{
inline juce::Image paint (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, std::max (c.getWidth(), 1), std::max (c.getHeight(), 1), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return image;
}

template <typename Draw>
juce::Image draw (int w, int h, Draw&& d)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    d (g);
    return image;
}

inline bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

/** Whether two colours agree channel by channel (straight alpha) within tolerance. */
inline bool near (juce::Colour a, juce::Colour b, int tolerance = 6)
{
    const auto close = [tolerance] (int p, int q) { return std::abs (p - q) <= tolerance; };
    return close (a.getAlpha(), b.getAlpha()) && close (a.getRed(), b.getRed()) && close (a.getGreen(), b.getGreen())
           && close (a.getBlue(), b.getBlue());
}

/** Whether any pixel of the rectangle is near the colour. */
inline bool anyPixelNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 10)
{
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (near (image.getPixelAt (x, y), colour, tolerance))
                return true;
    return false;
}

struct Click
{
    juce::Point<float> at;
    juce::ModifierKeys mods { juce::ModifierKeys::leftButtonModifier };
    int clicks = 1;
    bool dragged = false;
    juce::Point<float> downAt { -1.0f, -1.0f }; // (-1, -1): the same point as at
};

inline juce::MouseEvent event (juce::Component& c, const Click& click)
{
    const auto now = juce::Time::getCurrentTime();
    const auto down = click.downAt.x < 0.0f ? click.at : click.downAt;
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), click.at, click.mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, down, now,
                             click.clicks, click.dragged);
}
} // namespace widgettest
