/*
 * Tests the version label: its text, the dot for a newer release, and how both follow the stored
 * preferences. No check is run here; the tests write a latest version straight into the settings,
 * and the label learns of it through the checker, when it is built or when its timer callback is
 * called by hand. The label gets a plain pointer to the fixture's checker, so the fixture is
 * declared before it and outlives it.
 */
#include <gtest/gtest.h>

#include "appkit/VersionStamp.h"

#include <memory>
#include <vector>

using namespace quillstrand::appkit;

namespace
{
// A checker over a preferences file of its own, so each test sets the stored release.
struct CheckerFixture
{
    explicit CheckerFixture (const juce::String& version = "1.0.2")
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "stamp-test";
        options.filenameSuffix = ".settings";
        // The random name keeps test runs apart and lets the destructor delete the whole folder.
        options.folderName = "stamp-test-" + juce::Uuid().toString();
        // Used by JUCE on macOS, where settings live in a folder under Library.
        options.osxLibrarySubFolder = "Application Support";
        settings = std::make_unique<juce::PropertiesFile> (options);

        UpdateChecker::Config config;
        config.currentVersion = version;
        config.keyLastSeen = "lastSeenLatest";
        // Captures this, so the fixture must stay at its address. Its unique_ptr members and its
        // own destructor rule out copying and moving.
        config.settingsFile = [this] { return settings.get(); };
        checker = std::make_unique<UpdateChecker> (std::move (config));
    }

    ~CheckerFixture()
    {
        // The order matters: the checker reaches the settings through its configuration, so it
        // goes first. The path is read while the settings still exist, and they are closed before
        // the folder is deleted, as a late save could bring it back.
        checker.reset();
        const auto file = settings->getFile();
        settings.reset();
        file.getParentDirectory().deleteRecursively();
    }

    // Written after the checker is built, so its removal of stale releases at construction does
    // not touch the value.
    void storeLatest (const juce::String& version) { settings->setValue ("lastSeenLatest", version); }

    std::unique_ptr<juce::PropertiesFile> settings;
    std::unique_ptr<UpdateChecker> checker;
};

// A middle dot between blanks, given as UTF-8 bytes so that it does not depend on the source
// file's encoding.
const juce::String separator = juce::String::fromUTF8 (" \xc2\xb7 ");
} // namespace

TEST (VersionStamp, ShortTextKeepsTheNumberAndMarksWhatIsNotARelease)
{
    // A plain three-group version is shown as it is. Anything else keeps its text and gets a plus
    // at the end, so "1.2.3+build" ends up with two. Text without a number is shown as 0.0.0.
    const std::vector<std::pair<juce::String, juce::String>> cases {
        { "1.0.2", "v1.0.2" }, { " V1.0.2\t", "v1.0.2" }, { "v1.0.2", "v1.0.2" },
        { "1.0.2-beta.1", "v1.0.2+" }, { "1.2", "v1.2+" }, { "1.2.3.4", "v1.2.3.4+" },
        { "1234567.0.0", "v1234567.0.0+" }, { "1.2.3+build", "v1.2.3+build+" },
        { "", "v0.0.0+" }, { "v", "v0.0.0+" },
    };
    for (const auto& [version, text] : cases)
        EXPECT_EQ (versionStampText (version), text) << version;
}

TEST (VersionStamp, FormatNamesOfEachWrapper)
{
    EXPECT_EQ (buildFormatName (juce::AudioProcessor::wrapperType_Standalone), "Standalone");
    // A build for which JUCE reports no wrapper type is labelled CLAP.
    EXPECT_EQ (buildFormatName (juce::AudioProcessor::wrapperType_Undefined), "CLAP");
    EXPECT_EQ (buildFormatName (juce::AudioProcessor::wrapperType_VST3), "VST3");
    EXPECT_EQ (buildFormatName (juce::AudioProcessor::wrapperType_AudioUnit), "AU");
    EXPECT_EQ (buildFormatName (juce::AudioProcessor::wrapperType_AudioUnitv3), "AUv3");
    EXPECT_EQ (buildFormatName (juce::AudioProcessor::wrapperType_LV2), "LV2");
}

TEST (VersionStamp, NewerReleaseOnlyFromAStoredNewerVersion)
{
    CheckerFixture fixture;
    // Nothing is stored yet, which must read as no newer release.
    EXPECT_FALSE (newerReleaseKnown (*fixture.checker));
    for (const auto& [stored, newer] : std::vector<std::pair<const char*, bool>> {
             { "1.0.2", false }, { "1.0.1", false }, { "not a version", false }, { "1.0.3", true }, { "v2.0.0", true } })
    {
        fixture.storeLatest (stored);
        EXPECT_EQ (newerReleaseKnown (*fixture.checker), newer) << stored;
    }

    // Leaves settingsFile at its default, so there is no stored release to compare with.
    UpdateChecker::Config withoutSettings;
    withoutSettings.currentVersion = "1.0.2";
    EXPECT_FALSE (newerReleaseKnown (UpdateChecker (withoutSettings)));
}

