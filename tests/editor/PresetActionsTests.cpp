#include <gtest/gtest.h>

#include "editor/PresetActions.h"
#include "processor/TarnwellAudioProcessor.h"
#include "state/FileNames.h"
#include "support/FileSizeLimit.h"
#include "support/LegacyXmlBytes.h"
#include "support/MessagePump.h"
#include "support/ScopedTestDisplay.h"

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using quillstrand::appkit::presetmenu::Item;

namespace
{
struct Notice
{
    juce::String title, text;
    bool warning = false;
};

// A processor in the scratch HOME with an empty presets folder, and the preset
// actions recording what they would tell the user.
struct PresetFixture : ::testing::Test
{
    std::unique_ptr<TarnwellAudioProcessor> processor = std::make_unique<TarnwellAudioProcessor>();
    juce::TemporaryFile scratch { "presets" };
    std::vector<Notice> notices;
    int modelsShown = 0;
    juce::StringArray panelSteps;   // what the window's panels were asked to do, in order
    std::unique_ptr<PresetActions> actions;

    void SetUp() override
    {
        presetsDirectory().deleteRecursively();
        makeActions();
    }

    void makeActions()
    {
        PresetActions::Callbacks callbacks;
        callbacks.showModel = [this] (const auto&) { ++modelsShown; };
        callbacks.rebuildIrLists = [this] { panelSteps.add ("lists"); };
        callbacks.refreshSlots = [this] { panelSteps.add ("slots"); };
        callbacks.syncFilters = [this] { panelSteps.add ("filters"); };
        callbacks.updateUndoButtons = [this] { panelSteps.add ("undo"); };
        actions = std::make_unique<PresetActions> (*processor, callbacks);
        actions->trashFolder = scratch.getFile().getChildFile ("Trash");
        actions->notify = [this] (const juce::String& t, const juce::String& x, bool w) { notices.push_back ({ t, x, w }); };
    }

    // Quits and starts again: the saved state restored into a new processor.
    void restart()
    {
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        actions.reset();
        processor = std::make_unique<TarnwellAudioProcessor>();
        processor->setStateInformation (state.getData(), (int) state.getSize());
        makeActions();
    }

    void TearDown() override
    {
        presetsDirectory().deleteRecursively();
        scratch.getFile().deleteRecursively();
    }

    void setGain (float normalised)
    {
        processor->parameters.getParameter ("gain")->setValueNotifyingHost (normalised);
    }

    float gain() const { return processor->parameters.getParameter ("gain")->getValue(); }

    static juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        return data;
    }

    // Hidden ones included: that is where a temporary file would stay.
    static int filesIn (const juce::File& folder)
    {
        const std::filesystem::path path (folder.getFullPathName().toStdString());
        return (int) std::distance (std::filesystem::directory_iterator (path), std::filesystem::directory_iterator());
    }

    bool menuItemEnabled (int id) const
    {
        const auto menu = actions->presetMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().itemID == id)
                return it.getItem().isEnabled;
        return false;
    }

    static const Item* find (const std::vector<Item>& items, const juce::String& label)
    {
        for (const auto& item : items)
        {
            if (item.label == label)
                return &item;
            if (auto* inside = find (item.children, label))
                return inside;
        }
        return nullptr;
    }

    static const Item* findId (const std::vector<Item>& items, int id)
    {
        for (const auto& item : items)
        {
            if (item.kind == Item::command && item.id == id)
                return &item;
            if (auto* inside = findId (item.children, id))
                return inside;
        }
        return nullptr;
    }
};
} // namespace

