/*
 * Plays lists of window events through WindowBoundsRecheck, which decides whether bounds a window
 * has just been told are to be answered by asking for its own again. Each table row is a story of
 * steps; walk feeds them in order to one new object, hands over the size the window last asked
 * for, and compares every answer with the one the row states. Order matters, since the same bounds
 * can be refused at one step and kept at a later one. A separate loop tests that the asking comes
 * to an end.
 */
#include "desktop/WindowBoundsRecheck.h"

#include <gtest/gtest.h>

namespace
{
using R = juce::Rectangle<int>;
using P = juce::Point<int>;

// One step of a window's life: a request of its own (shown, moved or resized by itself), the
// user taking its title bar, or bounds it is told and what it asks for again then (nothing
// for an empty rectangle).
struct Step
{
    // The free functions below carry the same names, so a kind is written with Step:: in front.
    // Only told steps check anything; the other three change the state that later told steps
    // depend on.
    enum Kind { told, requested, shown, pressed };
    Kind kind;
    const char* what;
    // For told, the bounds reported to the window; for requested and shown, the ones it asks for
    // itself. A pressed step leaves them empty, and walk does not read them.
    R bounds;
    R expected {};
};

Step told (const char* what, R bounds, R expected = {}) { return { Step::told, what, bounds, expected }; }
Step requested (const char* what, R bounds) { return { Step::requested, what, bounds }; }
// Shown, or back from full screen.
Step shown (R bounds) { return { Step::shown, "shown", bounds }; }

// The user presses the window's own title bar.
Step pressed() { return { Step::pressed, "title bar pressed", {} }; }

struct Story
{
    const char* name;
    // Run without a reset in between, so an expected answer rests on all the steps before it.
    // Begin with shown: it gives walk the wanted size, which is 0 by 0 until then.
    std::vector<Step> steps;
};

// The flag reaches the object through shown steps only; pass false to play a desktop where no
// answer to the showing will come.
void walk (const Story& story, bool windowManagerAnswers = true)
{
    quillstrand::desktop::WindowBoundsRecheck recheck;
    P size;
    for (const auto& step : story.steps)
    {
        if (step.kind == Step::told)
        {
            // No answer turns into an empty rectangle, the same value a told step holds when it
            // names no expected bounds, so any real request made there fails the check.
            const auto asked = recheck.answer (step.bounds, size);
            EXPECT_EQ (asked.value_or (R()), step.expected) << story.name << ": " << step.what;
            continue;
        }
        if (step.kind == Step::pressed)
        {
            recheck.userMoves();
            continue;
        }
        // Width is kept in x and height in y. Told and pressed steps have already continued, so a
        // size imposed from outside never becomes the wanted one: after being told 1366x748, the
        // next answer is still worked out with 1042x643.
        size = { step.bounds.getWidth(), step.bounds.getHeight() };
        if (step.kind == Step::shown)
            recheck.shown (step.bounds, windowManagerAnswers);
        else
            recheck.requested (step.bounds);
    }
}

// All three have one size, so going from one to another changes the place alone. Such a report can
// be a first placement to refuse or a user's move to keep: elsewhere is answered with own while
// the showing waits for its answer, and left alone once own has been told.
const R own (48, 0, 1042, 643);
const R opening (162, 62, 1042, 643);
const R elsewhere (300, 100, 1042, 643);
} // namespace

