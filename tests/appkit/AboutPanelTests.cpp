/*
 * Tests the about panel and the badge that makes it, on a checker that cannot reach its server.
 * The fixture ties a scratch settings file, a checker and a badge together; makeBadge has to run
 * before makePanel, which also replaces the panel's launcher so that opened links land in a list.
 * The tests then read the panel's members directly: the version table and its copied text, the
 * outcome of a failed check, stored settings, privacy wording and link hints. The last two put the
 * overlay in a host component and in a real window, where closing takes effect through a later
 * message.
 */
#include <gtest/gtest.h>

#include "appkit/AboutPanel.h"
#include "appkit/ClipboardSeam.h"
#include "appkit/Translations.h"
#include "support/MessagePump.h"
#include "support/Painting.h"
#include "editor/WidgetTestSupport.h"
#include "desktop/DesktopConnection.h"

#include <cstdlib>

using namespace quillstrand::appkit;

namespace
{
// A server that cannot be reached, at once and without touching the network.
struct Unreachable : UpdateChecker::Request
{
    // Fails at once, and the methods below report no status, no bytes and an incomplete body, so
    // nothing here can pass for an answer.
    bool connect() override { return false; }
    int statusCode() override { return 0; }
    int read (void*, int) override { return 0; }
    bool isComplete() override { return false; }
    void cancel() override {}
};

// A badge on a checker whose preferences live in a scratch file.
struct AboutFixture : ::testing::Test
{
    // The order of these members matters, as they are destroyed from the bottom up: the badge goes
    // before the checker it was given, the checker before the settings its callback returns, and
    // the scratch file last.
    juce::TemporaryFile settingsFile { ".settings" };
    std::unique_ptr<juce::PropertiesFile> settings;
    std::unique_ptr<UpdateChecker> checker;
    std::unique_ptr<VersionBadge> badge;
    std::vector<juce::String> launched;

    void makeBadge (const juce::String& version, VersionBadge::Config config = {}, const juce::String& productId = "halvorne")
    {
        settings = std::make_unique<juce::PropertiesFile> (settingsFile.getFile(), juce::PropertiesFile::Options());
        UpdateChecker::Config c;
        c.currentVersion = version;
        c.repo = "morrowgate/halvorne";
        c.productId = productId;
        c.endpointBase = "https://updates.morrowgate.example";
        c.requestFactory = [] (const juce::String&, const juce::String&, int) { return std::make_unique<Unreachable>(); };
        // Looks the settings up at the time of the call through the fixture, so the fixture has to
        // outlive the checker.
        c.settingsFile = [this] { return settings.get(); };
        checker = std::make_unique<UpdateChecker> (c);
        if (config.productName.isEmpty())
            config.productName = "Halvorne";
        badge = std::make_unique<VersionBadge> (checker.get(), std::move (config), "Standalone");
    }

    std::unique_ptr<VersionBadge::Panel> makePanel()
    {
        auto panel = badge->makePanel();
        // Records the address, query included, and reports success, so no browser opens during a
        // test.
        panel->launch = [this] (const juce::URL& url) { launched.push_back (url.toString (true)); return true; };
        return panel;
    }

    static VersionBadge::Config buildConfig()
    {
        VersionBadge::Config config;
        config.commit = "1a2b3c4";
        // Decimal digits in the order year, month, day, hour, minute, second. The build stamp
        // shows them down to the minute.
        config.buildTime = 20261206091832LL;
        config.platform = "Linux";
        config.arch = "x86-64";
        config.distribution = "Free download";
        config.productPageUrl = "https://morrowgate.example/halvorne/?utm_source=halvorne&utm_medium=plugin";
        // Has the form of git describe, with a note behind it. BuildStampTextAndLinks expects it
        // taken apart: version 2.0.0, kind "local+dirty", commit g9f9f9f9, while the count 3 is
        // not shown.
        config.rows.push_back ({ "quillstrand-core", "2.0.0-3-g9f9f9f9-dirty (local)", "", "", "" });
        config.rows.push_back ({ "JUCE", "v7.0.5", "juce-framework/JUCE", "", "" });
        config.byline = "by Morrowgate";
        config.accentColour = juce::Colour (0xff7c4dff);
        config.linkColour = juce::Colour (0xff9778ff);
        config.updateColour = juce::Colour (0xffff8822);
        config.textColour = juce::Colour (0xffd8d8d8);
        config.backgroundColour = juce::Colour (0xff111119);
        config.privacyNote = kCodeHostingPrivacyNote;
        config.privacyDetails = kCodeHostingPrivacyDetails;
        return config;
    }
};

// Puts the process on UTC while it lives, so the expected "(UTC)" time does not depend on the
// machine's zone. TZ belongs to the whole process, and tzset makes the C library read it again
// after a change.
class ScopedUtc
{
public:
    ScopedUtc() { ::setenv ("TZ", "UTC0", 1); ::tzset(); }
    ~ScopedUtc() { ::unsetenv ("TZ"); ::tzset(); }
};
} // namespace

