/*
 * Checks that a constrainer, holding from the start, lets bounds handed down move a component but
 * not resize it, until the hold is released.
 */
#include "desktop/KeptSizeConstrainer.h"

#include <gtest/gtest.h>

TEST (KeptSizeConstrainer, HandedDownSizesMoveTheComponentOnlyUntilReleased)
{
    quillstrand::desktop::KeptSizeConstrainer kept;
    juce::Component component;
    component.setBounds (0, 30, 1040, 585);

    kept.setBoundsForComponent (&component, { 0, 28, 1920, 1050 }, false, false, true, true);
    // The position (0, 28) is taken over; the 1920x1050 is dropped for the component's own
    // 1040x585.
    EXPECT_EQ (component.getBounds(), juce::Rectangle<int> (0, 28, 1040, 585));

    // Its own setSize still sizes it.
    component.setSize (1040, 492);
    kept.setBoundsForComponent (&component, { 0, 30, 800, 400 }, false, false, true, true);
    EXPECT_EQ (component.getBounds(), juce::Rectangle<int> (0, 30, 1040, 492));

    kept.setHeld (false);
    kept.setBoundsForComponent (&component, { 0, 30, 1069, 585 }, false, false, true, true);
    EXPECT_EQ (component.getBounds(), juce::Rectangle<int> (0, 30, 1069, 585));
}
