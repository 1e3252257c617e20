/*
 * Checks how the preset slot steps through presets, reports clicks and lays out its name. The
 * stepping rule is a free function from a model and a direction to a step, so it is tested with a
 * table and no component. The cell applies that rule to the model it was last given and passes the
 * result to a callback. It leaves its own model alone, so the owner has to call setModel after a
 * step. The later tests cover the width reserved for names and the dot that marks a modified
 * preset.
 */
#include <gtest/gtest.h>

#include "appkit/PresetSlotCell.h"
#include "support/Painting.h"

using namespace quillstrand::appkit;
using presetmenu::Model;
using presetmenu::Step;

namespace
{
// Two groups whose entries are interleaved in the list, and two user presets.
Model fixture()
{
    Model m;
    m.groups = { "Guitar", "Bass" };
    // Each entry starts with the index of its group, while a step names an entry by its place in
    // this list. Walking by group therefore visits places 1, 3, 0, 2.
    m.factory = { { 1, "Deep" }, { 0, "Crunch" }, { 1, "Round" }, { 0, "Clean" } };
    m.user = { "Mine", "Yours" };
    return m;
}

// Returns the model with another current preset; the model is taken by value, so the caller's
// stays as it was. Kind 0 means no current preset, 1 the default, 2 a factory entry and 3 a user
// preset. Index -1 is used where no list position applies.
Model at (Model m, int kind, int index, juce::String name = {})
{
    m.currentKind = kind;
    m.currentIndex = index;
    m.currentName = name;
    return m;
}
} // namespace

TEST (PresetStep, WalksDefaultFactoryByGroupThenUserAndWraps)
{
    const auto m = fixture();
    // Order: default, Crunch (1), Clean (3), Deep (0), Round (2), Mine, Yours.
    struct Case
    {
        const char* what;
        Model model;
        int direction;
        Step expected;
    };
    // A current preset that cannot be found steps to the default in either direction. For a found
    // one the neighbour in walking order counts: Clean at place 3 ends group 0, so next is Deep,
    // the first of group 1 at place 0.
    const Case cases[] = {
        { "default, next", at (m, 1, -1), +1, { 2, 1 } },
        { "default, previous wraps to the last user preset", at (m, 1, -1), -1, { 3, 1 } },
        { "group order before entry order", at (m, 2, 3), +1, { 2, 0 } },
        { "from the last factory entry to the first user preset", at (m, 2, 2), +1, { 3, 0 } },
        { "user presets match by name", at (m, 3, -1, "Mine"), +1, { 3, 1 } },
        { "last user preset, next wraps to the default", at (m, 3, -1, "Yours"), +1, { 1, -1 } },
        { "no current preset", at (m, 0, -1), +1, { 1, -1 } },
        { "no current preset, previous", at (m, 0, -1), -1, { 1, -1 } },
        { "user name not in the list", at (m, 3, -1, "Gone"), -1, { 1, -1 } },
        // The editor knows a user preset by its file, whose name may differ from the preset's.
        { "user preset known by its index", at (m, 3, 0, "AC/DC"), +1, { 3, 1 } },
        { "factory index not in the list", at (m, 2, 17), +1, { 1, -1 } },
    };
    for (auto& c : cases)
        EXPECT_EQ (presetmenu::stepFrom (c.model, c.direction), c.expected) << c.what;

    auto noUser = fixture();
    noUser.user.clear();
    EXPECT_EQ (presetmenu::stepFrom (at (noUser, 1, -1), -1), (Step { 2, 2 })) << "last factory entry";

    // An entry whose group is out of range is never stepped onto.
    auto stray = fixture();
    // The new entry is at place 4, but its group 5 does not exist. The step from Round, the last
    // valid factory entry, must go to the first user preset and not to { 2, 4 }.
    stray.factory.push_back ({ 5, "Stray" });
    EXPECT_EQ (presetmenu::stepFrom (at (stray, 2, 2), +1), (Step { 3, 0 }));
}

