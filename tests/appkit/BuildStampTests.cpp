/*
 * Checks how version strings, build stamps and build times are turned into text. The parsing tests
 * compare tables of input and output. The time tests depend on the process-wide TZ setting, so
 * each first creates a ScopedTimeZone, and expected strings hold only while that object lives.
 */
#include <gtest/gtest.h>

#include "appkit/BuildStamp.h"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

using namespace quillstrand::appkit;

namespace
{
// Runs the test body in a given time zone and puts the process's zone back after.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone (const char* zone)
    {
        // Copied into a string at once, because the setenv below may invalidate the pointer getenv
        // returned.
        if (const auto* old = std::getenv ("TZ"))
            previous = old;
        ::setenv ("TZ", zone, 1);
        ::tzset();
    }

    // The C library keeps the zone it last read, so tzset must follow the change here as well as
    // in the constructor.
    ~ScopedTimeZone()
    {
        if (previous)
            ::setenv ("TZ", previous->c_str(), 1);
        else
            ::unsetenv ("TZ");
        ::tzset();
    }

private:
    // Empty when TZ was not set at all, which differs from TZ set to an empty string and is
    // restored with unsetenv.
    std::optional<std::string> previous;
};
} // namespace

TEST (BuildStamp, DisplayVersion)
{
    EXPECT_EQ (displayVersion ("  1.0.2 "), "v1.0.2");
    EXPECT_EQ (displayVersion ("V2.1.0"), "v2.1.0");
    EXPECT_EQ (displayVersion ("v1.0"), "v1.0");
    EXPECT_EQ (displayVersion ("dev-build"), "dev-build");
    EXPECT_EQ (displayVersion ("   "), "");
}

TEST (BuildStamp, ParsesKindAndCommit)
{
    // The commit keeps its leading g, the count before it is dropped, and the kinds are joined as
    // local+dirty although the text has them the other way round.
    struct Case { const char* text; const char* version; const char* kind; const char* commit; };
    const Case cases[] = {
        { "1.4.0-12-gabc1234-dirty (local)", "1.4.0", "local+dirty", "gabc1234" },
        { "2.0.0-3-g1a2b3c4-dirty", "2.0.0", "dirty", "g1a2b3c4" },
        { "2.0.0-3-g1a2b3c4-DIRTY", "2.0.0", "dirty", "g1a2b3c4" },
        { "2.0.0-3-g1a2b3c4", "2.0.0", "", "g1a2b3c4" },
        { "1.0.2 (local)", "1.0.2", "local", "" },
        { "1.0.2", "1.0.2", "", "" },
        { "-gabc", "", "", "" },   // a "-g" at the very start is no commit
        { "", "", "", "" },
    };
    for (const auto& c : cases)
    {
        const auto stamp = parseBuildStamp (c.text);
        EXPECT_EQ (stamp.version, c.version) << c.text;
        EXPECT_EQ (stamp.kind, c.kind) << c.text;
        EXPECT_EQ (stamp.commit, c.commit) << c.text;
        EXPECT_TRUE (stamp.date.isEmpty());
    }
}

TEST (BuildStamp, BuildTimeInUtcAndValidity)
{
    ScopedTimeZone utc ("UTC0");
    struct Case { juce::int64 time; const char* text; };
    // A time is a number whose digits read as year, month, day, hour, minute and second:
    // 20261206091832 gives 2026-12-06 09:18, with the 32 seconds left out. A number that is no
    // real UTC date and time comes back as plain digits.
    const Case cases[] = {
        { 20261206091832LL, "2026-12-06 09:18 (UTC)" },
        { 20240229120000LL, "2024-02-29 12:00 (UTC)" },    // leap year
        { 20000229000000LL, "2000-02-29 00:00 (UTC)" },    // divisible by 400
        { 99991231235959LL, "9999-12-31 23:59 (UTC)" },
        { 20230229120000LL, "20230229120000" },            // no 29 February in 2023
        { 19000229120000LL, "19000229120000" },            // divisible by 100, not 400
        { 20241301000000LL, "20241301000000" },
        { 20240100000000LL, "20240100000000" },
        { 20240101240000LL, "20240101240000" },
        { 20240101006000LL, "20240101006000" },
        { 20240101000060LL, "20240101000060" },
        { 202401010000001LL, "202401010000001" },          // fifteen digits
        { -5, "-5" },
        { 0, "0" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (formatBuildTime (c.time), c.text) << c.time;
}

TEST (BuildStamp, BuildTimeShowsTheLocalZone)
{
    {
        // POSIX zone strings count hours west of UTC, so the minus sign means east: 09:18 becomes
        // 10:18.
        ScopedTimeZone east ("XYZ-1");
        EXPECT_EQ (formatBuildTime (20261206091832LL), "2026-12-06 10:18 (UTC+1)");
    }
    {
        ScopedTimeZone halfHour ("XYZ-5:30");
        EXPECT_EQ (formatBuildTime (20261206091832LL), "2026-12-06 14:48 (UTC+5:30)");
    }
    {
        // West of UTC by 3:30, so 01:18 falls back to 21:48 on the day before and the date must
        // change too.
        ScopedTimeZone west ("XYZ3:30");
        EXPECT_EQ (formatBuildTime (20261206011832LL), "2026-12-05 21:48 (UTC-3:30)");
    }
}

TEST (BuildStamp, ThisBuildNamesItsCommitAndTime)
{
    const auto origin = thisBuild();
    const juce::String commit (origin.commit);
    EXPECT_TRUE (commit.isEmpty() || (commit.length() >= 7 && commit.containsOnly ("0123456789abcdef"))) << commit;

    ScopedTimeZone utc ("UTC0");
    // formatBuildTime returns the bare digits for an invalid time, so a differing result shows
    // that the build's time is a valid one.
    EXPECT_NE (formatBuildTime (origin.time), juce::String (origin.time)) << "a UTC date and time in digits";
}