TEST_F (AboutFixture, ProductRowShowsTheReleaseNumber)
{
    // shown is the text in the table and plain the expected plainRelease. The two differ on
    // purpose: "1.0.2-beta.1" shows as v1.0.2 but is not plain, and that flag is what still tells
    // it from the release.
    struct Case { const char* version; const char* shown; bool plain; };
    const Case cases[] = {
        { "1.0.2", "v1.0.2", true },
        { "1.0.2-beta.1", "v1.0.2", false },
        { "1.0.2+build7", "v1.0.2", false },
        { "1.0", "v1.0", true },                    // nothing to cut it to
        { "1.0.1234567", "v1.0.1234567", true },    // seven digits: not a release number
    };
    for (const auto& c : cases)
    {
        makeBadge (c.version);
        auto panel = makePanel();
        // Row 0 is the product itself; the rows of the config follow it.
        EXPECT_EQ (panel->rows[0]->version.getText(), c.shown) << c.version;
        EXPECT_EQ (panel->plainRelease, c.plain) << c.version;
    }
}

TEST_F (AboutFixture, BuildStampTextAndLinks)
{
    ScopedUtc utc;
    auto config = buildConfig();
    config.dirty = true;
    makeBadge ("1.0.2", config, {});   // no product id: the product row links to its repository
    auto panel = makePanel();

    // Each column is padded to its longest text plus two spaces. The longest name has 16
    // characters, so versions start at position 18; "local+dirty" has 11, so "dirty" is followed
    // by 8 spaces. A row ends after its last text, without padding. The page address appears
    // without its query.
    const auto expected = juce::StringArray {
        "Halvorne          v1.0.2  dirty        g1a2b3c4  2026-12-06 09:18 (UTC)",
        "quillstrand-core  2.0.0   local+dirty  g9f9f9f9",
        "JUCE              v7.0.5",
        "Free download",
        juce::String::fromUTF8 ("Standalone \xc2\xb7 Linux x86-64"),
        "https://morrowgate.example/halvorne",
    }.joinIntoString ("\n");
    EXPECT_EQ (panel->buildStampText, expected);

    // Asserted first, because the address of the commit link is of interest just when the row
    // shows its commit as a link.
    ASSERT_TRUE (panel->rows[0]->commitIsLink);
    EXPECT_EQ (panel->rows[0]->commitLink.getURL().toString (true), "https://github.com/morrowgate/halvorne/commit/1a2b3c4");
    EXPECT_EQ (panel->rows[0]->versionLink.getURL().toString (true), "https://github.com/morrowgate/halvorne/releases/tag/v1.0.2");
    EXPECT_FALSE (panel->rows[1]->versionIsLink);   // no repository
    EXPECT_TRUE (panel->rows[2]->versionIsLink);
    EXPECT_EQ (panel->releasesUrl, "https://github.com/morrowgate/halvorne/releases/latest");

    // The size follows the table; the close button waits for the overlay.
    EXPECT_EQ (panel->getWidth(), std::max (512, panel->tableWidth) + 48);
    // Three rows of 18, the product and the two from the config, plus 274 for the rest: 328.
    EXPECT_EQ (panel->getHeight(), 18 * 3 + 274);
    // The button is 26 wide and starts 34 from the right edge, which leaves 8 there, the same as
    // above it.
    EXPECT_EQ (panel->closeButton.getBounds(), juce::Rectangle<int> (panel->getWidth() - 34, 8, 26, 26));
    EXPECT_FALSE (panel->closeButton.isVisible());
}

TEST_F (AboutFixture, ColumnsWithoutTextTakeNoRoom)
{
    VersionBadge::Config config;
    config.rows.push_back ({ "JUCE", "v7.0.5", "", "", "" });
    makeBadge ("1.0.2", config);
    auto panel = makePanel();
    EXPECT_EQ (panel->columnWidth[2], 0);   // kind
    EXPECT_EQ (panel->columnWidth[3], 0);   // commit
    // Column 3 starts where column 2 does, so an empty column drops its gap as well as its width.
    EXPECT_EQ (panel->columnX[3], panel->columnX[2]);
    EXPECT_TRUE (panel->buildStampText.startsWith ("Halvorne  v1.0.2  0\n"));   // build time 0 shows as its digits
}

