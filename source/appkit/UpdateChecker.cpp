#include "appkit/UpdateChecker.h"

namespace quillstrand::appkit
{

namespace
{
    bool isDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }

    // Splits "1.2.3" into its groups when the text is exactly three groups of
    // 1 to 6 digits separated by single dots.
    bool splitThreeGroups (const juce::String& text, juce::StringArray& groups)
    {
        groups = juce::StringArray::fromTokens (text, ".", "");
        if (groups.size() != 3)
            return false;

        for (const auto& g : groups)
        {
            if (g.isEmpty() || g.length() > 6 || ! g.containsOnly ("0123456789"))
                return false;
        }
        return true;
    }

} // namespace

bool isReleaseVersion (const juce::String& text)
{
    auto rest = text;
    if (rest.startsWithChar ('v') || rest.startsWithChar ('V'))
        rest = rest.substring (1);

    juce::StringArray groups;
    return splitThreeGroups (rest, groups);
}

std::array<int, 3> parseVersion (const juce::String& text)
{
    std::array<int, 3> parts { 0, 0, 0 };
    auto p = text.getCharPointer();
    if (*p == 'v' || *p == 'V')
        ++p;

    int group = 0;
    int digits = 0;
    for (; ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (isDigit (c))
        {
            if (++digits > 6)
                return { 0, 0, 0 };
            parts[(size_t) group] = parts[(size_t) group] * 10 + (int) (c - '0');
        }
        else if (c == '.')
        {
            if (group == 2)
                break;
            ++group;
            digits = 0;
        }
        else
        {
            break;
        }
    }
    return parts;
}

bool isNewerVersion (const juce::String& installed, const juce::String& candidate)
{
    if (candidate.isEmpty() || ! isReleaseVersion (candidate))
        return false;

    const auto newer = parseVersion (candidate);
    if (newer == std::array<int, 3> { 0, 0, 0 })
        return false;

    if (installed.isEmpty() || installed == "v" || installed == "V" || ! isReleaseVersion (installed))
        return true;

    return newer > parseVersion (installed);
}

bool isCanonicalVersion (const juce::String& text)
{
    juce::StringArray groups;
    if (! splitThreeGroups (text, groups))
        return false;

    for (const auto& g : groups)
        if (g.length() > 1 && g.startsWithChar ('0'))
            return false;

    return parseVersion (text) != std::array<int, 3> { 0, 0, 0 };
}

//==============================================================================
UpdateChecker::UpdateChecker (Config c)
    : juce::Thread (c.appName + " UpdateChecker"),
      config (std::move (c))
{
    config.timeoutMs = juce::jlimit (1000, 30000, config.timeoutMs);

    if (auto* settings = config.settingsFile ? config.settingsFile() : nullptr)
    {
        settings->reload();

        // A remembered release that is not newer than this one is stale: forget it.
        const auto lastSeen = settings->getValue (config.keyLastSeen);
        if (lastSeen.isNotEmpty() && ! isNewerVersion (config.currentVersion, lastSeen))
        {
            settings->removeValue (config.keyLastSeen);
            settings->saveIfNeeded();
        }
    }
}

UpdateChecker::~UpdateChecker()
{
    signalThreadShouldExit();
    {
        const juce::ScopedLock sl (requestLock);
        if (requestInFlight != nullptr)
            requestInFlight->cancel();
    }
    stopThread (config.timeoutMs + 3000);
    cancelPendingUpdate();
}

void UpdateChecker::checkNow (std::function<void (const Result&)> newCallback)
{
    callback = std::move (newCallback);

    // A running check, or a result still on its way, goes to the newest callback.
    if (isThreadRunning() || isUpdatePending())
        return;

    if (! startThread())
    {
        auto failed = std::exchange (callback, nullptr);
        if (failed)
            failed (Result {});
    }
}

void UpdateChecker::run()
{
    auto checked = performCheck();
    if (threadShouldExit())
        return;

    result = std::move (checked);
    triggerAsyncUpdate();
}

UpdateChecker::Result UpdateChecker::performCheck()
{
    // Placeholder until the network exchange lands: every check reads as "not reached".
    return {};
}

void UpdateChecker::handleAsyncUpdate()
{
    const auto answered = result;
    auto* settings = config.settingsFile ? config.settingsFile() : nullptr;
    const auto now = juce::String (juce::Time::currentTimeMillis());

    if (settings != nullptr && answered.ok)
    {
        if (answered.updateAvailable && answered.latest.isNotEmpty())
        {
            settings->setValue (config.keyLastSeen, answered.latest);
            settings->setValue (config.keyLastCheck, now);
        }
        else
        {
            settings->removeValue (config.keyLastSeen);
        }
        settings->saveIfNeeded();
    }

    if (settings != nullptr && (answered.ok || (config.productId.isNotEmpty() && answered.reached)))
    {
        settings->setValue (config.keyLastCheck, now);
        settings->saveIfNeeded();
    }

    if (auto taken = std::exchange (callback, nullptr))
        taken (answered);
}

} // namespace quillstrand::appkit
