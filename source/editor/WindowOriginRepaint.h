#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Makes every repaint of a component also ask for its window's top-left pixel.

    The window redraws a batch of repaints into a scratch image whose (0, 0) is the
    batch's top-left corner. The software renderer's anti-aliased path edges depend a
    little on where they fall in that image (float rounding of the device coordinates),
    so a rounded outline repainted alone came out up to 16 levels off the same outline
    in a whole paint. With the window's corner in every batch, a repaint draws at the
    window's own origin, as a whole paint does, and gives its very pixels; only the
    areas asked for are drawn.

    Installed on a component as its cached image (which the component then owns); it
    paints the component as it would paint without one. Message thread only.
*/
class WindowOriginRepaint : public juce::CachedComponentImage
{
public:
    explicit WindowOriginRepaint (juce::Component& ownerToWatch) : owner (ownerToWatch) {}

    void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, false); }
    bool invalidateAll() override { return alsoRepaintTheCorner(); }
    bool invalidate (const juce::Rectangle<int>&) override { return alsoRepaintTheCorner(); }
    void releaseResources() override {}

private:
    bool alsoRepaintTheCorner();

    juce::Component& owner;
    bool repaintingCorner = false;
};
