/*
 * Draws a small amplifier picture, with an orange fill in its box that follows the glow level. The
 * box from boxArea() sets both the drawing in paint() and the repaint region in glowArea(), so the
 * two stay in step. setGlow() compares the colour before and after the change; writing the public
 * fields directly repaints nothing.
 */
#include "editor/TubeDisplay.h"

#include <algorithm>

namespace
{
constexpr float kOutlineWidth = 1.4f; // the box's outline
}

TubeDisplay::TubeDisplay()
{
    // Mouse events pass through to whatever lies behind the picture.
    setInterceptsMouseClicks (false, false);
}

juce::Rectangle<float> TubeDisplay::boxArea() const
{
    const juce::Rectangle<float> area (1.0f, 2.0f, std::max ((float) getWidth() - 2.0f, 0.0f),
                                       std::max ((float) getHeight() - 4.0f, 0.0f));
    // A 40 x 30 component gives an area of 38 x 26 and a box of 34 x 14.
    const float gw = std::min (42.0f, area.getWidth() - 4.0f);
    const float gh = std::min (28.0f, area.getHeight() - 12.0f);
    if (gw <= 0.0f || gh <= 0.0f)
        return {};
    return juce::Rectangle<float> (gw, gh).withCentre (area.getCentre());
}

juce::Rectangle<int> TubeDisplay::glowArea() const
{
    // The box's outline reaches half its width outside the box: a repaint edge through it
    // would draw it a level off, so the area holds all of it.
    const auto box = boxArea();
    return box.isEmpty() ? juce::Rectangle<int>() : box.expanded (kOutlineWidth / 2.0f).getSmallestIntegerContainer();
}

juce::Colour TubeDisplay::glowColour() const
{
    // Alpha is stored in 8 bits and peaks near 33 of 255, so small glow steps often give the same
    // colour and setGlow() skips them.
    const float c = powered ? glow : 0.0f;
    return c > 0.0f ? juce::Colour (0xffff7a1e).withAlpha (c * 0.13f) : juce::Colours::transparentBlack;
}

void TubeDisplay::setGlow (float newGlow)
{
    const auto before = glowColour();
    glow = newGlow;
    if (glowColour() != before)
        repaint (glowArea());
}

void TubeDisplay::paint (juce::Graphics& g)
{
    const auto box = boxArea();
    if (box.isEmpty())
        return;
    const float gw = box.getWidth(), gh = box.getHeight();
    const float bx = box.getX(), by = box.getY();

    if (const auto glowFill = glowColour(); ! glowFill.isTransparent())
    {
        g.setColour (glowFill);
        g.fillRoundedRectangle (box, 3.0f);
    }

    g.setColour (juce::Colour (0xff9fb0c8));
    g.drawRoundedRectangle (box, 3.0f, kOutlineWidth);

    for (const float dx : { 0.0f, 0.08f, 0.16f })
        for (const float dy : { 0.18f, 0.35f })
            g.fillEllipse (bx + (0.13f + dx) * gw, by + dy * gh, 1.7f, 1.7f);

    const float knobR = 0.12f * gh;
    for (const float kx : { 0.16f, 0.32f })
        g.drawEllipse (juce::Rectangle<float> (2.0f * knobR, 2.0f * knobR).withCentre ({ bx + kx * gw, by + 0.64f * gh }),
                       1.2f);

    const float dialR = 0.26f * gh;
    const juce::Point<float> dial (bx + 0.66f * gw, by + 0.5f * gh);
    g.drawEllipse (juce::Rectangle<float> (2.0f * dialR, 2.0f * dialR).withCentre (dial), 1.4f);
    g.drawLine (dial.x, dial.y, dial.x, dial.y - dialR, 1.2f);

    // The feet hang 3 pixels below the box; boxArea() leaves at least 6 there.
    for (const float fx : { 0.2f, 0.8f })
        g.drawLine (bx + fx * gw, by + gh, bx + fx * gw, by + gh + 3.0f, 1.4f);
}
