/*
 * Turns raw version text and a numeric build time into display strings. Version text is cut at its
 * separators with no check of its shape, while a build time is split into calendar fields and
 * range-checked before it is converted to local time. The functions keep no state, and input that
 * does not fit gives empty fields or comes back as plain text instead of raising an error.
 */
#include "appkit/BuildStamp.h"

#include "appkit/ChromeTheme.h"

namespace quillstrand::appkit
{

juce::String displayVersion (const juce::String& version)
{
    const auto text = version.trim();
    if (text.isEmpty())
        return {};

    const auto first = text[0];
    if (first == 'v' || first == 'V')
        return "v" + text.substring (1);
    if (first >= '0' && first <= '9')
        return "v" + text;
    return text;
}

BuildStamp parseBuildStamp (const juce::String& text)
{
    const auto trimmed = text.trim();
    const auto head = trimmed.upToFirstOccurrenceOf (" ", false, false);

    BuildStamp stamp;
    stamp.version = head.upToFirstOccurrenceOf ("-", false, false);
    if (trimmed.contains ("(local)"))
        stamp.kind = "local";
    // The local mark has to be tested before this, since a build with both marks becomes
    // "local+dirty".
    if (head.endsWithIgnoreCase ("-dirty"))
        stamp.kind = stamp.kind == "local" ? "local+dirty" : "dirty";

    // In "1.4.0-12-gabc1234-dirty" the last "-g" is at index 8, so the commit starts at 9 and
    // stops before "-dirty", giving "gabc1234".
    const auto marker = head.lastIndexOf ("-g");
    if (marker > 0)
        stamp.commit = head.substring (marker + 1).upToFirstOccurrenceOf ("-", false, false);
    return stamp;
}

namespace
{
    bool isLeapYear (int year) noexcept
    {
        return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    }

    int daysInMonth (int year, int month) noexcept
    {
        static constexpr int days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
        return month == 2 && isLeapYear (year) ? 29 : days[month - 1];
    }

    juce::String twoDigits (int value)
    {
        return juce::String (value).paddedLeft ('0', 2);
    }
} // namespace

juce::String formatBuildTime (juce::int64 buildTime)
{
    const auto plain = juce::String (buildTime);
    // Only fourteen-digit numbers pass, so the year is 1000 to 9999 and no field below can be
    // negative.
    if (buildTime < 10000000000000LL || buildTime >= 100000000000000LL)
        return plain;

    const auto year = (int) (buildTime / 10000000000LL);
    const auto month = (int) (buildTime / 100000000LL % 100);
    const auto day = (int) (buildTime / 1000000LL % 100);
    const auto hour = (int) (buildTime / 10000LL % 100);
    const auto minute = (int) (buildTime / 100LL % 100);
    const auto second = (int) (buildTime % 100);

    // The month is tested first because daysInMonth indexes its table with month - 1.
    if (month < 1 || month > 12 || day == 0 || day > daysInMonth (year, month)
        || hour > 23 || minute > 59 || second > 59)
        return plain;

    const juce::Time instant (year, month - 1, day, hour, minute, second, 0, false);
    const juce::Time localAsUtc (instant.getYear(), instant.getMonth(), instant.getDayOfMonth(),
                                 instant.getHours(), instant.getMinutes(), instant.getSeconds(), 0, false);
    // Reading the local clock fields back as UTC leaves the zone offset at that instant, daylight
    // saving included: 09:18 UTC shown as 10:18 gives 3600000 ms, "UTC+1".
    const auto offsetMs = localAsUtc.toMilliseconds() - instant.toMilliseconds();

    juce::String zone ("UTC");
    if (offsetMs >= 60000 || offsetMs <= -60000)
    {
        const auto minutes = std::abs (offsetMs) / 60000;
        zone << (offsetMs > 0 ? "+" : "-") << juce::String (minutes / 60);
        // An offset of 330 minutes gives "+5:30"; whole hours get no minutes part.
        if (minutes % 60 != 0)
            zone << ":" << twoDigits ((int) (minutes % 60));
    }

    return juce::String (instant.getYear()) + "-" + twoDigits (instant.getMonth() + 1) + "-"
         + twoDigits (instant.getDayOfMonth()) + " " + twoDigits (instant.getHours()) + ":"
         + twoDigits (instant.getMinutes()) + " (" + zone + ")";
}

float measureTextWidth (const juce::String& text, const juce::Font& font)
{
    return trackedTextWidth (text, font, 0.0f);
}

} // namespace quillstrand::appkit
