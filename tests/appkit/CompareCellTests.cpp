#include <gtest/gtest.h>

#include "appkit/CompareCell.h"
#include "support/Painting.h"

using namespace quillstrand::appkit::chrome;
using namespace testing_support;

namespace
{
struct Recorder
{
    std::vector<int> selected, menus;
    std::vector<std::pair<int, int>> copies;

    void attach (CompareCell& cell)
    {
        cell.select = [this] (int i) { selected.push_back (i); };
        cell.menu = [this] (int i) { menus.push_back (i); };
        cell.copy = [this] (int from, int to) { copies.emplace_back (from, to); };
    }
};

struct CellFixture : ::testing::Test
{
    CellFixture()
    {
        cell.setSize (cell.preferredWidth(), 34);
        recorder.attach (cell);
    }

    // Press on register i, move by dx, release: a gesture as the mouse makes it.
    void gesture (int i, juce::ModifierKeys mods, float dx)
    {
        auto& button = cell.getRegister (i);
        const juce::Point<float> down { 13.0f, 12.0f }, up { 13.0f + dx, 12.0f };
        button.mouseDown (widgettest::event (button, { down, mods }));
        if (dx != 0.0f)
            button.mouseDrag (widgettest::event (button, { up, mods, 1, true, down }));
        button.mouseUp (widgettest::event (button, { up, mods, 1, dx != 0.0f, down }));
    }

    static juce::DragAndDropTarget::SourceDetails drag (const juce::String& description)
    {
        return { description, nullptr, {} };
    }

    CompareCell cell { 4, {} };
    Recorder recorder;
};
} // namespace

TEST_F (CellFixture, LaysOutArrowsThenRegisters)
{
    EXPECT_EQ (cell.preferredWidth(), 160);
    EXPECT_EQ (cell.getUndoArrow().getBounds(), juce::Rectangle<int> (0, 5, 22, 24));
    EXPECT_EQ (cell.getRedoArrow().getBounds(), juce::Rectangle<int> (22, 5, 22, 24));
    EXPECT_EQ (cell.getRegister (3).getBounds(), juce::Rectangle<int> (134, 5, 26, 24));
    EXPECT_EQ (cell.getRegister (2).getButtonText(), "C");
}

TEST_F (CellFixture, PopupPressesOpenTheMenuAndNeverSelect)
{
    // Linux reports a popup click for the right button only; Ctrl-click is checked on its own.
    const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
    const juce::ModifierKeys ctrlLeft (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);

    gesture (1, right, 0.0f);
    gesture (2, ctrlLeft, 0.0f);
    gesture (3, right, 12.0f); // a popup press that moves never drags either

    EXPECT_EQ (recorder.menus, (std::vector<int> { 1, 2, 3 }));
    EXPECT_TRUE (recorder.selected.empty());
    EXPECT_FALSE (cell.getRegister (3).isDragging());
}

TEST_F (CellFixture, ShortMovesClickLongMovesDrag)
{
    // A plain press and release selects.
    gesture (0, juce::ModifierKeys::leftButtonModifier, 0.0f);
    EXPECT_EQ (recorder.selected, (std::vector<int> { 0 }));

    // Headless, the framework's own drag handling loses the pointer, so the
    // short move checks only the gesture's decision: below 7 px no drag starts.
    gesture (0, juce::ModifierKeys::leftButtonModifier, 6.0f);
    EXPECT_FALSE (cell.getRegister (0).isDragging());
    recorder.selected.clear();

    auto& b = cell.getRegister (1);
    const juce::Point<float> down { 13.0f, 12.0f }, far { 20.0f, 12.0f };
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    b.mouseDown (widgettest::event (b, { down, left }));
    b.mouseDrag (widgettest::event (b, { far, left, 1, true, down }));
    EXPECT_TRUE (b.isDragging());
    EXPECT_EQ (b.getState(), juce::Button::buttonNormal);
    b.mouseUp (widgettest::event (b, { far, left, 1, true, down }));
    EXPECT_FALSE (b.isDragging());
    EXPECT_TRUE (recorder.selected.empty());
}

TEST_F (CellFixture, DropsCopyOntoOtherRegistersOnly)
{
    auto& a = cell.getRegister (0);
    auto& c = cell.getRegister (2);
    const auto fromA = drag (juce::String (RegisterButton::dragPrefix) + "0");

    EXPECT_FALSE (a.isInterestedInDragSource (fromA)) << "a register does not take itself";
    EXPECT_TRUE (c.isInterestedInDragSource (fromA));
    EXPECT_FALSE (c.isInterestedInDragSource (drag ("some/other:0")));

    c.itemDragEnter (fromA);
    EXPECT_TRUE (c.isDropHover());
    c.itemDropped (fromA);
    EXPECT_FALSE (c.isDropHover());

    // A description without a number counts as register A.
    cell.getRegister (3).itemDropped (drag (RegisterButton::dragPrefix));

    EXPECT_EQ (recorder.copies, (std::vector<std::pair<int, int>> { { 0, 2 }, { 0, 3 } }));

    // Without a copy callback a drop does nothing.
    cell.copy = nullptr;
    c.itemDropped (fromA);
    EXPECT_EQ (recorder.copies.size(), 2u);
}

TEST (CompareCell, StateSetsTheActiveRegisterDotsAndArrows)
{
    CompareCell cell (10, {});
    CompareCell::State state;
    state.active = 2;
    for (auto& m : state.modified)
        m = true;
    state.canUndo = true;
    cell.setState (state, "Undo: gain", "Redo");

    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ (cell.getRegister (i).getToggleState(), i == 2) << i;
        EXPECT_EQ (cell.getRegister (i).isModified(), i < 8) << i; // no dot from index 8 on
    }
    EXPECT_TRUE (cell.getUndoArrow().isEnabled());
    EXPECT_FALSE (cell.getRedoArrow().isEnabled());
    EXPECT_EQ (cell.getUndoLabel(), "Undo: gain");
}

TEST (CompareCell, PaintsTheActiveOutlineModifiedDotAndDropTarget)
{
    ChromeTheme theme;
    theme.accent = juce::Colour (0xff00ff00);
    theme.attention = juce::Colour (0xffff0000);
    CompareCell cell (4, theme);
    cell.setSize (cell.preferredWidth(), 34);

    CompareCell::State state;
    state.active = 0;
    state.modified[1] = true;
    cell.setState (state, {}, {});
    cell.getRegister (2).itemDragEnter ({ "x", nullptr, {} });

    for (float scale : { 1.0f, 2.0f })
    {
        const auto image = paintComponent (cell, scale);
        // Register A at x 56: its outline runs 1.5 px in from the edge, 1.5 px wide.
        EXPECT_TRUE (widgettest::near (pixelAt (image, 56.0f + 1.0f, 17.0f, scale), theme.accent, 40)) << scale;
        // Register B's dot: 4 px circle at (right - 7, top + 3).
        EXPECT_TRUE (widgettest::near (pixelAt (image, 82.0f + 26.0f - 5.0f, 5.0f + 5.0f, scale),
                                       theme.attention.withAlpha (0.95f), 12)) << scale;
        // Register C's drop outline: 2 px wide along its left edge.
        EXPECT_TRUE (widgettest::near (pixelAt (image, 108.0f + 1.0f, 17.0f, scale), theme.attention.withAlpha (0.9f), 40)) << scale;
        // Nothing drawn under a resting register's corner.
        EXPECT_EQ (pixelAt (image, 134.0f + 1.0f, 6.0f, scale).getAlpha(), 0) << scale;
    }
}