TEST_F (PresetFixture, UniqueNamesCountCopies)
{
    presetsDirectory().createDirectory();
    presetFileForName ("Crunch (copy 1)", presetsDirectory()).replaceWithText ("x");
    presetsDirectory().getChildFile ("Lead (copy 1).tarnwell").replaceWithText ("x");

    struct Case { const char* name; const char* proposed; };
    const Case cases[] = {
        { "Crunch", "Crunch (copy 2)" },
        { "  Crunch (copy 7) ", "Crunch (copy 2)" },
        { "Lead", "Lead (copy 2)" },               // a legacy file holds the name too
        { "", "My Preset (copy 1)" },
        { "Take (copy )", "Take (copy ) (copy 1)" },   // no number: the text is the base
        { "Take (copy 2a)", "Take (copy 2a) (copy 1)" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (actions->uniquePresetName (c.name), c.proposed) << c.name;
}

TEST_F (PresetFixture, SaveAsWritesTheFileAndMakesItCurrent)
{
    setGain (0.3f);
    EXPECT_TRUE (actions->saveAs ("Edge: Lead/2").isEmpty());
    const auto file = presetsDirectory().getChildFile ("Edge Lead2.halvorne");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (file.loadFileAsString().contains ("Edge: Lead/2"));
    EXPECT_EQ (actions->currentUserFile, file);
    EXPECT_FALSE (processor->presetIsFactory);

    const auto model = actions->buildPresetItems();
    EXPECT_EQ (model.currentKind, 3);
    EXPECT_FALSE (model.modified);
    EXPECT_TRUE (actions->presetMenu().containsAnyActiveItems());

    // Saved under the same name again: refused; under a factory name in another case: refused.
    EXPECT_EQ (actions->saveAs ("Edge Lead2"), "A preset named \"Edge Lead2\" already exists.");
    actions->factoryPresets.push_back ({ "Warm Jazz", "x", 1 });
    EXPECT_EQ (actions->saveAs ("warm JAZZ"), "\"warm JAZZ\" is a factory preset name.");
    EXPECT_TRUE (notices.empty());
}

TEST_F (PresetFixture, AFailedSaveSaysSoAndKeepsTheOldName)
{
    processor->presetMeta.name = "Before";
    // The presets folder cannot be made: a plain file stands in its place.
    presetsDirectory().getParentDirectory().createDirectory();
    presetsDirectory().replaceWithText ("in the way");

    EXPECT_TRUE (actions->saveAs ("After").isEmpty());
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].title, "Preset not saved");
    // The cause named as it is, not as a missing folder.
    EXPECT_TRUE (notices[0].text.contains (presetsDirectory().getFullPathName() + " is a file, not a folder")) << notices[0].text;
    EXPECT_EQ (processor->presetMeta.name, "Before");
    EXPECT_EQ (actions->currentUserFile, juce::File());
    presetsDirectory().deleteFile();
}

TEST_F (PresetFixture, ABrokenPresetLeavesTheSoundAndSaysWhy)
{
    presetsDirectory().createDirectory();
    const auto broken = presetsDirectory().getChildFile ("Broken.halvorne");
    broken.replaceWithText ("format = \"halvorne\"\nthis is = not [toml\n");
    const auto other = presetsDirectory().getChildFile ("Other.tarnwell");
    other.replaceWithText ("neither a document nor binary XML");

    processor->presetMeta.name = "Kept";
    setGain (0.42f);
    EXPECT_FALSE (actions->loadPresetFile (broken));
    EXPECT_TRUE (actions->lastLoadError.has_value());
    EXPECT_FALSE (actions->loadPresetFile (other));
    EXPECT_FALSE (actions->loadPresetFile (presetsDirectory().getChildFile ("Gone.halvorne")));

    EXPECT_EQ (processor->presetMeta.name, "Kept");
    EXPECT_NEAR (gain(), 0.42f, 1e-4f);
    ASSERT_EQ (notices.size(), 3u);
    EXPECT_EQ (notices[0].title, "Preset not loaded");
    EXPECT_TRUE (notices[0].text.startsWith ("Broken.halvorne: ")) << notices[0].text;
    EXPECT_TRUE (notices[0].text.contains (" at line 2, column ")) << notices[0].text;
}

