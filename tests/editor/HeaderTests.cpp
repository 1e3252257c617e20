/*
 * Checks the header's parts at three levels: the sizes and positions a toolbar run hands out, the
 * route from clicks and cell gestures to the header's callbacks, and the pixels the toggles and
 * icons paint. Layout expectations are computed from the same fonts the buttons use, while painted
 * results are read back from images at points picked from the geometry. The header tests share a
 * fixture that places the header inside a larger parent.
 */
#include "editor/Header.h"
#include "editor/HeaderToggles.h"
#include "editor/IconButton.h"
#include "editor/ProductIcon.h"

#include "editor/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using widgettest::near;

TEST (ToolbarRun, TextTogglesShareTheWidestWidthAndBypassStaysSquare)
{
    tarnwell::ui::PowerAmpButton pow;
    tarnwell::ui::FxButton fx;
    tarnwell::ui::SplitButton split;
    tarnwell::ui::BypassButton bypass;
    juce::Component badge;

    // Text widths depend on the fonts installed, so the expected width is measured here instead of
    // being written as a number.
    float widest = 0.0f;
    for (auto* t : { static_cast<tarnwell::ui::TextToggle*> (&pow), static_cast<tarnwell::ui::TextToggle*> (&fx),
                     static_cast<tarnwell::ui::TextToggle*> (&split) })
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (t->faceFont(), t->faceText, 0.0f, 0.0f);
        widest = std::max (widest, std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth()));
    }
    // The widest text, rounded up, gets 14 pixels of room and the result is at least 26. A widest
    // text of 31 gives 45 for the three text toggles.
    const int common = std::max (26, (int) widest + 14);

    tarnwell::ui::ToolbarRun run;
    run.setItems ({ &badge, &pow, &fx, &split, &bypass }, 90);
    run.setSize (400, 30);
    EXPECT_EQ (run.getWidths(), (std::array<int, 5> { 90, common, common, common, 26 }));
    // The total leaves out the 10 pixel gaps: with a common width of 45 it is 90 + 135 + 26 = 251.
    EXPECT_EQ (run.totalItemWidth(), 90 + 3 * common + 26);
    EXPECT_EQ (fx.minFaceWidth, (float) (common - 4));
    // With a common width of 45, pow starts at 100 and fx at 155, and bypass follows four gaps in,
    // at 265.
    EXPECT_EQ (fx.getBounds(), juce::Rectangle<int> (90 + 10 + common + 10, 0, common, 30));
    EXPECT_EQ (bypass.getX(), 90 + 3 * (common + 10) + 10);

    // A missing item still holds its place.
    run.setItems ({ &badge, nullptr, &fx, &split, &bypass }, 90);
    // The empty place counts as 26 wide, not as the common width, so fx lands at 136.
    EXPECT_EQ (fx.getX(), 90 + 10 + 26 + 10);
}

TEST (HeaderToggle, FacesAreNeverNarrowerThanTheirHeightAndLightWhenOn)
{
    tarnwell::ui::TextToggle one ("One", "X");
    // A single letter needs little room, so the floor of height plus 2 decides: 30 gives 32. A
    // larger minFaceWidth then overrides that floor.
    EXPECT_EQ (one.faceWidth (30.0f), 32.0f);
    one.minFaceWidth = 40.0f;
    EXPECT_EQ (one.faceWidth (30.0f), 40.0f);

    tarnwell::ui::BypassButton bypass;
    bypass.setSize (40, 30);
    // The image starts transparent, so the alpha read back is the strength of the face's own fill.
    bypass.accentColour = juce::Colours::white;
    // The face is 26 wide (24 + 2), centred: x 7..33; sample just inside its left edge.
    EXPECT_EQ (widgettest::paint (bypass).getPixelAt (9, 15).getAlpha(), 0);
    bypass.setToggleState (true, juce::dontSendNotification);
    EXPECT_NEAR (widgettest::paint (bypass).getPixelAt (9, 15).getFloatAlpha(), 0.2f, 0.01f);
}

namespace
{
struct HeaderStrip : ::testing::Test
{
    HeaderStrip()
    {
        parent.setSize (800, 200);
        parent.addAndMakeVisible (header);
        header.setBounds (0, 0, 800, 50);
    }

    // The parent is declared first so that it outlives the header, which detaches from it on
    // destruction.
    juce::Component parent;
    tarnwell::ui::Header header { 4 };
};
} // namespace

TEST_F (HeaderStrip, ClicksBelowTheStripReachWhatIsUnderneathExceptOnTheTab)
{
    const auto& tab = header.getProductHeader().getBlister();
    // The last check needs a tab that hangs below the strip; without one there would be nothing to
    // hit there.
    ASSERT_GT (tab.getBottom(), 34);

    EXPECT_TRUE (header.hitTest (400, 10));
    EXPECT_FALSE (header.hitTest (400, 40));
    EXPECT_TRUE (header.hitTest (tab.getX() + tab.getWidth() / 2, 40));
}