TEST_F (AboutFixture, ClickInTheTableCopiesTheBuildStamp)
{
    makeBadge ("1.0.2", buildConfig());
    auto panel = makePanel();
    MemoryClipboard memory;
    // Declared after the clipboard it points to, so the override ends while that clipboard still
    // exists.
    ScopedClipboardOverride useMemory (memory);

    const auto inTable = panel->tableArea.getCentre().toFloat();
    panel->mouseDown (widgettest::event (*panel, { { 5.0f, 5.0f } }));   // outside the table
    EXPECT_EQ (memory.copies, 0);

    panel->mouseDown (widgettest::event (*panel, { inTable }));
    EXPECT_EQ (memory.content, panel->buildStampText);
    EXPECT_TRUE (panel->copiedShown);

    // The copied note stays for 26 ticks and goes on the 27th. Here 20 ticks pass, then a second
    // click, then 26 more: 46 in total, so the note would be gone if the second copy had not
    // restarted the count. No messages are pumped, so the ticks are just the ones called by hand.
    for (int i = 0; i < 20; ++i)
        panel->timerCallback();
    panel->mouseDown (widgettest::event (*panel, { inTable }));   // a second copy restarts the count
    for (int i = 0; i < 26; ++i)
        panel->timerCallback();
    EXPECT_TRUE (panel->copiedShown);
    panel->timerCallback();
    EXPECT_FALSE (panel->copiedShown);
    EXPECT_EQ (memory.copies, 2);
}

TEST_F (AboutFixture, FailedCheckSaysSoUnlessAReleaseIsKnown)
{
    makeBadge ("1.0.2");
    auto panel = makePanel();
    panel->runCheck();
    // runCheck turns the button off before it returns, so waiting for it to be enabled again is a
    // sound sign that the check has ended.
    EXPECT_FALSE (panel->checkButton.isEnabled());
    EXPECT_EQ (panel->statusLabel.getText(), translateText ("Checking for updates"));
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return panel->checkButton.isEnabled(); }));
    EXPECT_EQ (panel->statusLabel.getText(), translateText ("Could not check (offline?)"));

    // A release stored by an earlier check shows at once and survives a failed check.
    settings->setValue ("updateLastSeenLatest", "1.1.0");
    auto second = makePanel();
    ASSERT_TRUE (second->updateLink.isVisible());
    const auto linkText = formatText (translateText ("Update available: v{version}, download"), { { "version", "1.1.0" } });
    EXPECT_EQ (second->updateLink.getButtonText(), linkText);
    // Just the version was stored, with no page of its own, so the link falls back to the
    // endpoint's base address.
    EXPECT_EQ (second->updateLink.getURL().toString (true), "https://updates.morrowgate.example");
    second->runCheck();
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return second->checkButton.isEnabled(); }));
    EXPECT_TRUE (second->updateLink.isVisible());
    // A failed check keeps quiet here: the link to the known release stays in place of the "Could
    // not check" text seen above.
    EXPECT_FALSE (second->statusLabel.isVisible());
    EXPECT_EQ (second->knownLatest, "1.1.0");
}

TEST_F (AboutFixture, APreReleaseCallsItTheLatestRelease)
{
    makeBadge ("1.0.2-beta.1");
    auto panel = makePanel();
    // Called directly, without a check. The version is not a plain release, so the link says
    // "Latest release" where 1.0.2 would get "Update available".
    panel->showUpdateLink ("1.0.3", juce::URL ("https://morrowgate.example/halvorne"));
    EXPECT_EQ (panel->updateLink.getButtonText(),
               formatText (translateText ("Latest release: v{version}, download"), { { "version", "1.0.3" } }));
}

TEST_F (AboutFixture, ACheckClosedPanelDropsItsResult)
{
    makeBadge ("1.0.2");
    auto panel = makePanel();
    panel->runCheck();
    panel.reset();
    // Waits for the worker thread to end and for its pending update to be delivered. Stopping at
    // the thread alone could end the test before the result arrives on the message thread, which
    // is the moment a callback into the deleted panel would do harm.
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return ! checker->isThreadRunning() && ! checker->isUpdatePending(); }));
}