// A legacy file goes through the same check as a legacy preset in memory: another program's
// binary XML, or text the XML parser must not see, loads nothing, keeps the current preset
// and says why.
TEST_F (PresetFixture, AForeignOrHostileLegacyFileLoadsNothingAndSaysWhy)
{
    presetsDirectory().createDirectory();
    const std::pair<const char*, juce::MemoryBlock> files[] = {
        { "Foreign.tarnwell", testsupport::binaryXml (*juce::parseXML ("<OtherProgram><PARAMS gain=\"5\"/></OtherProgram>")) },
        { "Hostile.tarnwell", testsupport::binaryXmlText ("<!DOCTYPE TarnwellState [<!ENTITY a \"x&a;&a;\">]><TarnwellState a=\"&a;\"/>") },
    };
    const auto factory = processor->presetIsFactory;
    const auto name = processor->presetMeta.name;
    for (const auto& [fileName, bytes] : files)
    {
        const auto file = presetsDirectory().getChildFile (fileName);
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        EXPECT_FALSE (actions->loadPresetFile (file)) << fileName;
        EXPECT_EQ (actions->currentUserFile, juce::File()) << fileName;
        EXPECT_EQ (processor->presetIsFactory, factory) << fileName;
        EXPECT_EQ (processor->presetMeta.name, name) << fileName;
    }

    ASSERT_EQ (notices.size(), 2u);
    EXPECT_EQ (notices[0].title, "Preset not loaded");
    EXPECT_EQ (notices[0].text, "Foreign.tarnwell: not a preset file");
    EXPECT_EQ (notices[1].text, "Hostile.tarnwell: DocumentType");
}

TEST_F (PresetFixture, SavedPresetLoadsBackAndRevertsAfterAChange)
{
    setGain (0.3f);
    ASSERT_TRUE (actions->saveAs ("Round Trip").isEmpty());
    const auto file = actions->currentUserFile;

    setGain (0.8f);
    EXPECT_TRUE (actions->buildPresetItems().modified);
    EXPECT_TRUE (findId (actions->presetMenuItems(), PresetActions::revertId)->enabled);
    actions->handleMenuResult (PresetActions::revertId);
    EXPECT_NEAR (gain(), 0.3f, 1e-4f);
    EXPECT_FALSE (actions->buildPresetItems().modified);
    EXPECT_FALSE (findId (actions->presetMenuItems(), PresetActions::revertId)->enabled);

    // From the default sound, the user item loads the file. Each load brings the
    // panels' slots and filters up to date before the undo buttons.
    panelSteps.clear();
    actions->applyPresetStep (1, -1);
    EXPECT_EQ (panelSteps.joinIntoString (" "), "slots filters undo");
    EXPECT_EQ (actions->currentUserFile, juce::File());
    EXPECT_EQ (actions->buildPresetItems().currentKind, 1);
    panelSteps.clear();
    actions->handleMenuResult (PresetActions::userBase);
    EXPECT_EQ (panelSteps.joinIntoString (" "), "lists slots filters undo");
    EXPECT_EQ (actions->currentUserFile, file);
    EXPECT_EQ (processor->presetMeta.name, "Round Trip");
}

TEST_F (PresetFixture, MenuWithoutUserPresets)
{
    const auto items = actions->presetMenuItems();
    const auto* user = find (items, "User");
    ASSERT_NE (user, nullptr);
    ASSERT_EQ (user->children.size(), 1u);
    EXPECT_EQ (user->children[0].label, "(none saved yet)");
    EXPECT_FALSE (user->children[0].enabled);
    EXPECT_FALSE (findId (items, PresetActions::deleteId)->enabled);
    EXPECT_TRUE (findId (items, PresetActions::defaultId)->ticked);   // a new processor plays the default

    // Factory presets stand directly under their header.
    actions->factoryPresets = { { "Alpha", "x", 1 }, { "Beta", "x", 1 } };
    const auto withFactory = actions->presetMenuItems();
    const auto header = std::find_if (withFactory.begin(), withFactory.end(),
                                      [] (const Item& i) { return i.kind == Item::sectionHeader; });
    ASSERT_NE (header, withFactory.end());
    EXPECT_EQ ((header + 1)->id, PresetActions::factoryBase);
    EXPECT_EQ ((header + 2)->label, "Beta");
}

