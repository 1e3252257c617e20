#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tarnwell::about
{
/** The product's round icon: a dark disc with a violet outer ring, a lilac inner ring,
    a centre dot and an orange marker on the inner ring's upper left. size is the
    diameter of the drawing's design square; hovering brightens the outer ring only. */
void drawProductIcon (juce::Graphics& g, bool hovered, float centreX, float centreY, float size);
} // namespace tarnwell::about
