#include <gtest/gtest.h>

#include "appkit/CompareCell.h"
#include "appkit/FocusMark.h"
#include "desktop/DesktopConnection.h"
#include "editor/EditorFixture.h"
#include "editor/Header.h"
#include "support/MessagePump.h"

#include <vector>

namespace
{
// The pixels of a button's own painting in the focus mark's colour.
int markPixels (juce::Button& button)
{
    const auto image = button.createComponentSnapshot (button.getLocalBounds());
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += image.getPixelAt (x, y) == quillstrand::appkit::kFocusMarkColour ? 1 : 0;
    return count;
}
} // namespace

// Tab reaches every button of the window, and Return or Space press the one holding the
// keyboard focus: that one wears the focus mark, a ring round it; without the focus it
// paints as it always did. The undo arrow, which Return once pressed unseen, is among them.
TEST (ButtonFocusMark, TheButtonHoldingTheKeyboardFocusShowsIt)
{
    if (quillstrand::desktop::DesktopConnection::get() == nullptr)
        GTEST_SKIP() << "needs an X display";

    editortest::EditorFixture fixture;
    fixture.setRaw ("gain", -4.0f);   // something to undo: the undo arrow is enabled
    fixture.tick (16);
    editortest::StandaloneWindow window (*fixture.editor, { 40, 40 });
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return fixture.editor->isShowing(); }));

    std::vector<juce::Button*> buttons;
    for (auto* button : fixture.all<juce::Button>())
        if (button->isShowing() && button->isEnabled() && button->getWantsKeyboardFocus() && ! button->getBounds().isEmpty())
            buttons.push_back (button);
    auto& compare = fixture.own<tarnwell::ui::Header>().front()->getProductHeader().getCompareCell();
    ASSERT_NE (std::find (buttons.begin(), buttons.end(), &compare.getUndoArrow()), buttons.end());

    for (auto* button : buttons)
    {
        const auto name = button->getTitle().isNotEmpty() ? button->getTitle() : button->getButtonText();
        fixture.editor->grabKeyboardFocus();
        ASSERT_TRUE (fixture.editor->hasKeyboardFocus (false));
        EXPECT_EQ (markPixels (*button), 0) << name;

        button->grabKeyboardFocus();
        ASSERT_TRUE (button->hasKeyboardFocus (false)) << name;
        // A ring round the button (or round its face), not a stray pixel or two.
        EXPECT_GT (markPixels (*button), (button->getWidth() + button->getHeight()) / 2) << name;
    }
    fixture.editor->grabKeyboardFocus();
}
