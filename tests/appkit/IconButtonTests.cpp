#include <gtest/gtest.h>

#include "appkit/IconButton.h"
#include "support/Painting.h"

using quillstrand::appkit::IconButton;
using namespace testing_support;

namespace
{
juce::Image face (int kind, int w, int h, bool boxed = false, bool enabled = true, bool highlighted = false, bool down = false)
{
    IconButton button (kind);
    button.colour = juce::Colours::white;
    button.boxed = boxed;
    button.setEnabled (enabled);
    button.setSize (w, h);
    return widgettest::draw (w, h, [&] (juce::Graphics& g) { button.paintButton (g, highlighted, down); });
}
} // namespace

TEST (IconButton, UnknownGlyphNumbersDrawTheImportArrow)
{
    const auto import = face (1, 40, 40);
    for (int kind : { -1, 10, 99 })
        EXPECT_TRUE (widgettest::sameImage (face (kind, 40, 40), import)) << kind;

    // ... and the known ones differ from it.
    for (int kind : { 0, 2, 3, 4, 5, 6, 7, 8, 9 })
        EXPECT_FALSE (widgettest::sameImage (face (kind, 40, 40), import)) << kind;
}

TEST (IconButton, GlyphTwoIsGlyphThreeMirrored)
{
    const auto undo = face (2, 48, 48), redo = face (3, 48, 48);
    int worst = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x)
            worst = std::max (worst, std::abs ((int) undo.getPixelAt (x, y).getAlpha() - (int) redo.getPixelAt (47 - x, y).getAlpha()));
    EXPECT_LE (worst, 8);

    // Nothing else is mirrored: the export arrow's head stays where it is.
    EXPECT_FALSE (widgettest::sameImage (face (2, 48, 48), face (3, 48, 48)));
}

TEST (IconButton, InkAlphaFollowsEnabledAndHoverWhileThePatchFollowsTheMouse)
{
    struct Case
    {
        bool enabled, highlighted;
        int glyphAlpha; // of a white glyph
    };
    for (auto c : { Case { true, false, 209 }, Case { true, true, 255 }, Case { false, false, 89 } })
        EXPECT_NEAR (maxAlpha (face (8, 40, 40, false, c.enabled, c.highlighted)), c.glyphAlpha, 2)
            << c.enabled << c.highlighted;

    // A disabled button under the pointer still shows its hover patch; the glyph stays at 0.35.
    const auto disabledHover = face (8, 40, 40, false, false, true);
    EXPECT_EQ (disabledHover.getPixelAt (20, 20).getAlpha(), 0x1e);

    // At rest and unboxed only the glyph is drawn: the corners stay clear.
    const auto rest = face (8, 40, 40);
    EXPECT_EQ (rest.getPixelAt (2, 2).getAlpha(), 0);
    EXPECT_EQ (rest.getPixelAt (20, 20).getAlpha(), 0);

    // Pressed but not highlighted: the fainter patch.
    EXPECT_EQ (face (8, 40, 40, false, true, false, true).getPixelAt (20, 20).getAlpha(), 0x14);
}

TEST (IconButton, BoxedFaceFillsAndFramesTheBox)
{
    IconButton button (4);
    button.boxed = true;
    button.boxColour = juce::Colour (0xff102030);
    button.colour = juce::Colour (0xffffffff);
    button.setSize (40, 40);

    for (float scale : { 1.0f, 2.0f })
    {
        const auto image = paintComponent (button, scale);
        EXPECT_EQ (pixelAt (image, 6, 20, scale), button.boxColour) << scale; // inside the box, off the glyph
        EXPECT_GT (pixelAt (image, 0, 20, scale).getRed(), 0xa0) << scale;     // the light frame on the edge
    }

    // A disabled button's frame is fainter (alpha 0.4 instead of 0.85).
    auto frameLight = [&] { return paintComponent (button).getPixelAt (0, 20).getPixelARGB().getRed(); };
    const int enabledFrame = frameLight();
    button.setEnabled (false);
    EXPECT_LT (frameLight(), enabledFrame - 30);
}

TEST (IconButton, NonSquareButtonKeepsTheGlyphSquareAndCentred)
{
    const auto wide = inkBounds (face (8, 90, 30));
    EXPECT_NEAR (wide.getWidth(), wide.getHeight(), 1);
    EXPECT_NEAR (wide.getCentreX(), 45, 1);
    EXPECT_NEAR (wide.getCentreY(), 15, 1);

    // The inset uses the smaller side: 30 * 0.2 = 6 each side leaves 18 px for
    // 24 grid units; the corners span grid 3 to 21 with their stroke: 13.5 px.
    EXPECT_NEAR (wide.getHeight(), 13.5, 1.5);
}