TEST_F (PresetFixture, AmbiguousOrFactoryNamedFilesAreNotCurrent)
{
    presetsDirectory().createDirectory();
    presetsDirectory().getChildFile ("Twin.halvorne").replaceWithText ("x");
    presetsDirectory().getChildFile ("Twin.tarnwell").replaceWithText ("x");
    processor->presetIsFactory = false;
    processor->presetMeta.name = "Twin";
    actions->rescanPresets();
    EXPECT_EQ (actions->userPresetFiles.size(), 2);
    EXPECT_EQ (actions->currentPresetFile(), juce::File());

    const auto menu = actions->presetMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().itemID == PresetActions::saveId || it.getItem().itemID == PresetActions::deleteId)
            EXPECT_FALSE (it.getItem().isEnabled) << it.getItem().text;
}

TEST_F (PresetFixture, DeleteMovesTheFileToTheTrashAndPlaysTheDefault)
{
    ASSERT_TRUE (actions->saveAs ("Doomed").isEmpty());
    const auto file = actions->currentUserFile;

    EXPECT_TRUE (actions->trashCurrentPreset());
    EXPECT_FALSE (file.exists());
    EXPECT_TRUE (actions->trashFolder.getChildFile ("files/Doomed.halvorne").existsAsFile());
    EXPECT_TRUE (actions->trashFolder.getChildFile ("info/Doomed.halvorne.trashinfo").existsAsFile());
    EXPECT_EQ (processor->presetMeta.name, kDefaultSoundName);
    EXPECT_TRUE (actions->userPresetFiles.isEmpty());

    EXPECT_FALSE (actions->trashCurrentPreset());   // nothing current any more
}

TEST_F (PresetFixture, ExportSaysWhenItCarriesIrAudioAndWhenItFails)
{
    const auto target = scratch.getFile().getChildFile ("Out.preset");
    scratch.getFile().createDirectory();
    EXPECT_TRUE (actions->exportTo (target));
    EXPECT_TRUE (scratch.getFile().getChildFile ("Out.preset.halvorne").existsAsFile());
    EXPECT_TRUE (notices.empty());   // factory IRs only: nothing embedded

    EXPECT_FALSE (actions->exportTo (scratch.getFile().getChildFile ("missing folder/Out.halvorne")));
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].title, "Preset not exported");
}

// On a new home folder the presets folder exists only after a first save; the export chooser
// opens in it, and a name typed there is written there.
TEST_F (PresetFixture, ExportOnANewHomeFolderMakesThePresetsFolder)
{
    const testsupport::ScopedTestDisplay screen ({ 0, 0, 1920, 1080 });
    ASSERT_FALSE (actions->presetsFolder.exists());
    actions->desktopChoosers = false;
    actions->exportPreset();
    EXPECT_TRUE (actions->presetsFolder.isDirectory());

    auto* window = actions->chooser->window();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->browser().getRoot(), actions->presetsFolder);
    window->nameField().setText ("Take 1");
    window->confirm();
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([this] { return presetFileForName ("Take 1", actions->presetsFolder).existsAsFile(); }, 3000));
    EXPECT_TRUE (notices.empty());
}

