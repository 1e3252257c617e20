#pragma once

#include "editor/WidgetTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Further headless painting helpers beside widgettest's: scaled painting,
// ink measurements and screenshots.
namespace testing_support
{

// Paints the component (and its children) at a scale into a transparent image.
inline juce::Image paintComponent (juce::Component& component, float scale = 1.0f)
{
    juce::Image image (juce::Image::ARGB,
                       std::max (1, juce::roundToInt ((float) component.getWidth() * scale)),
                       std::max (1, juce::roundToInt ((float) component.getHeight() * scale)),
                       true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    component.paintEntireComponent (g, true);
    return image;
}

// Pixel at unscaled component coordinates of an image painted at a scale.
inline juce::Colour pixelAt (const juce::Image& image, float x, float y, float scale = 1.0f)
{
    return image.getPixelAt (juce::roundToInt (x * scale), juce::roundToInt (y * scale));
}

// Bounding box of the pixels whose alpha is above a threshold; empty when none.
inline juce::Rectangle<int> inkBounds (const juce::Image& image, int alphaAbove = 40)
{
    int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > alphaAbove)
            {
                left = std::min (left, x);
                right = std::max (right, x);
                top = std::min (top, y);
                bottom = std::max (bottom, y);
            }
    return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int> (left, top, right - left + 1, bottom - top + 1);
}

// Largest alpha over the image.
inline int maxAlpha (const juce::Image& image)
{
    int best = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            best = std::max (best, (int) image.getPixelAt (x, y).getAlpha());
    return best;
}

// Colour of the most opaque pixel (the first one found).
inline juce::Colour strongestPixel (const juce::Image& image)
{
    juce::Colour best;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (auto c = image.getPixelAt (x, y); c.getAlpha() > best.getAlpha())
                best = c;
    return best;
}

// Writes an image as PNG under the build folder's screenshots/ (beside the
// test executable), over a background colour, and returns the file.
inline juce::File saveScreenshot (const juce::Image& painted, const juce::String& name,
                                  juce::Colour background = juce::Colours::transparentBlack)
{
    juce::Image image (juce::Image::ARGB, painted.getWidth(), painted.getHeight(), true);
    {
        juce::Graphics g (image);
        g.fillAll (background);
        g.drawImageAt (painted, 0, 0);
    }

    auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                      .getParentDirectory()
                      .getChildFile ("screenshots");
    folder.createDirectory();
    auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    if (out.openedOk())
        png.writeImageToStream (image, out);
    return file;
}

} // namespace testing_support
