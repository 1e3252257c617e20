#include <gtest/gtest.h>

#include "appkit/AnchoredPanel.h"
#include "appkit/PerfBadge.h"
#include "support/MessagePump.h"
#include "support/Painting.h"

using namespace quillstrand::appkit;

TEST (AnchoredPanel, OpensInsideTheAnchorsWindowAndOwnsThePanel)
{
    juce::Component top;
    top.setSize (400, 300);
    PerfBadge badge ({}); // with no click handler it opens its own panel
    top.addAndMakeVisible (badge);
    badge.setBounds (300, 10, 60, 20);

    badge.mouseUp (widgettest::event (badge, { { 30.0f, 10.0f } }));
    ASSERT_EQ (top.getNumChildComponents(), 2);
    auto* box = dynamic_cast<juce::CallOutBox*> (top.getChildComponent (1));
    ASSERT_NE (box, nullptr);

    juce::Component::SafePointer<juce::Component> panel;
    for (auto* child : box->getChildren())
        if (dynamic_cast<PerfBadge::Panel*> (child) != nullptr)
            panel = child;
    ASSERT_NE (panel, nullptr);
    EXPECT_TRUE (box->getBounds().getCentreX() > 200); // points at the badge, not the corner

    juce::Component::SafePointer<juce::Component> boxRef (box);
    box->dismiss();
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return boxRef == nullptr; }));
    EXPECT_EQ (panel, nullptr); // the call-out took the panel with it
}