TEST (WindowBoundsRecheck, AsksAgainOnlyForAnswersToItsOwnRequests)
{
    // Bounds already refused are not fought over for ever: the tile at 0, 0 is asked against once,
    // then kept when told again, even after the other tile came between. A press of the title bar
    // changes what is asked for: 300, 100 at 1366x748 is answered with own where nobody dragged,
    // but with elsewhere after a drag, which keeps the user's place and corrects only the size.
    const std::vector<Story> stories {
        { "a window manager places the new window its own way first, then echoes that place late",
          { shown (own),
            told ("its own first placement", { 70, 18, 1042, 643 }, own),
            told ("granted", own),
            told ("a move to the place it first put the window", { 70, 18, 1042, 643 }) } },
        { "an older place and size sent back after the window grew and moved itself",
          { shown ({ 600, 400, 782, 482 }),
            told ("granted", { 600, 400, 782, 482 }),
            requested ("grown and kept on screen", own),
            told ("the place before, late", { 600, 400, 782, 482 }, own),
            told ("the place before once more: the window manager insists", { 600, 400, 782, 482 }),
            told ("the window's own after all", own) } },
        { "leaving full screen, the full-screen bounds told twice over and the steps on the way",
          { shown ({ 162, 53, 1042, 643 }),
            told ("granted", { 162, 53, 1042, 643 }),
            shown ({ 162, 53, 1042, 643 }),
            told ("full screen, from the server", { 0, 0, 1365, 768 }, { 162, 53, 1042, 643 }),
            told ("full screen, from the window manager", { 0, 0, 1365, 768 }),
            told ("a step on the way", { 0, 0, 1314, 797 }, { 162, 53, 1042, 643 }),
            told ("the next", { 162, 53, 1085, 643 }, { 162, 53, 1042, 643 }),
            told ("the next, from the window manager", { 162, 53, 1085, 643 }),
            told ("granted", { 162, 53, 1042, 643 }),
            told ("moved by the user to where full screen was", { 0, 0, 1042, 643 }) } },
        { "leaving full screen, the sizes on the way come back late",
          { shown (own),
            told ("granted", own),
            shown (own),
            told ("the full-screen layout at zoom 1", { 0, 0, 1869, 1109 }, own),
            told ("the next step", { 0, 0, 1072, 643 }, own),
            told ("the one after", own),
            told ("the first size again, late, where the window stands", { 48, 0, 1869, 1109 }, own) } },
        { "a tiling window manager keeps its tile",
          { shown (own),
            told ("tiled", { 0, 0, 1366, 748 }, own),
            told ("tiled again", { 0, 0, 1366, 748 }),
            told ("another tile", { 683, 0, 683, 748 }, own),
            told ("the first tile again", { 0, 0, 1366, 748 }),
            told ("the other again", { 683, 0, 683, 748 }) } },
        { "moves the user makes, back and forth, are kept",
          { shown (opening),
            told ("granted", opening),
            told ("moved", elsewhere),
            told ("moved back where it opened", opening),
            told ("and away again", elsewhere),
            told ("to the same place twice", elsewhere),
            told ("far off the screen's edge", { -500, 700, 1042, 643 }) } },
        { "the title bar dragged while the window waits for the answer to its showing",
          { shown (own),
            pressed(),
            told ("the first step", { 60, 10, 1042, 643 }),
            told ("the next", { 90, 30, 1042, 643 }),
            told ("the answer to the showing, late", own),
            told ("where the button was released", elsewhere),
            told ("a size on the way, late, where the drag ended", { 300, 100, 1366, 748 }, elsewhere) } },
        { "the title bar dragged right after the window grew and moved itself",
          { shown (opening),
            told ("granted", opening),
            requested ("grown to the next zoom and moved to stay on screen", { 100, 50, 1300, 800 }),
            pressed(),
            told ("the first step, before the move was answered", { 120, 60, 1300, 800 }),
            told ("the move answered late", { 100, 50, 1300, 800 }),
            told ("dragged back to where it opened", { 162, 62, 1300, 800 }) } },
        { "a move right after the window moved itself, once the move was answered",
          { shown (opening),
            told ("granted", opening),
            requested ("grown to the next zoom and moved to stay on screen", { 100, 50, 1300, 800 }),
            told ("granted", { 100, 50, 1300, 800 }),
            told ("moved by a tool back to where it was", { 162, 62, 1300, 800 }) } },
        { "a place refused once while waiting is kept when the user moves there later",
          { shown (own),
            told ("the window manager's own first placement", elsewhere, own),
            told ("granted", own),
            told ("the user moves it to that place", elsewhere) } },
        { "a request the window is already at waits for nothing",
          { shown (own),
            told ("granted", own),
            requested ("kept on screen where it is", own),
            told ("moved", elsewhere) } },
        { "a size other than its own is asked against at any time",
          { shown (own),
            told ("granted", own),
            told ("stretched where it stands", { 48, 0, 1366, 748 }, own),
            told ("granted", own),
            told ("moved and stretched", { 300, 100, 1366, 748 }, own),
            told ("granted again", own),
            told ("moved with its own size", { 300, 100, 1042, 643 }) } },
        { "a restore from the window manager's maximise, one edge after another",
          { shown ({ 162, 53, 1042, 643 }),
            told ("granted", { 162, 53, 1042, 643 }),
            told ("the height back", { 0, 0, 1366, 643 }, { 162, 53, 1042, 643 }),
            told ("the top back", { 0, 53, 1366, 643 }, { 162, 53, 1042, 643 }),
            told ("the width back", { 0, 53, 1042, 643 }, { 162, 53, 1042, 643 }),
            told ("restored", { 162, 53, 1042, 643 }),
            told ("then moved by the user", { 0, 53, 1042, 643 }) } },
    };
    for (const auto& story : stories)
        walk (story);

    // Only the place differs from own, and it is kept although own was never told back. With a
    // window manager expected to answer, the table has the same first report of elsewhere answered
    // with own.
    walk ({ "without a window manager the window stands where it asked when shown",
            { shown (own), told ("moved by a tool", elsewhere) } },
          false);
}

TEST (WindowBoundsRecheck, StopsAskingAWindowManagerThatAnswersEachTimeWithSomethingElse)
{
    quillstrand::desktop::WindowBoundsRecheck recheck;
    recheck.shown ({ 0, 0, 1042, 643 }, true);
    auto asked = 0;
    // Every round brings bounds not seen before, 800 to 899 wide and 600 high, so none has the
    // wanted size and none repeats an earlier one. Ending the asking therefore needs some limit
    // besides remembering refused bounds.
    for (int i = 0; i < 100; ++i)
        asked += recheck.answer ({ i, 0, 800 + i, 600 }, { 1042, 643 }) ? 1 : 0;
    // The two checks leave the exact limit open: at least one request must be made, so a class
    // that never asks fails, and at least one round must go unanswered.
    EXPECT_GT (asked, 0);
    EXPECT_LT (asked, 100);
}
