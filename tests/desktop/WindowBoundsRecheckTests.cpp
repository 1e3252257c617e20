#include "desktop/WindowBoundsRecheck.h"

#include <gtest/gtest.h>

namespace
{
using R = juce::Rectangle<int>;
using P = juce::Point<int>;

// One step of a window's life: the bounds it is told, what it asks for again (nothing for
// an empty rectangle), whether the user is moving it and whether its own requests are
// still on their way.
struct Step
{
    const char* what;
    R told;
    R expected;
    bool userMoving = false;
    bool settling = false;
};

void walk (const char* story, std::initializer_list<P> placed, P heldSize, std::initializer_list<Step> steps)
{
    quillstrand::desktop::WindowBoundsRecheck recheck;
    for (const auto place : placed)
        recheck.placedAt (place);
    for (const auto& step : steps)
    {
        const auto asked = recheck.answer (step.told, heldSize, step.userMoving, step.settling);
        EXPECT_EQ (asked.value_or (R()), step.expected) << story << ": " << step.what;
    }
}
} // namespace

TEST (WindowBoundsRecheck, AsksOnceAgainForItsOwnSizeAndPlaceForEachOlderOrOtherSizeItIsTold)
{
    const P size (1042, 643);
    const R own (48, 0, 1042, 643);
    walk ("an older place sent back after the window was fitted", { { 60, 40 }, { 48, 0 } }, size,
          { { "its own", own, R() },
            { "the place it had before", { 60, 40, 1042, 643 }, own },
            { "the same again, refused", { 60, 40, 1042, 643 }, R() },
            { "granted", own, R() },
            { "the older place once more, later", { 60, 40, 1042, 643 }, own } });
    walk ("leaving full screen, the sizes on the way come back late", { { 48, 0 } }, size,
          { { "the full-screen layout at zoom 1", { 0, 0, 1869, 1109 }, own },
            { "the next step", { 0, 0, 1072, 643 }, own },
            { "the one after", own, R() },
            { "the first again, late", { 0, 0, 1869, 1109 }, own } });
    walk ("a window manager places the new window its own way first", { { 48, 0 } }, size,
          { { "at the corner, just shown", { 0, 0, 1042, 643 }, own, false, true },
            { "where it was asked", own, R() },
            { "the corner again, later", { 0, 0, 1042, 643 }, own } });
    walk ("a tiling window manager keeps its tile", { { 48, 0 } }, size,
          { { "tiled", { 0, 0, 1366, 748 }, own },
            { "tiled again", { 0, 0, 1366, 748 }, R() },
            { "and again", { 0, 0, 1366, 748 }, R() } });
}

TEST (WindowBoundsRecheck, HoldsAPlaceItNeverHadOrTheUserMovesItToAndTheSizeItHoldsNow)
{
    walk ("moved", { { 48, 0 } }, { 1042, 643 },
          { { "somewhere new (a move by the window manager or a tool)", { 440, 500, 1042, 643 }, R() },
            { "dragged by the user back where it was", { 48, 0, 1042, 643 }, R(), true },
            { "let go there", { 48, 0, 1042, 643 }, R() },
            { "a place on the way sent back late", { 440, 500, 1042, 643 }, { 48, 0, 1042, 643 } } });

    quillstrand::desktop::WindowBoundsRecheck recheck;
    recheck.placedAt ({ 10, 10 });
    const R stretched (10, 10, 1366, 748);
    EXPECT_EQ (recheck.answer (stretched, { 1042, 643 }, false, false), R (10, 10, 1042, 643));
    EXPECT_FALSE (recheck.answer (stretched, { 1042, 643 }, false, false)) << "once";
    // A new zoom is a new size to hold: the same other size is answered once again.
    EXPECT_EQ (recheck.answer (stretched, { 782, 482 }, false, false), R (10, 10, 782, 482));
    recheck.placedAt ({ 20, 0 });
    EXPECT_EQ (recheck.answer (stretched, { 782, 482 }, false, false), R (20, 0, 782, 482)) << "a new place too";
}

TEST (WindowBoundsRecheck, StopsAskingAWindowManagerThatAnswersEachTimeWithSomethingElse)
{
    quillstrand::desktop::WindowBoundsRecheck recheck;
    recheck.placedAt ({ 0, 0 });
    auto asked = 0;
    for (int i = 0; i < 100; ++i)
        asked += recheck.answer ({ i, 0, 800 + i, 600 }, { 1042, 643 }, false, false) ? 1 : 0;
    EXPECT_GT (asked, 0);
    EXPECT_LT (asked, 100);
}
