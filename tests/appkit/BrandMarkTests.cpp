/*
 * Checks the brand mark's geometry, text, colours, logo cache and click handling without opening a
 * window. Layout tests read computeLayout and widthForHeight directly, while colour tests paint
 * the component into an image and look at its pixels. Mouse events are made by hand and passed to
 * the handlers, and openPage is replaced so that a click is recorded.
 */
#include <gtest/gtest.h>

#include "appkit/BrandMark.h"
#include "support/Painting.h"

using namespace quillstrand::appkit;
using chrome::BrandMark;
using namespace testing_support;

namespace
{
// Only the two lines of text vary between tests. The page address is the one the click test
// expects back.
ProductIdentity identity (std::string_view brand, std::string_view product)
{
    return { brand, product, "slug", "https://example.com/product", "id", "app", "", 0xff7c4dff };
}
} // namespace

TEST (BrandMark, ProductLineIsScaledToTheBrandLineWithinTheClamp)
{
    // Clamp 1 marks the lower limit, 2 the upper and 0 a ratio between them. Nine Ms over three
    // ask for a product line about three times as large and get 1.6; two over four ask for about
    // half and get 0.9.
    struct Case
    {
        const char* brand;
        const char* product;
        int clamp;
        float ratio; // product size over brand size; 0: the raw ratio
    };
    const Case cases[] = {
        { "MMMMMMMMM", "MMM", 2, 1.6f },
        { "MM", "MMMM", 1, 0.9f },
        { "Morrowgate", "Halvorne", 0, 0.0f },
    };

    for (auto& c : cases)
    {
        BrandMark mark (identity (c.brand, c.product), {});
        const auto layout = mark.computeLayout (50.0f);
        ASSERT_TRUE (layout.valid) << c.brand;
        EXPECT_EQ (layout.clamp, c.clamp) << c.brand;
        // The real names have no fixed ratio to write down, since it follows from their glyph
        // widths, so the layout's own raw ratio is expected back unchanged.
        const float expected = c.ratio > 0.0f ? c.ratio : layout.rawRatio;
        EXPECT_NEAR (layout.productSize / layout.brandSize, expected, 1e-5f) << c.brand;
        if (c.clamp == 0) // within the clamp both lines come out equally wide
            EXPECT_NEAR (layout.brandWidth, layout.productWidth, 0.01f) << c.brand;

        // Both lines fit in the height left under the 5 px top margin.
        EXPECT_LE (layout.productBaseline, 50.0f - 11.0f + 0.01f) << c.brand;
        EXPECT_GT (layout.brandBaseline, 0.0f) << c.brand;
    }
}

TEST (BrandMark, WidthAndPlacementFollowTheStyle)
{
    BrandMark mark (identity ("Morrowgate", "Halvorne"), {});
    mark.setContentInset (5.0f);

    auto layout = mark.computeLayout (50.0f);
    // Of the 50 px height 11 go to the margins, which leaves a square of 39 starting 5 px down.
    EXPECT_EQ (layout.logo, juce::Rectangle<float> (5.0f, 5.0f, 39.0f, 39.0f));
    EXPECT_FLOAT_EQ (layout.textX, 5.0f + 39.0f + 18.0f);
    EXPECT_FLOAT_EQ (layout.icon.getX(), layout.textX + std::max (layout.brandWidth, layout.productWidth) + 18.0f);
    const float text = std::max (layout.brandWidth, layout.productWidth) + 2.0f;
    // The full style counts two 39 px squares, logo and icon, and two gaps of 18 around the text.
    EXPECT_EQ (mark.widthForHeight (50), (int) std::ceil (2.0f * 39.0f + 36.0f + text));

    mark.setLayoutStyle (BrandMark::compact);
    layout = mark.computeLayout (50.0f);
    EXPECT_FLOAT_EQ (layout.textX, 5.0f + 39.0f + 10.0f);
    // Compact counts one square and one gap of 10. The text width measured in the full style is
    // reused, so the style must not change the font sizes.
    EXPECT_EQ (mark.widthForHeight (50), (int) std::ceil (39.0f + 10.0f + text));

    // Too low to hold anything: only the fixed margins, and nothing is drawn.
    EXPECT_FALSE (mark.computeLayout (11.0f).valid);
    // The margins use up all 11 px, and a negative height gives the same width instead of a
    // smaller one.
    EXPECT_EQ (mark.widthForHeight (11), 10);
    EXPECT_EQ (mark.widthForHeight (-5), 10);
    mark.setSize (200, 11);
    EXPECT_EQ (maxAlpha (paintComponent (mark)), 0);

    // Empty lines cannot be laid out either.
    BrandMark empty (identity ("", "Halvorne"), {});
    EXPECT_FALSE (empty.computeLayout (50.0f).valid);
}

