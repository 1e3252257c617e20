#include <gtest/gtest.h>

#include "appkit/DialogFieldFocus.h"
#include "support/ScopedTestDisplay.h"

using namespace quillstrand::appkit;

// The framework gives a window that gains the X focus with nothing focused in it to the
// first component of its focus order: in a dialog asking for a name, that must be the field,
// then its buttons in their row, for Tab.
TEST (DialogFieldFocus, TheNameFieldComesFirstThenTheButtonsInTheirRow)
{
    const testsupport::ScopedTestDisplay screen ({ 0, 0, 1920, 1080 });
    juce::AlertWindow dialog ("Save preset", "Preset name:", juce::MessageBoxIconType::NoIcon);
    dialog.addTextEditor ("name", "Default (copy 1)");
    dialog.addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog.addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    auto* field = dialog.getTextEditor ("name");
    juce::KeyboardFocusTraverser traverser;
    ASSERT_NE (traverser.getDefaultComponent (&dialog), field); // the framework's own order

    putTextFieldsFirstInFocusOrder (dialog);

    const auto order = traverser.getAllComponents (&dialog);
    ASSERT_EQ (order.size(), 3u);
    EXPECT_EQ (traverser.getDefaultComponent (&dialog), field);
    auto* save = dynamic_cast<juce::Button*> (order[1]);
    auto* cancel = dynamic_cast<juce::Button*> (order[2]);
    ASSERT_TRUE (save != nullptr && cancel != nullptr);
    EXPECT_EQ (save->getButtonText(), "Save");
    EXPECT_EQ (cancel->getButtonText(), "Cancel");
}

// A dialog without a field keeps its buttons' order: the framework's default button first.
TEST (DialogFieldFocus, AConfirmationKeepsItsButtonsOrder)
{
    const testsupport::ScopedTestDisplay screen ({ 0, 0, 1920, 1080 });
    juce::AlertWindow dialog ("Delete preset", "Delete \"Take 1\"?", juce::MessageBoxIconType::WarningIcon);
    dialog.addButton ("Delete", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog.addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    juce::KeyboardFocusTraverser traverser;
    const auto before = traverser.getAllComponents (&dialog);

    putTextFieldsFirstInFocusOrder (dialog);

    EXPECT_EQ (traverser.getAllComponents (&dialog), before);
}