TEST_F (AboutFixture, AutoCheckToggleIsStored)
{
    makeBadge ("1.0.2");
    auto panel = makePanel();
    EXPECT_TRUE (panel->autoCheckToggle.getToggleState());   // default on
    // Sent synchronously, so the setting is stored before the next line reads it.
    panel->autoCheckToggle.setToggleState (false, juce::sendNotificationSync);
    // The fallback is true, so a missing key would fail here; false has to come from the file.
    EXPECT_FALSE (settings->getBoolValue ("updateAutoCheck", true));
    EXPECT_FALSE (makePanel()->autoCheckToggle.getToggleState());
}

TEST_F (AboutFixture, PrivacyWording)
{
    makeBadge ("1.0.2");
    // The note equals the default one and the checker has a product id, so the wording with {site}
    // is used, filled with the host of the endpoint base.
    EXPECT_EQ (VersionBadge::Panel::privacyText (kCodeHostingPrivacyNote, kCodeHostingPrivacyNote,
                                                 "Asks {site} for the latest release.", *checker),
               formatText (translateText ("Asks {site} for the latest release."), { { "site", "updates.morrowgate.example" } }));
    // A note that differs from the default is shown as it stands, whatever the checker asks.
    EXPECT_EQ (VersionBadge::Panel::privacyText ("Our own words.", kCodeHostingPrivacyNote,
                                                 "Asks {site} for the latest release.", *checker),
               "Our own words.");

    // Without a product id the default note is kept, translated, even though the endpoint base is
    // the same.
    makeBadge ("1.0.2", {}, {});
    EXPECT_EQ (VersionBadge::Panel::privacyText (kCodeHostingPrivacyNote, kCodeHostingPrivacyNote,
                                                 "Asks {site} for the latest release.", *checker),
               translateText (kCodeHostingPrivacyNote));
}

TEST_F (AboutFixture, FooterShowsTheLinkUnderTheMouseAndLinksGoThroughTheLauncher)
{
    makeBadge ("1.0.2", buildConfig());
    auto panel = makePanel();
    auto& juceLink = panel->rows[2]->versionLink;

    panel->mouseEnter (widgettest::event (juceLink, {}));
    EXPECT_EQ (panel->hoverHint, "https://github.com/juce-framework/JUCE/releases/tag/v7.0.5");
    panel->mouseEnter (widgettest::event (panel->pageLink, {}));
    // The hint shows the full address with its query, unlike the build stamp, which leaves the
    // query out.
    EXPECT_EQ (panel->hoverHint, "https://morrowgate.example/halvorne/?utm_source=halvorne&utm_medium=plugin");
    panel->mouseExit (widgettest::event (juceLink, {}));   // not the hovered one any more
    EXPECT_TRUE (panel->hoverHint.isNotEmpty());
    // Leaving the hovered link clears the hint. The order above, entering the new link before
    // leaving the old one, must not wipe the new hint.
    panel->mouseExit (widgettest::event (panel->pageLink, {}));
    EXPECT_TRUE (panel->hoverHint.isEmpty());

    juceLink.triggerClick();
    // The click is posted as a message, so the launcher is called during this pump and not before
    // it.
    testsupport::pumpPendingMessages();
    EXPECT_EQ (launched, std::vector<juce::String> { "https://github.com/juce-framework/JUCE/releases/tag/v7.0.5" });
}