TEST (VersionStamp, DotAndTooltipFollowTheStoredRelease)
{
    CheckerFixture fixture;
    VersionStamp stamp (fixture.checker.get(), "Standalone");
    EXPECT_EQ (stamp.getFullText(), "v1.0.2" + separator + "Standalone");
    EXPECT_FALSE (stamp.isNewerKnown());
    EXPECT_EQ (stamp.getTooltip(), "Version, build stamp and updates");

    // A check run meanwhile stored a newer release: the next poll shows it and
    // asks the parent to lay out again.
    struct Parent : juce::Component
    {
        // Counts calls of resized, which is how the label asks its parent for a new layout.
        int layouts = 0;
        void resized() override { ++layouts; }
    } parent;
    parent.addAndMakeVisible (stamp);
    // Taken after the label was added, so that just the layouts caused by the polls are counted.
    const auto layoutsBefore = parent.layouts;
    fixture.storeLatest ("1.1.0");
    stamp.timerCallback();
    EXPECT_TRUE (stamp.isNewerKnown());
    EXPECT_EQ (stamp.getTooltip(), "A newer release is available. Click for version and updates");
    EXPECT_EQ (parent.layouts, layoutsBefore + 1);

    stamp.timerCallback(); // nothing changed: no layout
    EXPECT_EQ (parent.layouts, layoutsBefore + 1);

    // Already stored when the window opens: shown from the start.
    VersionStamp second (fixture.checker.get(), "Standalone");
    EXPECT_TRUE (second.isNewerKnown());
}

TEST (VersionStamp, FormatDropsOutWhenTheTextDoesNotFit)
{
    CheckerFixture fixture;
    VersionStamp stamp (fixture.checker.get(), "Standalone");
    const auto fullWidth = (int) std::ceil (stamp.textWidth (stamp.getFullText()));
    EXPECT_EQ (stamp.shownText (fullWidth), stamp.getFullText());
    // Rounding up added less than one pixel, so two pixels less is sure to be narrower than the
    // text.
    EXPECT_EQ (stamp.shownText (fullWidth - 2), stamp.getShortText());

    // The dot takes 13 pixels of room.
    fixture.storeLatest ("9.9.9");
    // The label takes in the stored release at a poll, not when it is asked for its text.
    stamp.timerCallback();
    EXPECT_EQ (stamp.shownText (fullWidth), stamp.getShortText());
    EXPECT_EQ (stamp.shownText (fullWidth + 13), stamp.getFullText());

    // Tracking widens every gap between glyphs.
    const auto plain = stamp.textWidth ("v1.0.2");
    stamp.tracking = 0.1f;
    // Six glyphs have five gaps, each wider by 0.1 * 11 = 1.1 pixels, so 5.5 in all.
    EXPECT_NEAR (stamp.textWidth ("v1.0.2"), plain + 5 * 0.1f * 11.0f, 0.01f);
}

TEST (VersionStamp, PaintsTheDotBeforeRightAlignedText)
{
    CheckerFixture fixture;
    // Stored before the label is built, so the dot is there without a poll.
    fixture.storeLatest ("2.0.0");
    VersionStamp stamp (fixture.checker.get(), "Standalone");
    stamp.setBounds (0, 0, 200, 20);
    // Cleared to transparent, so an alpha of 0 later means that nothing was drawn there.
    juce::Image image (juce::Image::ARGB, 200, 20, true);
    {
        juce::Graphics g (image);
        stamp.paint (g);
    }
    // The left edge of the right-aligned text. With a text 90 pixels wide it is 110, so the dot's
    // centre is looked for at 104 and the empty spot at 90.
    const auto m = 200 - juce::roundToInt (stamp.textWidth (stamp.getFullText()));
    // The dot's centre sits 6 pixels before the text, in the dot colour.
    EXPECT_EQ (image.getPixelAt (m - 6, 10).getARGB(), stamp.dotColour.getARGB());
    // Nothing is drawn left of the dot.
    EXPECT_EQ (image.getPixelAt (m - 20, 10).getAlpha(), 0);
    // The text reaches the right edge area.
    int inked = 0;
    // Any ink in the last 15 columns will do, since the exact glyph shapes depend on the font.
    for (int x = 200 - 15; x < 200; ++x)
        for (int y = 0; y < 20; ++y)
            inked += image.getPixelAt (x, y).getAlpha() > 0;
    EXPECT_GT (inked, 0);
}