// On a full disk each way of saving used to leave a short or empty file reported as written.
TEST_F (PresetFixture, ASaveThatDoesNotFitLeavesEveryFileAndSaysSo)
{
    setGain (0.3f);
    ASSERT_TRUE (actions->saveAs ("Big").isEmpty());
    const auto saved = actions->currentUserFile;
    juce::MemoryBlock preset = bytesOf (saved), old;
    for (int i = 0; i < 100; ++i)   // larger than a save makes now, as one embedding an IR
        old.append (preset.getData(), preset.getSize());
    ASSERT_TRUE (saved.replaceWithData (old.getData(), old.getSize()));
    ASSERT_TRUE (scratch.getFile().createDirectory());
    const auto exported = scratch.getFile().getChildFile ("Out.halvorne");
    ASSERT_TRUE (exported.replaceWithData (old.getData(), old.getSize()));
    setGain (0.8f);

    const auto code = runWithFileSizeLimit ((rlim_t) preset.getSize() / 2, [&] {
        int faults = 0;
        actions->handleMenuResult (PresetActions::saveId);
        if (! actions->buildPresetItems().modified)
            faults |= 1;   // marked as saved
        if (actions->exportTo (exported))
            faults |= 2;
        if (! actions->saveAs ("Other").isEmpty() || processor->presetMeta.name != "Big")
            faults |= 4;
        const char* titles[] = { "Preset not saved", "Preset not exported", "Preset not saved" };
        if (notices.size() != 3)
            return faults | 8;
        for (size_t i = 0; i < 3; ++i)
            if (notices[i].title != titles[i] || ! notices[i].text.startsWith ("Could not write ") || ! notices[i].warning)
                faults |= 16;
        return faults;
    });
    EXPECT_EQ (code, 0);
    EXPECT_TRUE (bytesOf (saved) == old);
    EXPECT_TRUE (bytesOf (exported) == old);
    EXPECT_EQ (filesIn (presetsDirectory()), 1);
    EXPECT_EQ (filesIn (scratch.getFile()), 1);
}

// The chooser asks about the file chosen; the preset may go to another one of the same name.
TEST_F (PresetFixture, ExportAsksBeforeReplacingTheFileItReallyWrites)
{
    ASSERT_TRUE (scratch.getFile().createDirectory());
    juce::StringArray questions;
    bool answer = false;
    actions->confirm = [&] (const juce::String&, const juce::String& text, const juce::String& yes, std::function<void (bool)> reply) {
        questions.add (yes + ": " + text);
        reply (answer);
    };

    for (const auto* chosen : { "Keep", "Keep.tarnwell" })
    {
        const auto keep = scratch.getFile().getChildFile (juce::String (chosen) + ".halvorne");
        ASSERT_TRUE (keep.replaceWithText ("precious"));
        questions.clear();
        answer = false;
        EXPECT_FALSE (actions->exportTo (scratch.getFile().getChildFile (chosen))) << chosen;
        ASSERT_EQ (questions.size(), 1) << chosen;
        EXPECT_TRUE (questions[0].startsWith ("Replace: \"" + keep.getFileName() + "\" already exists")) << questions[0];
        EXPECT_EQ (keep.loadFileAsString(), "precious") << chosen;

        answer = true;
        EXPECT_TRUE (actions->exportTo (scratch.getFile().getChildFile (chosen))) << chosen;
        EXPECT_EQ (questions.size(), 2) << chosen;
        EXPECT_TRUE (keep.loadFileAsString().contains ("Default")) << chosen;   // the preset now
    }

    // Nothing to ask: the chooser asked about this very file, or nothing is in the way.
    questions.clear();
    EXPECT_TRUE (actions->exportTo (scratch.getFile().getChildFile ("Keep.halvorne")));
    EXPECT_TRUE (actions->exportTo (scratch.getFile().getChildFile ("Fresh.preset")));
    EXPECT_TRUE (scratch.getFile().getChildFile ("Fresh.preset.halvorne").existsAsFile());
    EXPECT_TRUE (questions.isEmpty());
    EXPECT_TRUE (notices.empty());
}

// A dot in a name typed for an export or a save is part of the name: the file has the whole
// name, and a file named like the part before the dot is neither asked about nor touched.
TEST_F (PresetFixture, DottedNamesAreWrittenWhole)
{
    ASSERT_TRUE (scratch.getFile().createDirectory());
    const auto other = scratch.getFile().getChildFile ("Lead v1.halvorne");
    ASSERT_TRUE (other.replaceWithText ("precious"));
    int questions = 0;
    actions->confirm = [&] (const juce::String&, const juce::String&, const juce::String&, std::function<void (bool)> reply) {
        ++questions;
        reply (true);
    };

    for (const auto* typed : { "Mr. Crunch", "Bass 2.0 DI", "Take.1", "Lead v1.5" })
    {
        const auto fileName = juce::String (typed) + ".halvorne";
        EXPECT_TRUE (actions->exportTo (scratch.getFile().getChildFile (typed))) << typed;
        EXPECT_TRUE (scratch.getFile().getChildFile (fileName).existsAsFile()) << typed;
        EXPECT_TRUE (actions->saveAs (typed).isEmpty()) << typed;
        EXPECT_EQ (actions->currentUserFile, presetsDirectory().getChildFile (fileName)) << typed;
        EXPECT_EQ (actions->buildPresetItems().currentName, typed);
    }
    EXPECT_EQ (questions, 0);
    EXPECT_EQ (other.loadFileAsString(), "precious");
    EXPECT_EQ (filesIn (scratch.getFile()), 5);
    EXPECT_TRUE (notices.empty());
}