TEST_F (AboutFixture, OverlayCoversTheHostAndClosesLater)
{
    makeBadge ("1.0.2", buildConfig());
    juce::Component host;
    host.setSize (1040, 585);
    host.addChildComponent (*badge);

    badge->showAbout (&host);
    badge->showAbout (&host);   // a second call replaces the first
    ASSERT_NE (badge->getOverlay(), nullptr);
    auto* overlay = badge->getOverlay();
    // The badge and one overlay. Had the second showAbout added to the first, there would be
    // three.
    EXPECT_EQ (host.getNumChildComponents(), 2);
    EXPECT_EQ (overlay->getBounds(), host.getLocalBounds());
    auto* panel = overlay->panel.get();
    EXPECT_TRUE (panel->inOverlay);
    EXPECT_TRUE (panel->closeButton.isVisible());
    EXPECT_EQ (panel->getPosition(), juce::Point<int> ((1040 - panel->getWidth()) / 2, (585 - panel->getHeight()) / 2));

    // The overlay follows the host without another call, and the panel is centred again in the new
    // width.
    host.setSize (1300, 731);
    EXPECT_EQ (overlay->getBounds(), host.getLocalBounds());
    EXPECT_EQ (panel->getX(), (1300 - panel->getWidth()) / 2);

    const auto image = testing_support::paintComponent (host);
    testing_support::saveScreenshot (image, "about-panel");

    // Escape with a modifier is not taken and reports false, so the key can go on to others.
    EXPECT_FALSE (overlay->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (overlay->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_NE (badge->getOverlay(), nullptr);   // closing waits for the next message
    testsupport::pumpPendingMessages();
    EXPECT_EQ (badge->getOverlay(), nullptr);
    EXPECT_EQ (host.getNumChildComponents(), 1);

    // Closed, then the badge goes before the close message arrives: deleted once, by the badge.
    badge->showAbout (&host);
    // Calls the handler directly, which asks for the close but does not carry it out. The badge is
    // then deleted with that request still waiting, and the pump below delivers whatever is left
    // of it.
    badge->getOverlay()->panel->closeButton.onClick();
    host.removeChildComponent (badge.get());
    badge.reset();
    testsupport::pumpPendingMessages();
    EXPECT_EQ (host.getNumChildComponents(), 0);
}

// Escape closes the panel whatever was clicked in it before. "Check for updates" turns
// itself off while it checks, and the keyboard focus it held went to no one: the keys went
// to the window under the panel from then on.
TEST_F (AboutFixture, EscapeClosesThePanelWhateverWasClickedInIt)
{
    // The test sends input through a native window, which cannot exist without a display.
    if (quillstrand::desktop::DesktopConnection::get() == nullptr)
        GTEST_SKIP() << "needs an X display";
    // The content is declared before the window that shows it but does not own it, so the window
    // is destroyed first.
    struct
    {
        juce::Component content;
        juce::DocumentWindow window { "Held", juce::Colours::black, juce::DocumentWindow::closeButton };
    } main;
    main.window.setContentNonOwned (&main.content, false);
    main.window.setBounds (60, 60, 1040, 640);
    main.window.setVisible (true);
    // The click positions are worked out through screen coordinates, so the window has to be up
    // before the cases start.
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return main.content.isShowing(); }));
    makeBadge ("1.0.2", buildConfig());
    main.content.addChildComponent (*badge);
    MemoryClipboard memory;
    ScopedClipboardOverride useMemory (memory);

    using Panel = VersionBadge::Panel;
    const struct
    {
        const char* what;
        // Null means no click at all, which gives the plain case to compare the others with.
        std::function<juce::Point<int> (Panel&)> where;   // in the panel
        bool waitForTheAnswer;
    } cases[] = {
        { "nothing", nullptr, false },
        { "Check for updates, Escape while it checks", [] (Panel& p) { return p.checkButton.getBounds().getCentre(); }, false },
        { "Check for updates, Escape after the answer", [] (Panel& p) { return p.checkButton.getBounds().getCentre(); }, true },
        { "the daily check toggle", [] (Panel& p) { return p.autoCheckToggle.getBounds().getCentre(); }, false },
        { "a link", [] (Panel& p) { return p.pageLink.getBounds().getCentre(); }, false },
        { "the table", [] (Panel& p) { return p.tableArea.getCentre(); }, false },
    };
    for (const auto& c : cases)
    {
        badge->showAbout (&main.content);
        auto* panel = badge->getOverlay()->panel.get();
        // showAbout makes a new panel for each case, so the launcher is replaced again; without
        // this the link case would open a browser.
        panel->launch = [this] (const juce::URL& url) { launched.push_back (url.toString (true)); return true; };
        if (c.where != nullptr)
        {
            // Pressed and released where the user clicks, as the window hands a click on.
            auto* peer = main.window.getPeer();
            // From the panel to the screen and from there to the window, whose coordinates the
            // mouse event takes.
            const auto at = peer->globalToLocal (panel->localPointToGlobal (c.where (*panel)).toFloat());
            const auto time = juce::Time::currentTimeMillis();
            // Two events make the click: the left button down, then no button 20 ms later at the
            // same place.
            for (const int buttons : { (int) juce::ModifierKeys::leftButtonModifier, 0 })
                peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys (buttons),
                                        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                        time + (buttons == 0 ? 20 : 0));
        }
        if (c.waitForTheAnswer)
            ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return panel->checkButton.isEnabled(); })) << c.what;

        // Handed to the window, not to the overlay, so the key takes the route that depends on the
        // keyboard focus. Calling keyPressed on the overlay would pass even with the focus lost.
        main.window.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
        EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return badge->getOverlay() == nullptr; }, 2000)) << c.what;
        // Lets a check that was still running at Escape finish, so that its result does not run
        // into the next case.
        testsupport::pumpMessagesUntil ([&] { return ! checker->isThreadRunning() && ! checker->isUpdatePending(); });
    }
}