TEST (BrandMark, ApostrophesBecomeTypographic)
{
    BrandMark mark (identity ("Morrow's", "O'Gate"), {});
    // The three bytes are U+2019 in UTF-8, which a juce::String must be given through fromUTF8. A
    // hex escape runs on over any hex digit, so a letter from a to f straight after it would be
    // swallowed.
    EXPECT_EQ (mark.getBrandLine(), juce::String::fromUTF8 ("Morrow\xe2\x80\x99s"));
    EXPECT_EQ (mark.getProductLine(), juce::String::fromUTF8 ("O\xe2\x80\x99Gate"));
}

TEST (BrandMark, HoverBrightensOrUsesTheHoverColours)
{
    // Upright strokes at this size leave fully covered pixels, so the strongest pixel carries the
    // text colour itself and not a blended edge.
    BrandMark mark (identity ("IIII", "IIII"), {});
    mark.setLayoutStyle (BrandMark::compact);
    mark.setLogoColour (juce::Colours::transparentBlack); // text pixels only
    const juce::Colour brand (0xff406080), product (0xff804020);
    mark.setColours (brand, product);
    mark.setSize (400, 120);

    const auto layout = mark.computeLayout (120.0f);
    const juce::Rectangle<int> brandBox ((int) layout.textX, 5, 300, (int) layout.brandBaseline + 5);

    // Paints afresh on each call, so it reflects the hover state and colours of that moment.
    auto brandPixel = [&] { return strongestPixel (paintComponent (mark).getClippedImage (brandBox)); };

    EXPECT_EQ (brandPixel(), brand);
    mark.mouseEnter (widgettest::event (mark, { { 50.0f, 50.0f } }));
    EXPECT_TRUE (mark.isHovered());
    EXPECT_TRUE (widgettest::near (brandPixel(), brand.brighter (0.3f), 1));

    // The pointer is still inside: new hover colours must show without another mouseEnter.
    mark.setHoverColours (juce::Colour (0xffff0000), std::nullopt);
    EXPECT_EQ (brandPixel(), juce::Colour (0xffff0000));

    mark.mouseExit (widgettest::event (mark, { { 500.0f, 50.0f } }));
    EXPECT_EQ (brandPixel(), brand);
}

TEST (BrandMark, LogoCopiesAreCachedAndRecolouredOnce)
{
    const auto* white = BrandMark::logo (juce::Colours::white);
    ASSERT_NE (white, nullptr);
    // The cache is checked by address, so the same colour must give the same object, not merely an
    // equal one.
    EXPECT_EQ (BrandMark::logo (juce::Colours::white), white);

    const auto* red = BrandMark::logo (juce::Colour (0xffff0000));
    EXPECT_NE (red, white);
    EXPECT_EQ (BrandMark::logo (juce::Colour (0xffff0000)), red);
    // A further colour gets a copy of its own; recolouring the red one in place would spoil it for
    // whoever still holds the pointer.
    EXPECT_NE (BrandMark::logo (juce::Colour (0xff00ff00)), red);

    // Asking for the logo in its own grey: the white parts turn grey and the
    // grey parts 0.8 of it. Replacing colour after colour would have turned
    // the white parts grey and then darker still.
    const auto* grey = BrandMark::logo (juce::Colour (0xff999999));
    const auto image = widgettest::draw (850, 865, [&] (juce::Graphics& g)
    {
        grey->drawWithin (g, { 0.0f, 0.0f, 850.0f, 865.0f }, juce::RectanglePlacement::centred, 1.0f);
    });
    EXPECT_TRUE (widgettest::near (image.getPixelAt (140, 700), juce::Colour (0xff999999), 1)); // the arch
    // 0x99 is 153, and 0.8 of that is 122, or 0x7a.
    EXPECT_TRUE (widgettest::near (image.getPixelAt (425, 470), juce::Colour (0xff7a7a7a), 1)); // the moon
    EXPECT_TRUE (widgettest::near (image.getPixelAt (300, 550), juce::Colour (0xff454545), 1)); // the gate
}

TEST (BrandMark, OpensThePageOnlyForAReleaseInside)
{
    BrandMark mark (identity ("Morrowgate", "Halvorne"), {});
    mark.setSize (200, 50);
    std::vector<juce::String> opened;
    mark.openPage = [&] (const juce::URL& url) { opened.push_back (url.toString (true)); };

    // Pressed inside at (20, 20) but released at x 250, beyond the 200 px width, so the release
    // position decides.
    mark.mouseUp (widgettest::event (mark, { { 250.0f, 20.0f }, juce::ModifierKeys(), 1, true, { 20.0f, 20.0f } }));
    EXPECT_TRUE (opened.empty());

    mark.mouseUp (widgettest::event (mark, { { 20.0f, 20.0f } }));
    EXPECT_EQ (opened, (std::vector<juce::String> { "https://example.com/product" }));

    mark.openPage = nullptr;
    mark.mouseUp (widgettest::event (mark, { { 20.0f, 20.0f } })); // nothing happens
}
