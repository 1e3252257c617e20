/*
 * Paints a round icon from filled and stroked circles, back to front, so a later shape covers what
 * lies under it, with all radii scaled from one unit.
 */
#include "editor/ProductIcon.h"

#include "appkit/Palette.h"

#include <cmath>

namespace tarnwell::about
{
namespace
{
const juce::Colour kDisc { 0xff0b0b11 };
const juce::Colour kCentreDot { 0xff6652ac };

juce::Rectangle<float> circle (float cx, float cy, float radius)
{
    return { cx - radius, cy - radius, 2.0f * radius, 2.0f * radius };
}
} // namespace

void drawProductIcon (juce::Graphics& g, bool hovered, float cx, float cy, float size)
{
    const float u = size / 636.0f; // the icon is designed on a 636-unit square

    g.setColour (kDisc);
    g.fillEllipse (circle (cx, cy, 296.0f * u));

    g.setColour (hovered ? palette::kViolet.brighter (0.2f) : palette::kViolet);
    // The stroke straddles its radius: 296 plus half of 44 is 318, half of 636, so the ring just
    // reaches the square's edge.
    g.drawEllipse (circle (cx, cy, 296.0f * u), 44.0f * u);

    g.setColour (palette::kLilac);
    g.drawEllipse (circle (cx, cy, 176.0f * u), 44.0f * u);

    g.setColour (kCentreDot);
    g.fillEllipse (circle (cx, cy, 48.0f * u));

    // The marker cuts the inner ring at its upper-left diagonal.
    const float offset = 176.0f * u * std::sqrt (0.5f);
    // The larger dark circle must come before the orange one; it leaves a gap of 22 units around
    // the marker.
    g.setColour (kDisc);
    g.fillEllipse (circle (cx - offset, cy - offset, 86.0f * u));
    g.setColour (palette::kOrange);
    g.fillEllipse (circle (cx - offset, cy - offset, 64.0f * u));
}
} // namespace tarnwell::about
