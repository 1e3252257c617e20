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
