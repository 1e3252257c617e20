/*
 * Replays what a window manager tells a window and checks when the window asks for its own bounds
 * again. A walk places a fresh recheck once, then feeds it steps in order, because an answer
 * depends on what was told before. The recheck remembers the place, while the size to hold is
 * passed with every call. Later tests call it directly where the held size or place changes
 * between calls.
 */
#include "appkit/WindowBoundsRecheck.h"

#include <gtest/gtest.h>

namespace
{
using R = juce::Rectangle<int>;
using P = juce::Point<int>;

// One step of a window's life: the bounds it is told, whether the user is moving it, and
// what it asks for again (nothing for an empty rectangle).
struct Step
{
    const char* what;
    R told;
    R expected;
    bool userMoving = false;
};

// The held size travels as a point, x for width and y for height. An answer of nothing becomes an
// empty rectangle, so R() in a step means that no request is made.
void walk (const char* story, P place, P heldSize, std::initializer_list<Step> steps)
{
    quillstrand::appkit::WindowBoundsRecheck recheck;
    recheck.placedAt (place);
    for (const auto& step : steps)
    {
        const auto asked = recheck.answer (step.told, heldSize, step.userMoving);
        EXPECT_EQ (asked.value_or (R()), step.expected) << story << ": " << step.what;
    }
}
} // namespace

TEST (WindowBoundsRecheck, AsksOnceAgainForItsOwnSizeAndPlaceForEachOtherItIsTold)
{
    // Being told its own bounds clears the memory of earlier refusals: after "granted", the place
    // at y 18 is answered again, while the tile, never interrupted by the window's own bounds,
    // stays unanswered.
    const P held (48, 0), size (1042, 643);
    const R own (48, 0, 1042, 643);
    walk ("a reframing window manager sends an older place back", held, size,
          { { "its own", own, R() },
            { "the place it had in a frame", { 48, 18, 1042, 643 }, own },
            { "the same again, refused", { 48, 18, 1042, 643 }, R() },
            { "granted", own, R() },
            { "the older place once more, later", { 48, 18, 1042, 643 }, own } });
    walk ("leaving full screen, the sizes on the way come back late", held, size,
          { { "the full-screen layout at zoom 1", { 0, 0, 1869, 1109 }, own },
            { "the next step", { 0, 0, 1072, 643 }, own },
            { "the one after", { 48, 0, 1042, 643 }, R() } });
    walk ("a tiling window manager keeps its tile", held, size,
          { { "tiled", { 0, 0, 1366, 748 }, own },
            { "tiled again", { 0, 0, 1366, 748 }, R() },
            { "and again", { 0, 0, 1366, 748 }, R() } });
}

// A step with userMoving set changes the held place without a call to placedAt: after the drag to
// 300, 200 it is the old 48, 0 that gets answered.
TEST (WindowBoundsRecheck, HoldsThePlaceTheUserMovesItToAndTheSizeItHoldsNow)
{
    walk ("moved by the user", { 48, 0 }, { 1042, 643 },
          { { "dragged", { 300, 200, 1042, 643 }, R(), true },
            { "let go there", { 300, 200, 1042, 643 }, R() },
            { "an older place sent back", { 48, 0, 1042, 643 }, { 300, 200, 1042, 643 } } });

    quillstrand::appkit::WindowBoundsRecheck recheck;
    recheck.placedAt ({ 10, 10 });
    const R stretched (10, 10, 1366, 748);
    EXPECT_EQ (recheck.answer (stretched, { 1042, 643 }, false), R (10, 10, 1042, 643));
    EXPECT_FALSE (recheck.answer (stretched, { 1042, 643 }, false)) << "once";
    // A new zoom is a new size to hold: the same other size is answered once again.
    EXPECT_EQ (recheck.answer (stretched, { 782, 482 }, false), R (10, 10, 782, 482));
    recheck.placedAt ({ 20, 0 });
    EXPECT_EQ (recheck.answer (stretched, { 782, 482 }, false), R (20, 0, 782, 482)) << "a new place too";
}

TEST (WindowBoundsRecheck, StopsAskingAWindowManagerThatAnswersEachTimeWithSomethingElse)
{
    quillstrand::appkit::WindowBoundsRecheck recheck;
    recheck.placedAt ({ 0, 0 });
    auto asked = 0;
    // Every i gives a new rectangle without the held size, so asking once for each would make 100
    // requests. The limits below demand a cut-off but leave its number open.
    for (int i = 0; i < 100; ++i)
        asked += recheck.answer ({ i, 0, 800, 600 }, { 1042, 643 }, false) ? 1 : 0;
    EXPECT_GT (asked, 0);
    EXPECT_LT (asked, 100);
}