// The save dialog takes a name typed with the extension as the file's name, the preset
// named without it.
TEST_F (PresetFixture, TheSaveDialogTakesANameTypedWithItsExtension)
{
    const testsupport::ScopedTestDisplay screen ({ 0, 0, 1920, 1080 });
    actions->promptSavePreset ("My Preset");
    ASSERT_NE (actions->dialog, nullptr);
    actions->dialog->getTextEditor ("name")->setText ("Mr. Crunch.halvorne");
    actions->dialog->exitModalState (1);   // Save
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([this] { return actions->currentUserFile != juce::File(); }));

    EXPECT_EQ (actions->currentUserFile, presetsDirectory().getChildFile ("Mr. Crunch.halvorne"));
    EXPECT_EQ (processor->presetMeta.name, "Mr. Crunch");
    EXPECT_EQ (filesIn (presetsDirectory()), 1);
}

// Names that are long in bytes or change on their way to a file name save, stay current
// (Save and Delete on, the user item ticked), load back under their own name and go to
// the trash.
TEST_F (PresetFixture, LongAndUnusualNamesSaveLoadAndStayCurrent)
{
    const juce::String names[] = {
        juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 130),
        juce::String::repeatedString (juce::String::fromUTF8 ("\xe6\x97\xa5"), 300),
        "AC/DC", ".hidden", "...", "///", "Tab\tand\nnewline", "~", "~root", "~/x",
    };
    for (const auto& name : names)
    {
        ASSERT_TRUE (actions->saveAs (name).isEmpty()) << name;
        ASSERT_TRUE (notices.empty()) << notices[0].text;
        const auto file = actions->currentUserFile;
        ASSERT_TRUE (file.existsAsFile()) << name;
        EXPECT_TRUE (file.isAChildOf (presetsDirectory())) << name;
        EXPECT_LE (file.getFileName().getNumBytesAsUTF8(), kMaxFileNameBytes) << name;
        EXPECT_FALSE (file.getFileName().startsWithChar ('.')) << name;
        EXPECT_FALSE (file.getFileName().containsAnyOf ("\t\n")) << name;

        const auto items = actions->presetMenuItems();
        const auto* user = find (items, "User");
        ASSERT_NE (user, nullptr);
        EXPECT_EQ (std::count_if (user->children.begin(), user->children.end(), [] (const Item& i) { return i.ticked; }), 1) << name;
        EXPECT_TRUE (menuItemEnabled (PresetActions::saveId)) << name;
        EXPECT_TRUE (menuItemEnabled (PresetActions::deleteId)) << name;
        // "Save as..." proposes a name with a file of its own, even where the name is cut.
        EXPECT_FALSE (presetExists (actions->uniquePresetName (name), presetsDirectory())) << name;

        actions->applyPresetStep (1, -1);
        ASSERT_TRUE (actions->loadPresetFile (file)) << name;
        EXPECT_EQ (processor->presetMeta.name, name);
        EXPECT_TRUE (actions->trashCurrentPreset()) << name;
        EXPECT_FALSE (file.exists()) << name;
        EXPECT_EQ (filesIn (actions->trashFolder.getChildFile ("files")), (int) (&name - names) + 1) << name;
    }
}

