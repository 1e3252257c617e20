/*
 * Checks how presets are listed and named, both the built-in ones taken from program resources and
 * the files in a preset folder. A typed name becomes a file name through presetFileStem and
 * presetFileForName, and presetExists looks for it under the current or the legacy extension. A
 * file picked in a chooser goes through presetFileForChoice instead, which keeps the name as typed
 * and adds the extension if it is not there. Tests that need real files make a scratch folder and
 * delete it themselves.
 */
#include <gtest/gtest.h>

#include "state/FileNames.h"
#include "support/RepeatedText.h"
#include "state/Presets.h"

#include <vector>

namespace
{
std::vector<juce::String> namesOf (const std::vector<FactoryPreset>& presets)
{
    std::vector<juce::String> names;
    for (const auto& preset : presets)
        names.push_back (preset.name);
    return names;
}
} // namespace

TEST (FactoryPresets, TheProgramCarriesThirteenInNaturalOrderWithTheDefaultAmongThem)
{
    const auto presets = listFactoryPresets();
    ASSERT_EQ (presets.size(), 13u);
    for (const auto& preset : presets)
    {
        EXPECT_NE (preset.data, nullptr) << preset.name;
        EXPECT_GT (preset.size, 0) << preset.name;
    }
    // Neighbouring pairs are compared with numbers taken by value and case ignored; for a
    // consistent order, that proves the whole list sorted.
    for (size_t i = 1; i < presets.size(); ++i)
        EXPECT_LE (presets[i - 1].name.compareNatural (presets[i].name, false), 0) << presets[i].name;

    const auto names = namesOf (presets);
    EXPECT_EQ (std::count (names.begin(), names.end(), juce::String (kDefaultPresetName)), 1);
}

TEST (FactoryPresets, ResourceNamesBecomeTrimmedPresetNamesInNaturalCaseFreeOrder)
{
    const char bytes[] = "x";
    const std::vector<ResourceEntry> resources = {
        { "Lead 10.halvorne", bytes, 1 },
        { "lead 2.HALVORNE", bytes, 1 },        // capital extension: still a preset
        { "  Spaced  .halvorne", bytes, 1 },    // blanks at both ends go
        { "dark.halvorne", bytes, 1 },
        { "Crisp.halvorne", bytes, 1 },
        { "Crunch.halvorne.bak", bytes, 1 },    // the extension must end the name
        { "Empty.halvorne", bytes, 0 },         // no data
        { "Null.halvorne", nullptr, 1 },
        { "ER01.flac", bytes, 1 },
    };
    // Numbers compare by value, so "lead 2" goes before "Lead 10", and case is ignored, so "dark"
    // falls between "Crisp" and "lead 2".
    const std::vector<juce::String> expected { "Crisp", "dark", "lead 2", "Lead 10", "Spaced" };
    EXPECT_EQ (namesOf (factoryPresetsFrom (resources)), expected);
}

TEST (PresetFiles, ExtensionsAndTheWildcard)
{
    struct Case { const char* path; bool preset, either; };
    const Case cases[] = {
        { "/p/Lead.halvorne", true, true },
        { "/p/Lead.HALVORNE", true, true },
        { "/p/Old.tarnwell", false, true },    // legacy files are read, never saved
        { "/p/Old.TARNWELL", false, true },
        { "/p/Lead.halvorne.bak", false, false },
        { "/p/Lead.wav", false, false },
        { "/p/missing/Lead.halvorne", true, true },   // need not exist
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (isPresetFile (juce::File (c.path)), c.preset) << c.path;
        EXPECT_EQ (hasPresetExtension (juce::File (c.path)), c.either) << c.path;
    }
    EXPECT_FALSE (isPresetFile (juce::File()));
    EXPECT_EQ (presetWildcard(), "*.halvorne;*.tarnwell");
}

TEST (PresetFiles, TheFolderIsUnderTheUsersConfigFolder)
{
    // The test run must set XDG_CONFIG_HOME to an existing folder; otherwise the assertion stops
    // the test before an empty path is used.
    const auto config = juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}));
    ASSERT_TRUE (config.isDirectory());
    EXPECT_EQ (presetsDirectory(), config.getChildFile ("Morrowgate/Halvorne/Presets"));
}

