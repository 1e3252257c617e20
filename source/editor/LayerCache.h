#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The still bottom layer of a component's picture (backgrounds, grids, labels) kept
    as window pixels, so that a repaint of a moving part on top copies it instead of
    drawing it again.

    A copy must give the very pixels that drawing would: the layer is rendered at the
    scale and sub-pixel offset the component has in its window and copied one to one,
    never resampled. Pixels the component covers only in part (its edges at a
    fractional zoom) blend with what lies below, so they are drawn directly, as is the
    whole layer where the paint context's scale is not the one the component has in
    its window (a snapshot at another scale). The layer must cover the component with
    opaque paint. Message thread only.
*/
class LayerCache
{
public:
    using Painter = std::function<void (juce::Graphics&)>;

    /** Draws the layer into the owner's paint context; paintLayer draws it in the
        owner's coordinates and runs only when the cache is stale. */
    void draw (juce::Graphics& g, const juce::Component& owner, const Painter& paintLayer);

    /** What the layer shows has changed: the next draw renders it again. */
    void invalidate() noexcept { image = {}; }

    /** How often the layer was rendered into the cache. */
    int getRenderCount() const noexcept { return renderCount; }

private:
    juce::Image image;
    float scale = 0.0f;
    juce::Point<float> phase;
    juce::Point<int> size;
    int renderCount = 0;
};