// Only the preset's name is kept with the state: after a restart the file saved for it is
// still found when the name had to change to become a file name.
TEST_F (PresetFixture, AfterARestartTheFileSavedForTheNameIsStillCurrent)
{
    ASSERT_TRUE (actions->saveAs ("Zed").isEmpty());
    ASSERT_TRUE (actions->saveAs ("AC/DC").isEmpty());
    restart();
    ASSERT_EQ (processor->presetMeta.name, "AC/DC");
    ASSERT_EQ (actions->currentUserFile, juce::File());

    EXPECT_EQ (actions->currentPresetFile(), presetsDirectory().getChildFile ("ACDC.halvorne"));
    const auto model = actions->buildPresetItems();
    EXPECT_EQ (model.currentKind, 3);
    EXPECT_EQ (model.currentName, "AC/DC");
    EXPECT_TRUE (menuItemEnabled (PresetActions::saveId));
    EXPECT_TRUE (menuItemEnabled (PresetActions::deleteId));
    EXPECT_TRUE (find (actions->presetMenuItems(), "ACDC")->ticked);
    EXPECT_EQ (quillstrand::appkit::presetmenu::stepFrom (model, +1), (quillstrand::appkit::presetmenu::Step { 3, 1 }));
}

TEST_F (PresetFixture, ModifiedMarkFollowsEveryChangeOfTheSoundAndOfTheBaseline)
{
    setGain (0.3f);
    ASSERT_TRUE (actions->saveAs ("Marked").isEmpty());
    const auto modified = [this] { return actions->buildPresetItems().modified; };
    EXPECT_FALSE (modified());
    EXPECT_FALSE (modified());   // asked again with nothing changed

    // A parameter, and back again.
    const auto saved = gain();
    setGain (saved + 0.01f);
    EXPECT_TRUE (modified());
    setGain (saved);
    EXPECT_FALSE (modified());

    // A slot's own fields are part of the sound.
    const auto trim = processor->slotRefs[0].trim;
    processor->slotRefs[0].trim = 0.5f;
    EXPECT_TRUE (modified());
    processor->slotRefs[0].trim = trim;
    EXPECT_FALSE (modified());

    // The baseline moves without the sound moving: a save of a changed sound clears the mark.
    setGain (0.8f);
    EXPECT_TRUE (modified());
    actions->handleMenuResult (PresetActions::saveId);
    EXPECT_FALSE (modified());
    processor->baselineText = "something else";
    EXPECT_TRUE (modified());
}

// A preset kept as a link into a synced folder stays a link and its file there takes the
// save, with the mode it had; a preset the user made read-only is not saved over, and
// the user hears why.
TEST_F (PresetFixture, SaveWritesThroughALinkKeepsTheModeAndRefusesAReadOnlyPreset)
{
    const auto synced = scratch.getFile().getChildFile ("synced");
    ASSERT_TRUE (synced.createDirectory());
    ASSERT_TRUE (presetsDirectory().createDirectory());
    ASSERT_TRUE (actions->saveAs ("Linked").isEmpty());
    const auto real = synced.getChildFile ("Linked.halvorne");
    ASSERT_TRUE (actions->currentUserFile.moveFileTo (real));
    const auto link = presetsDirectory().getChildFile ("Linked.halvorne");
    ASSERT_EQ (::symlink (real.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::chmod (real.getFullPathName().toRawUTF8(), 0600), 0);

    ASSERT_TRUE (actions->loadPresetFile (link));
    setGain (0.77f);
    actions->handleMenuResult (PresetActions::saveId);
    ASSERT_TRUE (notices.empty()) << notices[0].text;
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (link.getLinkedTarget(), real);
    struct stat info {};
    ASSERT_EQ (::stat (real.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 07777, 0600u);
    setGain (0.1f);
    ASSERT_TRUE (actions->loadPresetFile (link));
    EXPECT_NEAR (gain(), 0.77f, 1e-4f);

    ASSERT_EQ (::chmod (real.getFullPathName().toRawUTF8(), 0444), 0);
    const auto before = bytesOf (real);
    setGain (0.2f);
    actions->handleMenuResult (PresetActions::saveId);
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].title, "Preset not saved");
    EXPECT_TRUE (notices[0].text.contains ("read-only")) << notices[0].text;
    EXPECT_TRUE (bytesOf (real) == before);
    EXPECT_TRUE (actions->buildPresetItems().modified);
}