TEST_F (HeaderStrip, CellGesturesReachTheCallbacksAndRegistersExplainThemselves)
{
    auto& cell = header.getProductHeader().getCompareCell();
    // Calling an empty std::function throws, so this gesture passes only if the header tests its
    // callback first.
    cell.select (1); // nothing set yet: nothing happens

    // Starting at -1 tells a delivered index 0, as in the copy below, from a callback that did not
    // run.
    int selected = -1, from = -1, to = -1, menu = -1, undos = 0;
    header.onSelect = [&] (int i) { selected = i; };
    header.onCopy = [&] (int a, int b) { from = a, to = b; };
    header.onRegisterMenu = [&] (int i) { menu = i; };
    header.onUndo = [&] { ++undos; };
    cell.select (2);
    cell.copy (0, 3);
    cell.menu (1);
    cell.undo();
    EXPECT_EQ (selected, 2);
    EXPECT_EQ (from, 0);
    EXPECT_EQ (to, 3);
    EXPECT_EQ (menu, 1);
    EXPECT_EQ (undos, 1);

    int steps = 0;
    // Adding the kind up also counts the calls: one step of kind 2 gives 2, a repeated one would
    // give 4.
    header.onStep = [&] (const quillstrand::appkit::presetmenu::Step& s) { steps += s.kind; };
    header.getProductHeader().getPresetCell().step ({ 2, 5 });
    EXPECT_EQ (steps, 2);

    const auto dot = juce::String (juce::CharPointer_UTF8 ("\xc2\xb7"));
    // Registers count from zero, so index 3 is shown as D and answers to key 4.
    EXPECT_EQ (cell.getRegister (3).getTooltip(),
               "Snapshot D  (key 4)   " + dot + "  right-click: copy / paste   " + dot + "  drag onto another to copy");
    EXPECT_EQ (header.getProductHeader().getBrandMark().getTitle(), "Halvorne");
}

TEST (ProductIcon, HoverBrightensOnlyTheOuterRing)
{
    // Drawn 636 pixels wide about its centre at 318, so the radii below can be used directly as
    // pixel offsets.
    const auto icon = [] (bool hovered) {
        return widgettest::draw (636, 636, [hovered] (juce::Graphics& g) {
            tarnwell::about::drawProductIcon (g, hovered, 318.0f, 318.0f, 636.0f);
        });
    };
    const auto still = icon (false), hovered = icon (true);

    // Outer ring at radius 296, inner ring at 176 (right of centre), the dot, the orange marker.
    EXPECT_TRUE (near (still.getPixelAt (318 + 296, 318), juce::Colour (0xff9778ff)));
    EXPECT_NE (still.getPixelAt (318 + 296, 318), hovered.getPixelAt (318 + 296, 318));
    // The marker sits 124 left and 124 up, about 175 from the centre, which puts it on the inner
    // ring. These points must match exactly, so a hover effect that spills inwards fails here.
    for (const auto& p : { juce::Point<int> (318 + 176, 318), juce::Point<int> (318, 318),
                           juce::Point<int> (318 - 124, 318 - 124) })
        EXPECT_EQ (still.getPixelAt (p.x, p.y), hovered.getPixelAt (p.x, p.y));
    EXPECT_TRUE (near (still.getPixelAt (318 - 124, 318 - 124), juce::Colour (0xffff8a3d)));
}

TEST (ProductIconButton, StartsAsTheSettingsCogUnderAPointingHand)
{
    IconButton button;
    EXPECT_EQ (button.getName(), "icon");
    EXPECT_EQ (button.kind, 4);
    EXPECT_FALSE (button.boxed);
    EXPECT_EQ (button.colour, juce::Colour (0xffc0c0c8));
    EXPECT_TRUE (button.getMouseCursor() == juce::MouseCursor::PointingHandCursor);
}

TEST (ProductIconButton, GlyphsOutsideTheProductsSetDrawTheImportArrow)
{
    IconButton button;
    button.setSize (30, 30);
    // The same button is repainted with only its kind changed, so a difference between two images
    // comes from the glyph alone.
    const auto glyph = [&] (int kind) {
        button.kind = kind;
        return widgettest::paint (button);
    };
    EXPECT_TRUE (widgettest::sameImage (glyph (9), glyph (1)));
    EXPECT_TRUE (widgettest::sameImage (glyph (-3), glyph (1)));
    // Kinds 4 and 0 have glyphs of their own. They also show that the comparison can tell two
    // glyphs apart, without which the matches above would prove little.
    EXPECT_FALSE (widgettest::sameImage (glyph (4), glyph (1)));
    EXPECT_FALSE (widgettest::sameImage (glyph (0), glyph (1)));
}