TEST (PresetFiles, NamesBecomeLegalFileNamesAndExistenceCountsLegacyFiles)
{
    // Only the unique name is taken from the temporary file, and a folder is made under it. The
    // folder is deleted with its contents at the end, because deleting it like a file fails while
    // it holds something.
    const juce::TemporaryFile scratch;
    const auto folder = scratch.getFile();
    ASSERT_TRUE (folder.createDirectory());

    // Illegal characters are removed, not replaced, so "Lead: A/B" becomes "Lead AB"; a name with
    // nothing left becomes "Untitled".
    EXPECT_EQ (presetFileForName ("Lead: A/B", folder), folder.getChildFile ("Lead AB.halvorne"));
    EXPECT_EQ (presetFileForName ("/:*?", folder), folder.getChildFile ("Untitled.halvorne"));
    EXPECT_EQ (presetFileForName ("Plain", folder).getParentDirectory(), folder);

    EXPECT_FALSE (presetExists ("Lead: A/B", folder));
    ASSERT_TRUE (folder.getChildFile ("Lead AB.tarnwell").replaceWithText ("x"));
    EXPECT_TRUE (presetExists ("Lead: A/B", folder));
    // The whole stem must match: "Lead AB.tarnwell" does not make "Lead" exist.
    EXPECT_FALSE (presetExists ("Lead", folder));

    folder.deleteRecursively();
}

// A file name holds at most 255 bytes, is never hidden or empty, and holds no control characters.
TEST (PresetFiles, NamesBecomeFileNamesThatFitAndShow)
{
    using testsupport::repeated;
    struct Case
    {
        juce::String name, stem;
    };
    // The extension takes 9 of the 255 bytes, leaving 246 for the stem: 123 two-byte characters,
    // 82 three-byte ones, or 61 four-byte ones at 244, since a 62nd would need 248. After a
    // leading "a", 122 two-byte characters make 245.
    const Case cases[] = {
        { "Lead: A/B", "Lead AB" },
        { "AC/DC", "ACDC" },
        { repeated ("\xc3\xa9", 130), repeated ("\xc3\xa9", 123) },                 // 2-byte characters: 246 bytes
        { repeated ("\xe6\x97\xa5", 300), repeated ("\xe6\x97\xa5", 82) },          // 3-byte: 246
        { "a" + repeated ("\xc3\xa9", 130), "a" + repeated ("\xc3\xa9", 122) },     // never half a character
        { repeated ("\xf0\x9d\x84\x9e", 70), repeated ("\xf0\x9d\x84\x9e", 61) },   // 4-byte: 244
        { repeated ("x", 300), repeated ("x", 246) },
        { repeated ("x", 200), repeated ("x", 200) },                               // past the old 128 characters
        { ".hidden", "_hidden" },
        { "..AC/DC", "__ACDC" },
        { "...", "___" },
        { "///", "Untitled" },
        { "", "Untitled" },
        { "Tab\tand\nnewline\r", "Tab and newline" },
        { "\n", "Untitled" },
        { " \t.x", "_x" },
    };
    for (const auto& c : cases)
    {
        // Control characters become blanks and the ends are trimmed before leading dots are looked
        // at; in the other order " \t.x" would keep its dot. Each leading dot turns into an
        // underscore.
        const auto stem = presetFileStem (c.name);
        EXPECT_EQ (stem, c.stem) << c.name;
        EXPECT_LE ((stem + kPresetExtension).getNumBytesAsUTF8(), kMaxFileNameBytes) << c.name;
        EXPECT_EQ (presetFileForName (c.name, juce::File ("/p")).getFileName(), stem + kPresetExtension) << c.name;
    }
}

TEST (PresetFiles, SortingIsNaturalAndIgnoresCase)
{
    // Plain character order would put "B" before "a" and "Preset 10" before "preset 9".
    const std::vector<juce::String> expected { "a.halvorne", "B.halvorne", "preset 9.halvorne", "Preset 10.halvorne" };

    juce::Array<juce::File> files;
    for (const auto* name : { "Preset 10.halvorne", "B.halvorne", "preset 9.halvorne", "a.halvorne" })
        files.add (juce::File ("/p").getChildFile (name));
    sortPresetFiles (files.begin(), files.end());

    std::vector<juce::String> names;
    for (const auto& file : files)
        names.push_back (file.getFileName());
    EXPECT_EQ (names, expected);
}

