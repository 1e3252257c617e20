#include <gtest/gtest.h>

#include "appkit/FreedesktopTrash.h"
#include "state/SafeFileWrite.h"

using quillstrand::appkit::moveToTrash;

namespace
{
struct TrashFixture : ::testing::Test
{
    juce::TemporaryFile scratch { "trash" };
    juce::File root = scratch.getFile();
    juce::File trash = root.getChildFile ("Trash");

    void SetUp() override { ASSERT_TRUE (root.createDirectory()); }
    void TearDown() override { root.deleteRecursively(); }

    // Written by our own writer: the framework's temporary file would take a name too
    // long for the file system next to a long one.
    juce::File makeFile (const juce::String& relative, const juce::String& content)
    {
        auto f = root.getChildFile (relative);
        f.getParentDirectory().createDirectory();
        writeFileSafely (f, content.toStdString());
        return f;
    }
};
} // namespace

TEST_F (TrashFixture, CreatesTheFoldersAndRecordsWhereTheFileCameFrom)
{
    const auto name = juce::String::fromUTF8 ("Crunch #1 \xc3\xa4.halvorne");
    const auto file = makeFile ("My presets/" + name, "one");
    ASSERT_FALSE (trash.exists());

    ASSERT_TRUE (moveToTrash (file, trash));
    EXPECT_FALSE (file.exists());

    const auto moved = trash.getChildFile ("files/" + name);
    EXPECT_EQ (moved.loadFileAsString(), "one");

    const auto lines = juce::StringArray::fromLines (trash.getChildFile ("info/" + name + ".trashinfo").loadFileAsString());
    ASSERT_GE (lines.size(), 3);
    EXPECT_EQ (lines[0], "[Trash Info]");
    EXPECT_TRUE (lines[1].startsWith ("Path=/"));
    EXPECT_TRUE (lines[1].endsWith ("/My%20presets/Crunch%20%231%20%C3%A4.halvorne")) << lines[1];
    EXPECT_TRUE (lines[2].startsWith ("DeletionDate="));
    EXPECT_EQ (lines[2].length(), juce::String ("DeletionDate=2026-12-16T09:30:00").length());
}

TEST_F (TrashFixture, ASecondFileOfTheSameNameGetsANumber)
{
    ASSERT_TRUE (moveToTrash (makeFile ("a/Lead.halvorne", "first"), trash));
    ASSERT_TRUE (moveToTrash (makeFile ("b/Lead.halvorne", "second"), trash));

    EXPECT_EQ (trash.getChildFile ("files/Lead.halvorne").loadFileAsString(), "first");
    EXPECT_EQ (trash.getChildFile ("files/Lead.2.halvorne").loadFileAsString(), "second");
    EXPECT_TRUE (trash.getChildFile ("info/Lead.2.halvorne.trashinfo").existsAsFile());
}

// The record's name adds ".trashinfo" to the trashed one: a name that already uses all the
// bytes a file name can have is cut, between whole characters, in the trash.
TEST_F (TrashFixture, ANameOfTheLongestLengthGoesToTheTrashCut)
{
    const auto stem = juce::String::repeatedString (juce::String::fromUTF8 ("\xe6\x97\xa5"), 82);
    const auto first = makeFile ("a/" + stem + ".halvorne", "first");
    const auto second = makeFile ("b/" + stem + ".halvorne", "second");
    ASSERT_EQ (first.getFileName().getNumBytesAsUTF8(), 255u);
    ASSERT_TRUE (first.existsAsFile() && second.existsAsFile());

    ASSERT_TRUE (moveToTrash (first, trash));
    ASSERT_TRUE (moveToTrash (second, trash));
    const auto files = trash.getChildFile ("files").findChildFiles (juce::File::findFiles, false);
    ASSERT_EQ (files.size(), 2);
    for (const auto& file : files)
    {
        const auto name = file.getFileName();
        EXPECT_TRUE (name.endsWith (".halvorne")) << name;
        EXPECT_TRUE (stem.startsWith (name.upToFirstOccurrenceOf (".", false, false))) << name;
        EXPECT_TRUE (trash.getChildFile ("info/" + name + ".trashinfo").existsAsFile()) << name;
    }
}

TEST_F (TrashFixture, FailsWithoutMovingAnything)
{
    EXPECT_FALSE (moveToTrash (root.getChildFile ("missing.halvorne"), trash));
    EXPECT_FALSE (moveToTrash (root, trash));   // a folder is not a file

    // A trash that cannot be created: its place is taken by a plain file.
    const auto file = makeFile ("keep.halvorne", "kept");
    const auto blocked = makeFile ("blocked", "");
    EXPECT_FALSE (moveToTrash (file, blocked));
    EXPECT_EQ (file.loadFileAsString(), "kept");
}
