/*
 * Checks that clipboard overrides nest, each one sending copies and reads to its own memory
 * clipboard until its scope ends.
 */
#include <gtest/gtest.h>

#include "appkit/ClipboardSeam.h"

#include <juce_gui_basics/juce_gui_basics.h>

using namespace quillstrand::appkit;

TEST (ClipboardSeam, OverridesNestAndRestore)
{
    Clipboard* system = &clipboard();
    // Declared outside the scopes so that both outlive the overrides that refer to them.
    MemoryClipboard outer, inner;
    {
        ScopedClipboardOverride useOuter (outer);
        copyTextToClipboard ("first");
        {
            ScopedClipboardOverride useInner (inner);
            copyTextToClipboard ("second");
            EXPECT_EQ (textFromClipboard(), "second");
        }
        EXPECT_EQ (textFromClipboard(), "first");
    }
    EXPECT_EQ (&clipboard(), system);
    // One copy only: "second" went to the inner clipboard.
    EXPECT_EQ (outer.copies, 1);
}

TEST (ClipboardSeam, SystemClipboardWithoutADisplayIsHarmless)
{
    if (! juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        GTEST_SKIP() << "a display is open; the system clipboard is real here";

    copyTextToClipboard ("nowhere to go");
    EXPECT_TRUE (textFromClipboard().isEmpty());
}
