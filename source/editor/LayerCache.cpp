#include "editor/LayerCache.h"

#include <cmath>
#include <optional>

namespace
{
struct Placement
{
    juce::Point<float> origin; // the component's (0, 0) in its window's pixels
    float scale;               // window pixels per component unit
};

// Where the window's own paint puts the component: its position through every parent
// (and their zoom transforms) and the display's scale. None when that is more than a
// uniform scale and a shift.
std::optional<Placement> placementInWindow (const juce::Component& component)
{
    auto* top = component.getTopLevelComponent();
    const auto toWindow = [&] (juce::Point<float> local)
    {
        auto p = top->getLocalPoint (&component, local);
        if (top->isTransformed())
            p = p.transformedBy (top->getTransform());
        return p;
    };
    const auto origin = toWindow ({});
    const auto unitX = toWindow ({ 1.0f, 0.0f }) - origin;
    const auto unitY = toWindow ({ 0.0f, 1.0f }) - origin;
    if (! (unitX.x > 0.0f) || std::abs (unitX.y) > 1.0e-4f || std::abs (unitY.x) > 1.0e-4f
        || std::abs (unitX.x - unitY.y) > 1.0e-4f * unitX.x)
        return {};

    const auto displayScale = top->getPeer() != nullptr ? (float) top->getPeer()->getPlatformScaleFactor() : 1.0f;
    return Placement { origin * displayScale, unitX.x * displayScale };
}

// An even whole-pixel base: the renderer rounds half pixels to even, so the cache keeps their parity.
float evenFloor (float v)
{
    return 2.0f * std::floor (v * 0.5f);
}
} // namespace

void LayerCache::draw (juce::Graphics& g, const juce::Component& owner, const Painter& paintLayer)
{
    const auto s = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto placement = placementInWindow (owner);
    const auto w = owner.getWidth(), h = owner.getHeight();
    if (! placement || w <= 0 || h <= 0 || std::abs (placement->scale - s) > 1.0e-4f * s)
    {
        paintLayer (g);
        return;
    }

    const juce::Point<float> newPhase (placement->origin.x - evenFloor (placement->origin.x),
                                       placement->origin.y - evenFloor (placement->origin.y));
    const juce::Point<int> newSize (w, h);
    if (! image.isValid() || s != scale || newPhase != phase || newSize != size)
    {
        image = juce::Image (juce::Image::ARGB, (int) std::ceil (newPhase.x + (float) w * s),
                             (int) std::ceil (newPhase.y + (float) h * s), true, juce::SoftwareImageType());
        juce::Graphics layer (image);
        if (s != 1.0f || newPhase != juce::Point<float>())
            layer.addTransform (juce::AffineTransform::scale (s).translated (newPhase));
        paintLayer (layer);
        scale = s;
        phase = newPhase;
        size = newSize;
        ++renderCount;
    }

    // The pixels the component covers whole are copied one to one. An edge within a hair
    // of a pixel boundary counts as whole; the direct drawing below repaints any doubt.
    const auto inner = juce::Rectangle<int>::leftTopRightBottom ((int) std::ceil (phase.x - 0.001f),
                                                                 (int) std::ceil (phase.y - 0.001f),
                                                                 (int) std::floor (phase.x + (float) w * s + 0.001f),
                                                                 (int) std::floor (phase.y + (float) h * s + 0.001f))
                           .getIntersection (image.getBounds());
    // Column by column, only the pixels under the clip's bounds in each: the renderer cuts
    // an image to the clip by excluding what lies around it row by row, which for a few
    // strips in a large area costs more than the copy itself. Split only where the
    // columns' edges fall on whole window pixels: no pixel is then copied twice, so the
    // picture is the same however the area is split.
    const auto clip = g.getClipBounds();
    const auto wholePixels = s == std::floor (s) && phase.x == std::floor (phase.x);
    const int columns = wholePixels ? 8 : 1;
    for (int c = 0; c < columns && ! inner.isEmpty(); ++c)
    {
        const auto left = clip.getX() + clip.getWidth() * c / columns;
        const auto right = clip.getX() + clip.getWidth() * (c + 1) / columns;
        if (right <= left)
            continue;

        juce::Graphics::ScopedSaveState state (g);
        if (! g.reduceClipRegion (clip.withLeft (left).withRight (right)))
            continue;
        const auto part = g.getClipBounds().toFloat();
        const auto partInImage = juce::Rectangle<int>::leftTopRightBottom ((int) std::floor (phase.x + part.getX() * s) - 1,
                                                                           (int) std::floor (phase.y + part.getY() * s) - 1,
                                                                           (int) std::ceil (phase.x + part.getRight() * s) + 1,
                                                                           (int) std::ceil (phase.y + part.getBottom() * s) + 1);
        const auto shown = inner.getIntersection (partInImage);
        if (shown.isEmpty())
            continue;

        g.setOpacity (1.0f);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImageTransformed (image.getClippedImage (shown),
                                juce::AffineTransform::translation ((float) shown.getX() - phase.x,
                                                                    (float) shown.getY() - phase.y)
                                    .scaled (1.0f / s));
    }

    // The pixels it covers in part blend with what lies below: drawn as they always were.
    juce::Graphics::ScopedSaveState state (g);
    g.excludeClipRegion (owner.getLocalBounds());
    if (! g.getInternalContext().isClipEmpty())
        paintLayer (g);
}