// A leading "~" is part of the name, not the home folder: every file built for such a
// name stays in the folder it was meant for.
TEST (PresetFiles, NamesStartingWithATildeStayInTheirFolder)
{
    const juce::TemporaryFile scratch;
    const auto folder = scratch.getFile();
    ASSERT_TRUE (folder.createDirectory());
    // Paths are joined as text because juce's getChildFile takes a name starting with a tilde for
    // an absolute path and would leave the folder.
    const auto inFolder = [&folder] (const char* name) { return folder.getFullPathName() + "/" + name; };

    const struct
    {
        const char* name;
        const char* file;
    } cases[] = { { "~", "~.halvorne" }, { "~root", "~root.halvorne" }, { "~/x", "~x.halvorne" } };
    // Each row names a file of its own, so it is absent until the row writes it. In "~/x" the
    // slash is removed, giving "~x".
    for (const auto& c : cases)
    {
        EXPECT_EQ (presetFileForName (c.name, folder).getFullPathName(), inFolder (c.file)) << c.name;
        EXPECT_FALSE (presetExists (c.name, folder)) << c.name;
        ASSERT_TRUE (juce::File (inFolder (c.file)).replaceWithText ("x"));
        EXPECT_TRUE (presetExists (c.name, folder)) << c.name;
    }
    EXPECT_EQ (presetFileForChoice (juce::File (inFolder ("~root.txt"))).getFullPathName(), inFolder ("~root.txt.halvorne"));
    EXPECT_EQ (presetFileForChoice (juce::File (inFolder ("~"))).getFullPathName(), inFolder ("~.halvorne"));

    folder.deleteRecursively();
}

// Whether typed into a chooser (a chosen file) or into the save dialog (a preset name), the
// name is the file's: a dot in it is no extension, and the extension is added only once.
TEST (PresetFiles, TheNameTypedIsTheNameOfTheFile)
{
    // The columns differ in two rows. A chosen file that already has the extension, in capitals
    // too, is left as it is, while a typed name loses it and gets the lower-case one back. The
    // bare name ".halvorne" is not stripped to nothing: its dot becomes an underscore and the
    // extension is added.
    const struct
    {
        const char* typed;
        const char* chosenFile;   // presetFileForChoice, in the chooser's folder
        const char* namedFile;    // presetFileForName, in the presets folder
    } cases[] = {
        { "Mr. Crunch", "Mr. Crunch.halvorne", "Mr. Crunch.halvorne" },
        { "Bass 2.0 DI", "Bass 2.0 DI.halvorne", "Bass 2.0 DI.halvorne" },
        { "Take.1", "Take.1.halvorne", "Take.1.halvorne" },
        { "Lead v1.5", "Lead v1.5.halvorne", "Lead v1.5.halvorne" },
        { "Room.wav", "Room.wav.halvorne", "Room.wav.halvorne" },
        { "Trailing.", "Trailing..halvorne", "Trailing..halvorne" },
        { "Crunch.halvorne", "Crunch.halvorne", "Crunch.halvorne" },
        { "Crunch.HALVORNE", "Crunch.HALVORNE", "Crunch.halvorne" },
        { "Old.tarnwell", "Old.tarnwell.halvorne", "Old.tarnwell.halvorne" },
        { ".halvorne", ".halvorne", "_halvorne.halvorne" },
    };
    const juce::File folder ("/p");
    for (const auto& c : cases)
    {
        EXPECT_EQ (presetFileForChoice (folder.getChildFile (c.typed)), folder.getChildFile (c.chosenFile)) << c.typed;
        EXPECT_EQ (presetFileForName (c.typed, folder), folder.getChildFile (c.namedFile)) << c.typed;
    }
    EXPECT_EQ (withoutPresetExtension ("Crunch.Halvorne"), "Crunch");
    EXPECT_EQ (withoutPresetExtension ("Bass 2.0 DI"), "Bass 2.0 DI");
    // An empty choice stays empty instead of turning into a file named by the extension alone.
    EXPECT_EQ (presetFileForChoice (juce::File()), juce::File());
}

// Files saved before keep being found under their names, the legacy ones included.
TEST (PresetFiles, StoredFilesAreFoundUnderTheNameTheyWereSavedWith)
{
    const juce::TemporaryFile scratch;
    const auto folder = scratch.getFile();
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("Lead v1.tarnwell").replaceWithText ("x"));
    ASSERT_TRUE (folder.getChildFile ("Mr. Crunch.halvorne").replaceWithText ("x"));

    // The first name is found through its legacy file, and the third after its typed extension is
    // taken off. "Lead v1.5" must not be cut at its last dot, or it would match "Lead
    // v1.tarnwell".
    EXPECT_TRUE (presetExists ("Lead v1", folder));
    EXPECT_TRUE (presetExists ("Mr. Crunch", folder));
    EXPECT_TRUE (presetExists ("Mr. Crunch.halvorne", folder));
    EXPECT_FALSE (presetExists ("Lead v1.5", folder));
    EXPECT_FALSE (presetExists ("Mr", folder));
    folder.deleteRecursively();
}
