/*
 * Paints a button face with a row of valve glyphs that glow while the button is toggled on.
 * paintButton lets the look and feel draw the background, picks the ink, then works out a scale
 * and offset for each glyph; drawValve uses them to turn one fixed 64 by 120 drawing into pixels.
 */
#include "editor/TubeClassButton.h"

#include <algorithm>

namespace tarnwell::ui
{
namespace
{
// One valve in glyph units: 64 wide, 120 high.
juce::Path bulbOutline()
{
    // The points mirror around x = 32 (14 and 50, 18 and 46), so change both sides together.
    juce::Path p;
    p.startNewSubPath (14.0f, 96.0f);
    p.cubicTo (10.0f, 72.0f, 9.0f, 44.0f, 18.0f, 26.0f);
    p.cubicTo (21.0f, 17.0f, 26.0f, 12.0f, 32.0f, 12.0f);
    p.cubicTo (38.0f, 12.0f, 43.0f, 17.0f, 46.0f, 26.0f);
    p.cubicTo (55.0f, 44.0f, 54.0f, 72.0f, 50.0f, 96.0f);
    p.closeSubPath();
    return p;
}

// Exact for scaling and moving only; under rotation transformedBy returns the enclosing rectangle.
juce::Rectangle<float> mapped (const juce::AffineTransform& t, float x1, float y1, float x2, float y2)
{
    return juce::Rectangle<float>::leftTopRightBottom (x1, y1, x2, y2).transformedBy (t);
}

// u is pixels per glyph unit and must equal the scale in t, since line widths and corners are not
// transformed.
void drawValve (juce::Graphics& g, const juce::AffineTransform& t, float u, juce::Colour ink, bool on)
{
    auto shape = bulbOutline();
    shape.applyTransform (t);

    if (on)
    {
        // Carries the dimming of a disabled button from the ink into the glow.
        const float a = ink.getFloatAlpha();
        juce::ColourGradient glow (juce::Colour (0xfffff2c8).withMultipliedAlpha (a), juce::Point<float> (32.0f, 78.0f).transformedBy (t),
                                   juce::Colour (0xffffd27a).withAlpha (0.0f), juce::Point<float> (32.0f, 22.0f).transformedBy (t),
                                   true);
        glow.addColour (0.5, juce::Colour (0xffffe39e).withMultipliedAlpha (a * 0.8f));
        g.setGradientFill (glow);
        g.fillPath (shape);
    }

    // The 1-pixel floor acts when u is below 0.25, a glyph under 30 pixels high.
    const float s = std::max (4.0f * u, 1.0f);
    g.setColour (ink);
    g.strokePath (shape, juce::PathStrokeType (s));
    g.fillRoundedRectangle (mapped (t, 25.0f, 38.0f, 39.0f, 80.0f), 2.0f * u);
    g.fillRoundedRectangle (mapped (t, 14.0f, 96.0f, 50.0f, 109.0f), 3.0f * u);
    for (const float px : { 21.0f, 32.0f, 43.0f })
    {
        // Pins start one unit above the lower edge of the base at 109, so no gap shows.
        const auto top = juce::Point<float> (px, 108.0f).transformedBy (t);
        const auto bottom = juce::Point<float> (px, 120.0f).transformedBy (t);
        g.drawLine ({ top, bottom }, s);
    }
}
} // namespace

void TubeClassButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const bool on = getToggleState();
    getLookAndFeel().drawButtonBackground (
        g, *this, findColour (on ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId), highlighted,
        down);

    auto ink = findColour (on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);
    if (! isEnabled())
        ink = ink.withMultipliedAlpha (0.5f);

    const int n = tubes;
    const float height = std::max ((float) getHeight() - 6.0f, 0.0f);
    if (n < 1 || height <= 0.0f)
        return;

    const float u = height / 120.0f;
    const float glyphWidth = 64.0f * height / 120.0f;
    const float centreX = 3.0f + std::max ((float) getWidth() - 6.0f, 0.0f) / 2.0f;
    // A 100 by 66 button with two tubes has height 60, glyph width 32 and centre 50, so the valves
    // start at 18 and 50.
    const float left = centreX - (float) n * glyphWidth / 2.0f;
    for (int i = 0; i < n; ++i)
        drawValve (g, juce::AffineTransform::scale (u).translated (left + (float) i * glyphWidth, 3.0f), u, ink, on);
}
} // namespace tarnwell::ui
