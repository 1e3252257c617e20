/*
 * Checks the layout, hit area and painting of the product header: a strip 34 px high with a brand
 * tab that hangs down to 50 px. Docked components are placed from the right edge inwards, and the
 * compare and preset cells share the room left between the tab and the docks. As the header
 * narrows, the gap between the cells shrinks, then the preset name, and at last the tab slides out
 * to the left. The fixture docks three plain components in four right-hand slots, and each test
 * changes size, visibility or docking and reads the bounds again.
 */
#include <gtest/gtest.h>

#include "appkit/IconButton.h"
#include "appkit/PerfBadge.h"
#include "appkit/ProductHeader.h"
#include "support/Painting.h"

using namespace quillstrand::appkit;
using namespace quillstrand::appkit::chrome;
using namespace testing_support;

namespace
{
constexpr ProductIdentity kIdentity { "Morrowgate", "Halvorne", "halvorne", "https://example.com/halvorne",
                                      "morrowgate-halvorne", "halvorne", "", 0xff7c4dff };

presetmenu::Model presetModel()
{
    presetmenu::Model m;
    m.groups = { "Factory" };
    m.factory = { { 0, "Tight Rhythm" }, { 0, "Warm Jazz" } };
    m.currentKind = 2;
    m.currentIndex = 1;
    m.currentName = "Warm Jazz";
    m.modified = true;
    return m;
}

struct HeaderFixture : ::testing::Test
{
    HeaderFixture()
    {
        header.getPresetCell().setModel (presetModel());
        header.setRightItem (0, &stamp, 80);
        header.setRightItem (1, &toolbar, 150);
        // Slot 2 of the four is left empty on purpose, so the positions below also show that an
        // empty slot takes neither width nor spacing.
        header.setRightItem (3, &settings, 30);
        header.setSize (1200, 60);
    }

    // The tab's expected width: the brand mark's width at the full 50 px height plus 52 px around
    // it, rounded up to whole pixels.
    int blisterWidth() { return (int) std::ceil (42.0f + 10.0f + (float) header.getBrandMark().widthForHeight (50)); }
    int centreGap() { return header.getPresetCell().getX() - header.getCompareCell().getRight(); }

    ProductHeader header { {}, kIdentity, {}, 4 };
    // Declared after the header, so these are destroyed first, while the parent they are docked in
    // still exists.
    juce::Component stamp, toolbar, settings;
};
} // namespace

TEST_F (HeaderFixture, DocksRightItemsFromTheEdgeAndCentresTheCells)
{
    // The docks start 8 px from the right edge, at 1192. The 30 px slot begins at 1162 and its
    // component is inset by 2 px on each side, giving x = 1164 and width 26. Another 6 px separate
    // the slots, so the next one ends at 1156.
    EXPECT_EQ (settings.getBounds(), juce::Rectangle<int> (1192 - 30 + 2, 4, 26, 26));
    EXPECT_EQ (toolbar.getBounds(), juce::Rectangle<int> (1156 - 150 + 2, 4, 146, 26));
    EXPECT_EQ (stamp.getBounds(), juce::Rectangle<int> (1000 - 80 + 2, 4, 76, 26));

    EXPECT_EQ (header.getBlister().getBounds(), juce::Rectangle<int> (0, 0, blisterWidth(), 50));

    // Plenty of room: the widest gap, the group centred between tab and docks.
    const auto& compare = header.getCompareCell();
    const auto& preset = header.getPresetCell();
    EXPECT_EQ (compare.getBounds(), juce::Rectangle<int> (compare.getX(), 0, 160, 34));
    EXPECT_EQ (preset.getWidth(), preset.getPreferredNameWidth() + 48);
    EXPECT_EQ (preset.getNameRoom(), preset.getPreferredNameWidth());
    EXPECT_EQ (centreGap(), 40);
    // The first dock's slot begins at 920, and 6 px of spacing put the end of the free room at
    // 914. The margins on both sides of the cells may differ by one pixel through integer
    // rounding.
    EXPECT_NEAR (compare.getX() - blisterWidth(), 914 - preset.getRight(), 1);
}

TEST_F (HeaderFixture, HiddenAndEmptySlotsGiveTheirRoomToTheCentre)
{
    const int before = header.getCompareCell().getX();

    toolbar.setVisible (false); // re-lays out at once
    EXPECT_EQ (stamp.getBounds(), juce::Rectangle<int> (1156 - 80 + 2, 4, 76, 26));
    EXPECT_GT (header.getCompareCell().getX(), before);

    const int withoutToolbar = header.getCompareCell().getX();
    // A hidden component already takes no room, so removing it from its slot must leave the cells
    // where they are.
    header.setRightItem (1, nullptr, 150);
    EXPECT_EQ (header.getCompareCell().getX(), withoutToolbar);
}

