/*
 * Fills in the settings for the release checker, leaving the check itself to the kit's class.
 */
#include "appkit/ProductUpdateChecker.h"

namespace tarnwell
{

quillstrand::appkit::UpdateChecker::Config updateConfig (const juce::String& version, AppPreferences& preferences)
{
    quillstrand::appkit::UpdateChecker::Config config;
    config.repo = {};
    config.tagPrefix = {};
    config.appName = "halvorne";
    config.currentVersion = version;
    // Looks the settings up when called and holds preferences by reference, so that object must
    // outlive the config and its copies.
    config.settingsFile = [&preferences] { return preferences.getUserSettings(); };
    config.keyLastSeen = "lastSeenLatest";
    config.keyLastCheck = "lastCheckEpoch";
    config.keyAutoCheck = "updateAutoCheck";
    // 24 * 60 * 60 * 1000, one day.
    config.intervalMs = 86400000;
    config.timeoutMs = 5000;
    config.productId = "morrowgate-halvorne";
    config.endpointBase = quillstrand::appkit::kMakerSiteOrigin;
    config.downloadPage = kDownloadPage;
    config.requestFactory = {};
    return config;
}

} // namespace tarnwell