// An unpacked preset pack may hold a pipe, whose open() would wait for a writer for ever,
// or links to devices that never end: listing, choosing and loading them refuses them at
// once and changes nothing.
TEST_F (PresetFixture, PipesAndDevicesAmongThePresetsAreRefusedWithoutBlocking)
{
    ASSERT_TRUE (presetsDirectory().createDirectory());
    const auto pipe = presetsDirectory().getChildFile ("Pipe.halvorne");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0644), 0);
    const auto zero = presetsDirectory().getChildFile ("Zero.halvorne");
    ASSERT_EQ (::symlink ("/dev/zero", zero.getFullPathName().toRawUTF8()), 0);
    const auto noise = presetsDirectory().getChildFile ("Noise.tarnwell");
    ASSERT_EQ (::symlink ("/dev/urandom", noise.getFullPathName().toRawUTF8()), 0);

    processor->presetMeta.name = "Kept";
    setGain (0.42f);
    actions->rescanPresets();
    const auto listed = actions->userPresetFiles.size();
    for (int i = 0; i < listed; ++i)
        actions->handleMenuResult (PresetActions::userBase + i);
    for (const auto& file : { pipe, zero, noise })
        EXPECT_FALSE (actions->loadPresetFile (file)) << file.getFileName();

    EXPECT_EQ (processor->presetMeta.name, "Kept");
    EXPECT_NEAR (gain(), 0.42f, 1e-4f);
    ASSERT_EQ (notices.size(), (size_t) listed + 3);
    for (const auto& notice : notices)
        EXPECT_TRUE (notice.text.endsWith (": it is not a regular file")) << notice.text;
}

// The size limit holds for what the file says of itself before a byte is read.
TEST_F (PresetFixture, APresetLargerThanTheLimitIsRefusedUnread)
{
    ASSERT_TRUE (presetsDirectory().createDirectory());
    const auto huge = presetsDirectory().getChildFile ("Huge.halvorne");
    ASSERT_TRUE (huge.create());
    ASSERT_EQ (::truncate (huge.getFullPathName().toRawUTF8(), 256 * 1024 * 1024 + 1), 0);   // sparse: no disk used

    EXPECT_FALSE (actions->loadPresetFile (huge));
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].text, "Huge.halvorne: the file is larger than 256 MiB");
}

// User presets of dragged controls: after each restart the "modified" mark stays off, and
// loading the file and saving it again writes the same sound.
TEST_F (PresetFixture, SavedSoundsShowUnmodifiedAfterRestartsAndSaveAgainUnchanged)
{
    juce::Random random (20261217);
    const auto soundOf = [] (const juce::File& f) { return f.loadFileAsString().fromFirstOccurrenceOf ("[sound]", true, false); };
    for (int preset = 0; preset < 24; ++preset)
    {
        SCOPED_TRACE ("preset " + std::to_string (preset));
        for (const auto& spec : tarnwell::kParamSpecs)
            if (spec.kind == tarnwell::ParamKind::Float)
                processor->parameters.getParameter (spec.id)->setValueNotifyingHost (random.nextFloat());
        ASSERT_TRUE (actions->saveAs ("Dragged " + juce::String (preset)).isEmpty());
        const auto file = actions->currentUserFile;
        const auto saved = soundOf (file);

        for (int start = 1; start <= 3; ++start)
        {
            restart();
            EXPECT_FALSE (actions->buildPresetItems().modified) << "start " << start;
        }

        for (int load = 1; load <= 2; ++load)
        {
            ASSERT_TRUE (actions->loadPresetFile (file));
            EXPECT_FALSE (actions->buildPresetItems().modified) << "load " << load;
            actions->handleMenuResult (PresetActions::saveId);
            EXPECT_EQ (soundOf (file), saved) << "save " << load;
        }
    }
}
