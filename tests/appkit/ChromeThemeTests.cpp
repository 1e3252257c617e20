/*
 * Checks theme defaults, tracked text and the flat header item. Text widths are compared with a
 * plain glyph run, and drawing is judged from images by ink bounds, strongest colour and highest
 * alpha. Most measurements allow a small tolerance, because glyph edges seldom meet the area's
 * edges exactly.
 */
#include <gtest/gtest.h>

#include "appkit/ChromeTheme.h"
#include "appkit/FlatItem.h"
#include "appkit/KitTypefaces.h"
#include "support/Painting.h"

using namespace quillstrand::appkit;
using namespace testing_support;

namespace
{
float runWidth (const juce::String& text, const juce::Font& font)
{
    // The range 0 to -1 takes in all glyphs, and the last argument counts white space too.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

juce::Image tracked (const juce::String& text, juce::Justification j, float tracking)
{
    return widgettest::draw (300, 40, [&] (juce::Graphics& g)
    {
        g.setColour (juce::Colours::white);
        // The area runs from x 20 to 280 with its middle at (150, 20), which are the positions the
        // placement test expects.
        drawTrackedText (g, text, brandFont (14.0f), j, { 20.0f, 0.0f, 260.0f, 40.0f }, tracking);
    });
}
} // namespace

TEST (ChromeTheme, ResolvingTakesTheBrandTypefaceOnlyWhenNoneIsGiven)
{
    const auto resolved = chrome::resolveTheme ({});
    // Compared by address, so brandTypeface must hand out one shared object.
    EXPECT_EQ (resolved.typeface.get(), brandTypeface().get());
    EXPECT_FLOAT_EQ (resolved.tracking, 0.06f);

    chrome::ChromeTheme own;
    own.typeface = readoutTypeface();
    own.tracking = -0.2f;
    const auto kept = chrome::resolveTheme (own);
    EXPECT_EQ (kept.typeface.get(), readoutTypeface().get());
    EXPECT_FLOAT_EQ (kept.tracking, -0.2f);
}

TEST (TrackedText, WidthAddsSpacingBetweenGlyphsOnly)
{
    const auto font = brandFont (20.0f);

    // One glyph: its bounds alone, whatever the tracking.
    EXPECT_FLOAT_EQ (trackedTextWidth ("W", font, 0.5f), runWidth ("W", font));

    // Tracking is a fraction of the font height: four glyphs have three gaps of 20 * 0.1 px, 6 px
    // in all.
    EXPECT_NEAR (trackedTextWidth ("ABCD", font, 0.1f), runWidth ("ABCD", font) + 3 * 20.0f * 0.1f, 1e-3f);
    // Measuring does follow negative tracking, unlike drawing, which treats it as none.
    EXPECT_LT (trackedTextWidth ("ABCD", font, -0.1f), runWidth ("ABCD", font));
}

TEST (TrackedText, PlacesTheRunByJustificationAndNeverTightensIt)
{
    const auto left = inkBounds (tracked ("DSP", juce::Justification::left, 0.1f));
    const auto right = inkBounds (tracked ("DSP", juce::Justification::right, 0.1f));
    const auto centred = inkBounds (tracked ("DSP", juce::Justification::centred, 0.1f));

    EXPECT_NEAR (left.getX(), 20, 2);
    EXPECT_NEAR (right.getRight(), 280, 2);
    EXPECT_NEAR (centred.getCentreX(), 150, 2);

    // The baseline sits in the middle band of the area, whatever the flags.
    EXPECT_EQ (left.getY(), right.getY());
    EXPECT_NEAR (left.getCentreY(), 20, 3);

    // Negative tracking draws exactly like none.
    const auto none = tracked ("DSP", juce::Justification::left, 0.0f);
    const auto negative = tracked ("DSP", juce::Justification::left, -0.3f);
    EXPECT_EQ (inkBounds (none), inkBounds (negative));

    EXPECT_TRUE (inkBounds (tracked ("", juce::Justification::left, 0.1f)).isEmpty());
}

TEST (FlatItem, ElidesToTheRoomLeftBesideThePrefix)
{
    chrome::FlatItem item (chrome::resolveTheme ({}));
    item.elide = true;

    item.setButtonText ("Short");
    item.setSize (200, 20);
    EXPECT_EQ (item.displayText(), "Short");

    item.setButtonText ("A preset name far too long for the header");
    item.setSize (120, 20);
    const auto shown = item.displayText();
    EXPECT_TRUE (shown.endsWith ("...")) << shown;
    EXPECT_FALSE (shown.dropLastCharacters (3).endsWithChar (' ')) << shown;
    EXPECT_LE (item.textWidth (shown), 120.0f);

    // A prefix takes its own width and a gap out of the room.
    item.prefix = "USER";
    // displayText works from the current prefix, width and elide flag at each call, so setting the
    // prefix field alone is enough.
    const auto withPrefix = item.displayText();
    EXPECT_LT (withPrefix.length(), shown.length());

    // Not even one letter fits: the dots alone.
    item.prefix = {};
    item.setSize (4, 20);
    EXPECT_EQ (item.displayText(), "...");

    // Without elide the text stays whole.
    item.elide = false;
    EXPECT_EQ (item.displayText(), item.getButtonText());
}

TEST (FlatItem, PaintsDimAtRestBrightWhenHoveredAndThePrefixAtHalfAlpha)
{
    // This theme does not pass through resolveTheme, which would fill in a missing typeface, so
    // one is set here. Pure red and pure blue make it plain which text colour was used.
    chrome::ChromeTheme theme;
    theme.typeface = brandTypeface();
    theme.text = juce::Colour (0xffff0000);
    theme.textDim = juce::Colour (0xff0000ff);

    chrome::FlatItem item (theme);
    item.fontHeight = 24.0f;
    item.setButtonText ("IIII");
    item.setSize (300, 40);

    for (float scale : { 1.0f, 2.0f })
        EXPECT_EQ (strongestPixel (paintComponent (item, scale)), theme.textDim) << scale;

    // paintButton is called directly with the hover flag set, so no mouse state is involved.
    const auto hovered = widgettest::draw (300, 40, [&] (juce::Graphics& g) { item.paintButton (g, true, false); });
    EXPECT_EQ (strongestPixel (hovered), theme.text);

    item.setEnabled (false);
    EXPECT_NEAR (maxAlpha (paintComponent (item)), 102, 2); // alpha 0.4

    item.setEnabled (true);
    item.prefix = "IIII";
    // JUCE ignores a button text equal to the current one, so only the detour through an empty
    // text makes the next call count as a change.
    item.setButtonText ("");
    item.setButtonText ("IIII");
    const auto image = paintComponent (item);
    const auto box = inkBounds (image);
    // The prefix on the left at half alpha, the name on the right at full.
    const int third = box.getWidth() / 3;
    // Only the outer thirds are compared, as the middle one may hold parts of both prefix and
    // name.
    EXPECT_NEAR (maxAlpha (image.getClippedImage (box.withWidth (third))), 128, 3);
    EXPECT_EQ (maxAlpha (image.getClippedImage (box.withTrimmedLeft (2 * third))), 255);
}
