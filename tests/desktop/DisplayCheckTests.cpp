/*
 * Checks the message that explains why the program can't use its X display, and that it is empty
 * when the display opened. The wording is tested first from given values, then through problemNow
 * with DISPLAY really changed in this process. A scoped guard puts the variable back after each
 * change.
 */
#include <gtest/gtest.h>

#include "desktop/DisplayCheck.h"

#include <cstdlib>
#include <optional>
#include <string>

using quillstrand::desktop::DisplayCheck;

TEST (DisplayCheck, SaysWhatKeepsTheProgramOffTheDisplay)
{
    struct Case
    {
        const char* variable;
        bool opened;
        const char* expected;
    };
    // An empty DISPLAY gives the same message as one that is not set.
    for (const auto& c : { Case { nullptr, false, "no display: DISPLAY is not set" },
                           Case { "", false, "no display: DISPLAY is not set" },
                           Case { ":99", false, "cannot open display \":99\"" },
                           Case { "remote.example:10.0", false, "cannot open display \"remote.example:10.0\"" },
                           Case { ":0", true, "" } })
        EXPECT_EQ (DisplayCheck::problem (c.variable, c.opened).toStdString(), c.expected)
            << (c.variable != nullptr ? c.variable : "(not set)");
}

namespace
{
// Sets DISPLAY (or unsets it, for nullopt) for its life.
class ScopedDisplayVariable
{
public:
    explicit ScopedDisplayVariable (std::optional<std::string> value)
    {
        // Copied into a string, since the pointer from getenv may not survive the setenv below.
        if (const char* old = std::getenv ("DISPLAY"))
            previous = old;
        if (value)
            ::setenv ("DISPLAY", value->c_str(), 1);
        else
            ::unsetenv ("DISPLAY");
    }
    ~ScopedDisplayVariable()
    {
        if (previous)
            ::setenv ("DISPLAY", previous->c_str(), 1);
        else
            ::unsetenv ("DISPLAY");
    }

private:
    // Empty when DISPLAY was not set before, so the destructor unsets it rather than leaving an
    // empty value.
    std::optional<std::string> previous;
};

// A display number with no server's socket and no lock: nothing answers there.
std::string silentDisplay()
{
    // Counts up from 900 until a number has neither file; with 900 free the result is ":900".
    for (int number = 900;; ++number)
        if (! juce::File ("/tmp/.X11-unix/X" + juce::String (number)).exists()
            && ! juce::File ("/tmp/.X" + juce::String (number) + "-lock").exists())
            return ":" + std::to_string (number);
}
} // namespace

TEST (DisplayCheck, FindsNoDisplayWhereNoneIsSetOrNoneAnswers)
{
    {
        ScopedDisplayVariable unset (std::nullopt);
        EXPECT_EQ (DisplayCheck::problemNow().toStdString(), "no display: DISPLAY is not set");
    }
    const auto silent = silentDisplay();
    // Lasts to the end of the test, so the check below reads this value.
    ScopedDisplayVariable unreachable (silent);
    EXPECT_EQ (DisplayCheck::problemNow().toStdString(), "cannot open display \"" + silent + "\"");
}
