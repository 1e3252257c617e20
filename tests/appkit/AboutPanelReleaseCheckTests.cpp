/*
 * Drives the about panel's check button against a local HTTP server, using the product's own
 * release-check configuration with the server part of the address swapped. For each reply the test
 * seeds the preferences, builds checker, badge and panel, clicks, and pumps messages until the
 * answer has been handled. It then compares the panel, the opened link and the stored settings
 * with what is expected, and opens a second panel to see what was remembered. The settings are
 * shared with other tests, so they are seeded before the checker exists and cleared after each
 * case.
 */
#include <gtest/gtest.h>

#include "appkit/AboutPanel.h"
#include "appkit/AppPreferences.h"
#include "appkit/ProductUpdateChecker.h"
#include "appkit/Translations.h"
#include "support/LoopbackHttpServer.h"
#include "support/MessagePump.h"

#include <string>
#include <vector>

using quillstrand::appkit::UpdateChecker;
using quillstrand::appkit::VersionBadge;
using quillstrand::appkit::formatText;
using quillstrand::appkit::translateText;

namespace
{
// The product's release-check configuration for version 1.0.2, asking the local
// server instead of the maker's site.
UpdateChecker::Config productConfigAsking (const testsupport::LoopbackHttpServer& server, tarnwell::AppPreferences& preferences)
{
    auto config = tarnwell::updateConfig ("1.0.2", preferences);
    const auto origin = server.origin();
    // Keeps the path the product asks for and changes just the server: everything from "/api/" on,
    // that text included, is put behind the local origin. An address without "/api/" would leave
    // the origin alone. The origin is captured by value, so the factory holds no reference to the
    // server.
    config.requestFactory = [origin] (const juce::String& url, const juce::String& headers, int timeout)
    {
        return std::make_unique<UpdateChecker::WebRequest> (juce::URL (origin + url.fromFirstOccurrenceOf ("/api/", true, false)),
                                                            headers, timeout);
    };
    return config;
}
} // namespace

TEST (AboutPanelReleaseCheck, TheAnswerOfTheServerShowsAndIsRemembered)
{
    constexpr const char* releasePage = "https://morrowgate.example/halvorne/releases/1.1.0";
    const auto updateText = formatText (translateText ("Update available: v{version}, download"), { { "version", "1.1.0" } });

    struct Case
    {
        const char* what;
        std::string reply;
        const char* rememberedBefore;   // the release an earlier check found, or null
        bool updateShown;
        const char* address;            // where the update link leads
        const char* rememberedAfter;    // null: none
    };
    const Case cases[] = {
        { "update with its own page",
          std::string (R"({"schema":1,"latest":"1.1.0","outdated":true,"url":")") + releasePage + R"(","notes":"Fixes"})",
          nullptr, true, releasePage, "1.1.0" },
        { "update without a page: the product's download page",
          R"({"schema":1,"latest":"1.1.0","outdated":true,"notes":null})",
          nullptr, true, tarnwell::kDownloadPage, "1.1.0" },
        { "up to date: the release remembered earlier is forgotten",
          R"({"schema":1,"latest":"1.0.2","outdated":false})",
          "1.1.0", false, nullptr, nullptr },
    };

    for (const auto& c : cases)
    {
        // Every request gets the case's reply.
        testsupport::LoopbackHttpServer server ([&c] (const std::string&, const auto& connection)
                                                { connection.send (testsupport::jsonReply (c.reply)); });
        ASSERT_GT (server.port, 0);
        tarnwell::AppPreferences preferences;
        auto& settings = *preferences.getUserSettings();
        auto config = productConfigAsking (server, preferences);
        // Removed so that a time left by an earlier run cannot satisfy the test for keyLastCheck
        // further down.
        settings.removeValue (config.keyLastCheck);
        if (c.rememberedBefore != nullptr)
            settings.setValue (config.keyLastSeen, c.rememberedBefore);
        else
            settings.removeValue (config.keyLastSeen);
        settings.saveIfNeeded();

        UpdateChecker checker (config);
        VersionBadge::Config badgeConfig;
        badgeConfig.productName = "Halvorne";
        // The badge is given the checker by address, so the checker is declared first and
        // destroyed after it.
        VersionBadge badge (&checker, badgeConfig, "Standalone");
        auto panel = badge.makePanel();
        std::vector<juce::String> opened;
        panel->launch = [&opened] (const juce::URL& url) { opened.push_back (url.toString (true)); return true; };
        EXPECT_EQ (panel->updateLink.isVisible(), c.rememberedBefore != nullptr) << c.what;

        panel->checkButton.triggerClick();
        // triggerClick posts its click, so the button is still enabled right after the call.
        // Waiting for an answered request as well keeps the loop from ending before the check has
        // begun; the button being enabled again then shows that the panel is done with the reply.
        ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return server.answered() > 0 && panel->checkButton.isEnabled(); }))
            << c.what;

        EXPECT_EQ (panel->updateLink.isVisible(), c.updateShown) << c.what;
        EXPECT_EQ (panel->statusLabel.isVisible(), ! c.updateShown) << c.what;
        if (c.updateShown)
        {
            EXPECT_EQ (panel->updateLink.getButtonText(), updateText) << c.what;
            EXPECT_EQ (panel->updateLink.getURL().toString (true), c.address) << c.what;
            panel->updateLink.triggerClick();
            testsupport::pumpPendingMessages();
            EXPECT_EQ (opened, std::vector<juce::String> { c.address }) << c.what;
        }
        else
        {
            EXPECT_EQ (panel->statusLabel.getText(), translateText ("Up to date")) << c.what;
            // This case began with 1.1.0 remembered, so an empty value shows that the reply
            // cleared it.
            EXPECT_TRUE (panel->knownLatest.isEmpty()) << c.what;
        }

        // What the answer leaves in the preferences: the release found, or none, and the time of the check.
        if (c.rememberedAfter != nullptr)
            EXPECT_EQ (settings.getValue (config.keyLastSeen), c.rememberedAfter) << c.what;
        else
            EXPECT_FALSE (settings.containsKey (config.keyLastSeen)) << c.what;
        EXPECT_TRUE (settings.containsKey (config.keyLastCheck)) << c.what;

        // A panel opened later shows what was remembered, before any check.
        EXPECT_EQ (badge.makePanel()->updateLink.isVisible(), c.rememberedAfter != nullptr) << c.what;

        // Other tests share these preferences.
        settings.removeValue (config.keyLastSeen);
        settings.removeValue (config.keyLastCheck);
        settings.saveIfNeeded();
    }
}