TEST_F (HeaderFixture, NarrowingShrinksTheGapAndTheNameThenSlidesTheTab)
{
    int lastGap = 40;
    for (int width = 1200; width >= 300; width -= 20)
    {
        // Each width is checked against the one before it: the gap may stay or shrink but must not
        // grow again, as would happen if the stages of narrowing were applied in the wrong order.
        header.setSize (width, 60);
        const int gap = centreGap();
        EXPECT_LE (gap, lastGap) << width;
        EXPECT_GE (gap, 0) << width;
        EXPECT_GE (header.getPresetCell().getNameRoom(), 48) << width;
        lastGap = gap;
    }
    EXPECT_EQ (lastGap, 14); // the name room and then the tab give way before the gap closes further

    header.setSize (300, 60);
    EXPECT_EQ (header.getPresetCell().getNameRoom(), 48);
    EXPECT_EQ (header.getPresetCell().getWidth(), 96);
    // At this width the name room is at its minimum of 48 and the gap at 14, so the tab has to
    // give up the rest.
    EXPECT_LT (header.getBlister().getX(), 0); // slid left by the deficit

    // Without docks the centre group never overlaps the tab.
    for (auto* c : { &stamp, &toolbar, &settings })
        c->setVisible (false);
    header.setSize (200, 60);
    EXPECT_GE (header.getCompareCell().getX(), header.getBlister().getRight());
}

TEST_F (HeaderFixture, ClicksBelowTheStripPassExceptOnTheTab)
{
    struct Case
    {
        int x, y;
        bool taken;
    };
    // The strip covers y = 0 to 33, so 34 is the first row that lets a click through to what lies
    // behind the header. At x = 10 the tab still takes clicks at y = 45.
    for (auto c : { Case { 600, 10, true }, Case { 600, 33, true }, Case { 600, 34, false },
                    Case { 600, 55, false }, Case { 10, 45, true }, Case { blisterWidth() + 5, 40, false } })
        EXPECT_EQ (header.hitTest (c.x, c.y), c.taken) << c.x << "," << c.y;
}

TEST_F (HeaderFixture, ADeletedDockedComponentLeavesAnEmptySlot)
{
    auto doomed = std::make_unique<juce::Component>();
    header.setLeftItem (doomed.get(), 40);
    EXPECT_EQ (doomed->getParentComponent(), &header);
    const int withLeft = header.getCompareCell().getX();

    doomed.reset();
    // A component is laid out again only when its size changes, so the width goes to 1100 and
    // back. The comparison below is then made at the original width.
    header.setSize (1100, 60); // lays out again without touching the deleted component
    header.setSize (1200, 60);
    EXPECT_LT (header.getCompareCell().getX(), withLeft);

    // The underline stays on top of everything docked.
    auto* last = header.getChildComponent (header.getNumChildComponents() - 1);
    EXPECT_NE (dynamic_cast<ChromeUnderline*> (last), nullptr);
    EXPECT_EQ (last->getBounds(), header.getLocalBounds());
}

TEST_F (HeaderFixture, MenuLookCarriesTheChromeTypefaceAndColours)
{
    auto& look = header.getMenuLook();
    const ChromeTheme kit;
    EXPECT_EQ (look.getPopupMenuFont().getTypefacePtr().get(), header.getTheme().typeface.get());
    EXPECT_FLOAT_EQ (look.getPopupMenuFont().getHeight(), 14.0f);
    EXPECT_EQ (look.findColour (juce::PopupMenu::backgroundColourId), kit.background.brighter (0.25f));
    EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedBackgroundColourId), kit.accent.withAlpha (0.35f));
    EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedTextColourId), juce::Colours::white);

    // Built directly from a default theme, the look must fall back to the framework's own menu
    // typeface.
    MenuLook plain ({});
    EXPECT_EQ (plain.getPopupMenuFont().getTypefaceName(), juce::LookAndFeel_V2().getPopupMenuFont().getTypefaceName());
}

TEST (ProductHeader, PaintsStripTabAndHairline)
{
    ChromeTheme theme;
    // Strong, unusual colours keep the sampled pixels from matching by chance.
    theme.background = juce::Colour (0xff203040);
    theme.hairline = juce::Colour (0xffff00ff);
    ProductHeader header (theme, kIdentity, {}, 4);
    header.getPresetCell().setModel (presetModel());

    CompareCell::State state;
    state.active = 1;
    state.modified[2] = true;
    state.canUndo = true;
    header.getCompareCell().setState (state, "Undo", "Redo");

    PerfBadge badge ({});
    badge.latencySamples = 31;
    badge.load = 12.5f;
    IconButton cog (4);
    header.setRightItem (1, &badge, 110);
    header.setRightItem (3, &cog, 30);
    header.setSize (1000, 60);

    for (float scale : { 1.0f, 2.0f })
    {
        const auto image = paintComponent (header, scale);
        // x = 996 lies in the 8 px margin to the right of the docks, where nothing but the strip's
        // background is drawn.
        EXPECT_EQ (pixelAt (image, 996, 17, scale), theme.background) << scale;   // strip, right margin
        EXPECT_EQ (pixelAt (image, 3, 46, scale), theme.background) << scale;     // the tab below the strip
        // Below the strip the header must stay fully transparent, because it is laid over other
        // content there.
        EXPECT_EQ (pixelAt (image, 600, 45, scale).getAlpha(), 0) << scale;       // below the strip: clear
        EXPECT_EQ (pixelAt (image, 600, 36, scale).getAlpha(), 0) << scale;
        EXPECT_EQ (pixelAt (image, header.getBlister().getRight() + 20.0f, 40, scale).getAlpha(), 0) << scale;
        saveScreenshot (image, scale == 1.0f ? "header-strip" : "header-strip@2x");
    }

    // The hairline along the strip's lower edge (crisp at scale 2).
    EXPECT_TRUE (widgettest::near (pixelAt (paintComponent (header, 2.0f), 600, 34, 2.0f), theme.hairline, 4));
}
