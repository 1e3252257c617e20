#include <gtest/gtest.h>

#include "appkit/AppPreferences.h"
#include "processor/TarnwellAudioProcessor.h"

#include <cstdlib>

namespace
{
// Points HOME at a fresh folder for one test, so that the preferences file can be
// broken on purpose without touching the other tests' files.
class ScopedHome
{
public:
    ScopedHome()
        : previous (std::getenv ("HOME")),
          folder (juce::File::createTempFile ("halvorne-home"))
    {
        folder.createDirectory();
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedHome()
    {
        ::setenv ("HOME", previous.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    juce::File settingsFolder() const { return folder.getChildFile (".config/Morrowgate/Halvorne"); }
    juce::File settingsFile() const { return settingsFolder().getChildFile ("Halvorne.settings"); }

private:
    juce::String previous;
    juce::File folder;
};
} // namespace

TEST (AppPreferences, LivesInTheConfigFolderAndWritesOnClose)
{
    ScopedHome home;
    {
        tarnwell::AppPreferences preferences;
        auto* settings = preferences.getUserSettings();
        ASSERT_NE (settings, nullptr);
        EXPECT_EQ (settings->getFile(), home.settingsFile());
        settings->setValue ("zoom", 150);
    }
    ASSERT_TRUE (home.settingsFile().existsAsFile()) << "closing writes unsaved changes";

    tarnwell::AppPreferences reopened;
    EXPECT_EQ (reopened.getUserSettings()->getIntValue ("zoom"), 150);
}

TEST (AppPreferences, BrokenFilesNeverStopTheProcessor)
{
    enum class Damage { Malformed, FileIsAFolder, FolderIsAFile };
    for (auto damage : { Damage::Malformed, Damage::FileIsAFolder, Damage::FolderIsAFile })
    {
        SCOPED_TRACE ((int) damage);
        ScopedHome home;
        switch (damage)
        {
            case Damage::Malformed:
                home.settingsFolder().createDirectory();
                home.settingsFile().replaceWithText ("<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"userIRs\" val=");
                break;
            case Damage::FileIsAFolder:
                home.settingsFile().createDirectory();
                break;
            case Damage::FolderIsAFile:
                home.settingsFolder().getParentDirectory().createDirectory();
                home.settingsFolder().replaceWithText ("not a folder");
                break;
        }

        auto processor = std::make_unique<TarnwellAudioProcessor>();
        EXPECT_TRUE (processor->recentUserIrs.isEmpty());
        EXPECT_EQ (processor->getName(), "Halvorne");

        // Writing goes nowhere but does no harm either.
        if (auto* settings = processor->preferences->getUserSettings())
        {
            settings->setValue ("zoom", 110);
            settings->saveIfNeeded();
        }
        processor.reset();
    }
}

// The framework's XML form parses each value that looks like XML when it saves; a folder name
// can make a recent IR's path look like a document type. Values come back exactly as stored,
// and a file written in the XML form still reads.
TEST (AppPreferences, ValuesAreStoredAsTheyAreAndOldFilesStillRead)
{
    ScopedHome home;
    const juce::String values[] = {
        "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>\n/home/me/irs/cab.wav",
        "<a   b=\"1\"/>",
        "  <!-- c --><b/>",
    };
    {
        tarnwell::AppPreferences preferences;
        auto* settings = preferences.getUserSettings();
        ASSERT_NE (settings, nullptr);
        for (int i = 0; i < 3; ++i)
            settings->setValue ("value" + juce::String (i), values[i]);
        EXPECT_TRUE (settings->saveIfNeeded());
    }
    {
        tarnwell::AppPreferences reopened;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (reopened.getUserSettings()->getValue ("value" + juce::String (i)), values[i]) << i;
    }

    // As an earlier release wrote it, a value that parsed as XML among them.
    home.settingsFile().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                         "  <VALUE name=\"userIRs\" val=\"/irs/a.wav&#10;/irs/b.wav\"/>\n"
                                         "  <VALUE name=\"zoom\" val=\"125\"/>\n"
                                         "  <VALUE name=\"note\"><n x=\"1\"/></VALUE>\n</PROPERTIES>\n");
    {
        auto processor = std::make_unique<TarnwellAudioProcessor>();
        EXPECT_EQ (processor->recentUserIrs, juce::StringArray ({ "/irs/a.wav", "/irs/b.wav" }));
        auto* settings = processor->preferences->getUserSettings();
        EXPECT_EQ (settings->getIntValue ("zoom"), 125);
        EXPECT_EQ (settings->getValue ("note"), "<n x=\"1\"/>");
        settings->setValue ("zoom", 150);
        EXPECT_TRUE (settings->saveIfNeeded());
    }
    tarnwell::AppPreferences reopened;
    EXPECT_EQ (reopened.getUserSettings()->getValue ("userIRs"), "/irs/a.wav\n/irs/b.wav");
    EXPECT_EQ (reopened.getUserSettings()->getIntValue ("zoom"), 150);
}
