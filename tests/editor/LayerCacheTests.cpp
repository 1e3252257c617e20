#include "editor/LayerCache.h"

#include "editor/WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// A still picture with what the renderer rounds: a gradient, lines and text at
// fractional places and a sloping stroke.
void paintStill (juce::Graphics& g, juce::Rectangle<float> area)
{
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff191920), 0.0f, 0.0f, juce::Colour (0xff101013), 0.0f,
                                             area.getHeight(), false));
    g.fillRect (area);
    g.setColour (juce::Colour (0x30ffffff));
    for (float y = 3.3f; y < area.getHeight(); y += 7.7f)
        g.fillRect (0.0f, y, area.getWidth(), 1.0f);
    g.setColour (juce::Colour (0xaab2b2ba));
    g.setFont (juce::Font (9.5f, juce::Font::bold));
    g.drawText ("50 ms", juce::Rectangle<float> (5.3f, 1.0f, 40.0f, 11.0f), juce::Justification::topLeft, false);
    g.setColour (juce::Colour (0x807c4dff));
    g.drawLine (0.0f, area.getHeight(), area.getWidth(), 0.0f, 1.3f);
}

struct Layered : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        const auto area = getLocalBounds().toFloat();
        if (cached)
            cache.draw (g, *this, [area] (juce::Graphics& layer) { paintStill (layer, area); });
        else
            paintStill (g, area);

        g.setColour (juce::Colour (0x66ffffff)); // a moving part drawn over the still one
        g.fillEllipse (10.5f, 8.25f, 9.0f, 9.0f);
    }

    bool cached = true;
    LayerCache cache;
};

// A window's content: a zoomed row holding the layered component, on a backdrop.
struct Window : juce::Component
{
    Window (float zoom, juce::Point<int> at)
    {
        setSize (200, 150);
        addAndMakeVisible (row);
        row.setBounds (0, 0, 120, 90);
        row.setTransform (juce::AffineTransform::scale (zoom));
        row.addAndMakeVisible (layered);
        layered.setBounds (at.x, at.y, 61, 37);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff2a2a33)); }

    juce::Component row;
    Layered layered;
};

// Paints the window over a copy of a picture, within a clip (the whole window when empty).
juce::Image paintWindow (Window& window, juce::Image over = {}, juce::Rectangle<int> clip = {})
{
    auto image = over.isValid() ? over.createCopy()
                                : juce::Image (juce::Image::RGB, window.getWidth(), window.getHeight(), true,
                                               juce::SoftwareImageType());
    juce::Graphics g (image);
    if (! clip.isEmpty())
        g.reduceClipRegion (clip);
    window.paintEntireComponent (g, true);
    return image;
}
} // namespace

TEST (LayerCache, CopiesGiveThePixelsDrawingGivesAtEveryZoomAndPlace)
{
    struct Case { float zoom; int x, y; };
    for (const auto& c : { Case { 1.0f, 7, 5 }, Case { 1.5f, 7, 5 }, Case { 1.5f, 8, 3 }, Case { 1.25f, 9, 6 },
                           Case { 2.0f, 3, 1 } })
    {
        Window window (c.zoom, { c.x, c.y });
        window.layered.cached = false;
        const auto drawn = paintWindow (window);

        window.layered.cached = true;
        EXPECT_TRUE (widgettest::sameImage (paintWindow (window), drawn)) << c.zoom << " at " << c.x << ", " << c.y;
        // Later repaints copy the cache, of the whole window or of a band through the layer.
        EXPECT_TRUE (widgettest::sameImage (paintWindow (window), drawn)) << c.zoom;
        EXPECT_TRUE (widgettest::sameImage (paintWindow (window, drawn, { 0, 17, 200, 9 }), drawn)) << c.zoom;
        EXPECT_EQ (window.layered.cache.getRenderCount(), 1) << c.zoom;
    }
}

TEST (LayerCache, ACopyUnderSeveralStripsGivesThePixelsDrawingGives)
{
    // Upright strips of different heights down to the layer's bottom, as a moving
    // spectrum repaints them, beside a band of the window outside the layer.
    const auto strips = [] (Window& window)
    {
        juce::RectangleList<int> area;
        for (const auto& strip : { juce::Rectangle<int> (0, 20, 15, 17), juce::Rectangle<int> (15, 5, 15, 32),
                                   juce::Rectangle<int> (30, 30, 16, 7), juce::Rectangle<int> (46, 0, 15, 37) })
            area.add (window.getLocalArea (&window.layered, strip));
        area.add (juce::Rectangle<int> (150, 0, 50, 150));
        return area;
    };

    for (const auto zoom : { 1.0f, 2.0f, 1.5f })
    {
        Window window (zoom, { 7, 5 });
        const auto backdrop = paintWindow (window);
        const auto underStrips = [&] (bool cached)
        {
            window.layered.cached = cached;
            auto image = backdrop.createCopy();
            juce::Graphics g (image);
            g.reduceClipRegion (strips (window));
            window.paintEntireComponent (g, true);
            return image;
        };
        const auto drawn = underStrips (false);
        EXPECT_TRUE (widgettest::sameImage (underStrips (true), drawn)) << zoom;
    }
}

TEST (LayerCache, RendersAgainWhenInvalidatedOrTheScaleOrPlaceMoves)
{
    Window window (1.5f, { 7, 5 });
    paintWindow (window);
    auto& cache = window.layered.cache;
    EXPECT_EQ (cache.getRenderCount(), 1);

    cache.invalidate();
    paintWindow (window);
    EXPECT_EQ (cache.getRenderCount(), 2);

    window.layered.setTopLeftPosition (8, 5); // a half pixel further at this zoom
    paintWindow (window);
    EXPECT_EQ (cache.getRenderCount(), 3);

    window.row.setTransform (juce::AffineTransform::scale (2.0f));
    const auto image = paintWindow (window);
    EXPECT_EQ (cache.getRenderCount(), 4);
    window.layered.cached = false;
    EXPECT_TRUE (widgettest::sameImage (image, paintWindow (window)));
}

TEST (LayerCache, AContextAtAnotherScaleDrawsDirectly)
{
    // A snapshot at twice the window's scale: the cache is neither used nor filled.
    Window window (1.0f, { 7, 5 });
    juce::Image image (juce::Image::RGB, 400, 300, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        window.paintEntireComponent (g, true);
    }
    EXPECT_EQ (window.layered.cache.getRenderCount(), 0);
}