TEST (PresetSlotCell, ArrowsAndNameReportThroughTheirCallbacks)
{
    chrome::PresetSlotCell cell ({});
    cell.setSize (200, 34);
    cell.setModel (at (fixture(), 3, -1, "Mine"));

    std::vector<Step> steps;
    juce::Component* anchor = nullptr;

    // Without callbacks nothing happens.
    cell.getNextArrow().onClick();
    // Both clicks come before step and menu are assigned, so the cell has to test for an empty
    // callback before it calls one.
    cell.getNameItem().onClick();

    cell.step = [&] (const Step& s) { steps.push_back (s); };
    cell.menu = [&] (juce::Component& c) { anchor = &c; };
    cell.getNextArrow().onClick();
    cell.getPreviousArrow().onClick();
    cell.getNameItem().onClick();

    ASSERT_EQ (steps.size(), 2u);
    // Both steps start from Mine, because the first click did not move the model: next is Yours at
    // place 1, previous is Round at factory place 2.
    EXPECT_EQ (steps[0], (Step { 3, 1 }));
    EXPECT_EQ (steps[1], (Step { 2, 2 }));
    EXPECT_EQ (anchor, &cell.getNameItem());
    EXPECT_FALSE (cell.getNextArrow().getWantsKeyboardFocus());
    EXPECT_FALSE (cell.getNameItem().getWantsKeyboardFocus());
}

TEST (PresetSlotCell, MeasuresDefaultAndFactoryNamesButElidesUserNames)
{
    chrome::PresetSlotCell cell ({});
    int relayouts = 0;
    cell.preferredWidthChanged = [&] { ++relayouts; };

    auto m = at (fixture(), 3, -1, "A user preset with a name much longer than any factory name");
    m.namePrefix = "USR";
    cell.setModel (m);

    // The default's label is measured without a prefix and factory names with it, as they are
    // shown. The current user name is left out, so a long one cannot widen the header.
    int widest = cell.measureName (m.defaultLabel, {});
    for (auto& e : m.factory)
        widest = std::max (widest, cell.measureName (e.name, m.namePrefix));
    EXPECT_EQ (cell.getPreferredNameWidth(), widest);
    EXPECT_EQ (relayouts, 1);
    EXPECT_EQ (cell.getNaturalNameWidth(), cell.measureName (m.currentName, "USR"));
    EXPECT_EQ (cell.getNameItem().prefix, "USR");

    // The same list again: no new measuring, no new header layout.
    m.currentName = "Mine";
    // Only the current name differs from the last call. It plays no part in the reserved width, so
    // the count of layout requests must stay at 1.
    cell.setModel (m);
    EXPECT_EQ (relayouts, 1);

    // The default shows no prefix.
    cell.setModel (at (m, 1, -1, "Default"));
    EXPECT_TRUE (cell.getNameItem().prefix.isEmpty());

    // The name gets at most the room the header gives it; the dot follows it.
    cell.setModel (at (m, 3, -1, "A user preset with a name much longer than any factory name"));
    cell.setSize (300, 34);
    cell.setNameRoom (60);
    EXPECT_EQ (cell.getNameItem().getBounds(), juce::Rectangle<int> (40, 4, 60, 26));
    // The name starts at x = 40 and is cut to 60 px, so it ends at 100 and the dot follows one
    // pixel later.
    EXPECT_EQ (cell.getDotX(), 101);
    EXPECT_TRUE (cell.getNameItem().displayText().endsWith ("..."));
}

TEST (PresetSlotCell, ModifiedDotBesideTheName)
{
    chrome::ChromeTheme theme;
    theme.attention = juce::Colour (0xffff0000);
    chrome::PresetSlotCell cell (theme);
    cell.setSize (200, 34);
    cell.setNameRoom (100);

    auto m = at (fixture(), 1, -1, "Default");
    cell.setModel (m);
    const auto clean = testing_support::paintComponent (cell);

    m.modified = true;
    cell.setModel (m);
    for (float scale : { 1.0f, 2.0f })
    {
        const auto image = testing_support::paintComponent (cell, scale);
        const float ascent = juce::Font (12.0f).getAscent();
        // The name item starts at y = 4 and is 26 px high, so 17 is its middle. The dot's position
        // depends on the font's ascent, which is why the sample point is calculated and not fixed.
        const float y = 4.0f + 13.0f - ascent / 2.0f - 1.0f + 2.0f;
        EXPECT_TRUE (widgettest::near (testing_support::pixelAt (image, (float) cell.getDotX() + 2.0f, y, scale),
                                       juce::Colour (0xffff0000).withAlpha (0.95f), 12))
            << scale;
    }
    // The image was painted before the model was marked as modified. The wide tolerance makes this
    // strict: even a faint trace of red would fail.
    EXPECT_FALSE (widgettest::anyPixelNear (clean, clean.getBounds(), juce::Colour (0xffff0000), 60));
}
