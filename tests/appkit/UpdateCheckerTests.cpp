#include <gtest/gtest.h>

#include "appkit/ProductUpdateChecker.h"

using quillstrand::appkit::isCanonicalVersion;
using quillstrand::appkit::isNewerVersion;
using quillstrand::appkit::parseVersion;

TEST (UpdateVersions, IsNewerVersion)
{
    struct Case { const char* installed; const char* candidate; bool newer; };
    const Case cases[] = {
        { "1.0.2", "1.0.10", true },   // numbers, not text, are compared
        { "1.0.2", "v1.0.2", false },
        { "1.0.2", "1.0", false },     // not a release version
        { "1.0.2", "1.0.1", false },
        { "1.0.2", "2.0.0", true },
        { "9.9.9", "10.0.0", true },
        { "1.0.2", "V1.1.0", true },
        { "1.0.2", "", false },
        { "1.0.2", "0.0.0", false },
        { "1.0.2", "1.0.2-beta", false },
        { "1.0.2", "1.0.1234567", false }, // a group of seven digits
        { "1.0.2", "1..2", false },
        { "", "0.0.1", true },         // nothing installed: any release is newer
        { "v", "0.0.1", true },
        { "dev", "0.0.1", true },
        { "v1.0.2", "1.0.3", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isNewerVersion (c.installed, c.candidate), c.newer) << c.installed << " -> " << c.candidate;
}

TEST (UpdateVersions, ParseAndCanonicalForm)
{
    using V = std::array<int, 3>;
    EXPECT_EQ (parseVersion ("2"), (V { 2, 0, 0 }));
    EXPECT_EQ (parseVersion ("2.5"), (V { 2, 5, 0 }));
    EXPECT_EQ (parseVersion ("v10.0.1"), (V { 10, 0, 1 }));
    EXPECT_EQ (parseVersion ("v"), (V { 0, 0, 0 }));
    EXPECT_EQ (parseVersion ("1.2.3.4"), (V { 1, 2, 3 }));
    EXPECT_EQ (parseVersion ("1.2-rc"), (V { 1, 2, 0 }));
    EXPECT_EQ (parseVersion ("1234567.1.1"), (V { 0, 0, 0 }));

    EXPECT_TRUE (isCanonicalVersion ("1.0.2"));
    EXPECT_TRUE (isCanonicalVersion ("0.0.1"));
    EXPECT_FALSE (isCanonicalVersion ("1.02.3"));
    EXPECT_FALSE (isCanonicalVersion ("v1.2.3"));
    EXPECT_FALSE (isCanonicalVersion ("0.0.0"));
}

TEST (UpdateChecker, ProductConfigurationAndStaleReleaseRemoval)
{
    auto preferences = std::make_shared<tarnwell::AppPreferences>();
    auto* settings = preferences->getUserSettings();
    ASSERT_NE (settings, nullptr);

    const auto config = tarnwell::updateConfig ("1.0.2", *preferences);
    EXPECT_EQ (config.appName, "halvorne");
    EXPECT_EQ (config.currentVersion, "1.0.2");
    EXPECT_EQ (config.keyLastSeen, "lastSeenLatest");
    EXPECT_EQ (config.keyLastCheck, "lastCheckEpoch");
    EXPECT_EQ (config.keyAutoCheck, "updateAutoCheck");
    EXPECT_EQ (config.productId, "morrowgate-halvorne");
    EXPECT_EQ (config.timeoutMs, 5000);
    EXPECT_EQ (config.intervalMs, 86400000);
    EXPECT_TRUE (config.repo.isEmpty());
    EXPECT_TRUE (config.endpointBase.startsWith ("https://"));
    EXPECT_TRUE (config.endpointBase.endsWith (".example"));
    EXPECT_EQ (config.settingsFile(), settings);

    // A remembered release that is not newer than the running one is dropped; a newer one stays.
    settings->setValue ("lastSeenLatest", "1.0.2");
    {
        tarnwell::UpdateChecker checker (config);
        EXPECT_FALSE (settings->containsKey ("lastSeenLatest"));
        EXPECT_EQ (checker.getThreadName(), "halvorne UpdateChecker");
        EXPECT_FALSE (checker.isThreadRunning()) << "no check starts by itself";
    }
    settings->setValue ("lastSeenLatest", "1.1.0");
    {
        tarnwell::UpdateChecker checker (config);
        EXPECT_EQ (settings->getValue ("lastSeenLatest"), "1.1.0");
    }
    settings->removeValue ("lastSeenLatest");

    auto clamped = config;
    clamped.timeoutMs = 50;
    EXPECT_EQ (tarnwell::UpdateChecker (clamped).getConfig().timeoutMs, 1000);
    clamped.timeoutMs = 90000;
    EXPECT_EQ (tarnwell::UpdateChecker (clamped).getConfig().timeoutMs, 30000);
}
