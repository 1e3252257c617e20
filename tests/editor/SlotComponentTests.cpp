/*
 * Exercises the panel of one impulse response slot on a real processor, with audio files written
 * to a scratch folder. Files enter the processor's recent list, the panel rebuilds its own list
 * from the factory entries and those files, and a selection by index loads the entry into the
 * slot. The tests then compare slot references, pool, change counters, button text and waveform
 * display. A panel does not follow changes made directly on the processor, so tests call its
 * rebuild or refresh methods after such changes. Counting writes of the preferences file relies on
 * inotify and so on Linux.
 */
#include "editor/SlotComponent.h"

#include "convolution/FactoryIrs.h"
#include "appkit/AppPreferences.h"
#include "convolution/IrLoading.h"
#include "processor/TarnwellAudioProcessor.h"
#include "support/TestWav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sys/inotify.h>
#include <unistd.h>

namespace
{
// Counts the writes of the preferences file as the kernel reports them: a temporary file
// renamed over it, or the file itself written and closed.
class SettingsWrites
{
public:
    // The folder is watched, not the file: a rename puts a new file in place of the old one, and a
    // watch on the old one would miss it. The folder must exist before it can be watched.
    // Non-blocking mode lets count return when no events are waiting.
    SettingsWrites()
        : file (tarnwell::AppPreferences::storageOptions().getDefaultFile()),
          descriptor (::inotify_init1 (IN_NONBLOCK))
    {
        file.getParentDirectory().createDirectory();
        ::inotify_add_watch (descriptor, file.getParentDirectory().getFullPathName().toRawUTF8(), IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~SettingsWrites() { ::close (descriptor); }

    // Drains the events that have queued up and returns the total since construction, not since
    // the last call.
    int count()
    {
        // One read can return several events packed together, and they are accessed in place, so
        // the buffer needs the alignment of the event structure.
        alignas (inotify_event) char buffer[65536];
        for (ssize_t length; (length = ::read (descriptor, buffer, sizeof (buffer))) > 0;)
            for (const char* p = buffer; p < buffer + length;)
            {
                const auto* event = reinterpret_cast<const inotify_event*> (p);
                // An event about the folder itself has no name and a length of 0. Events for other
                // names, such as a temporary file before its rename, are not counted.
                if (event->len > 0 && file.getFileName() == event->name)
                    ++writes;
                // The name field is padded and its length includes the padding, so header plus
                // length leads to the next event.
                p += sizeof (inotify_event) + event->len;
            }
        return writes;
    }

private:
    const juce::File file;
    const int descriptor;
    int writes = 0;

    JUCE_DECLARE_NON_COPYABLE (SettingsWrites)
};

// A mono signal that falls from 0.5 by a factor of e every 100 samples: about 0.18 at sample 100.
juce::AudioBuffer<float> decay (int length)
{
    return testBuffer (1, length, [] (int, int i) { return 0.5f * std::exp (-0.01f * (float) i); });
}

// A processor, a panel on one of its slots and a scratch folder of IR files.
struct SlotPanel : ::testing::Test
{
    SlotPanel()
    {
        // createTempFile only picks an unused name, so the folder still has to be created.
        folder = juce::File::createTempFile ("slot-panel");
        folder.createDirectory();
        processor.recentUserIrs.clear(); // earlier tests' lists persist in the shared preferences
    }
    ~SlotPanel() override { folder.deleteRecursively(); }

    // Builds the panel on first use, so files added to the recent list before that are already in
    // its list. Later calls return the same panel without refreshing it, and a test that adds
    // files afterwards must call rebuildIRList itself.
    SlotComponent& panel (int slot)
    {
        auto& p = slot == 0 ? panelI : panelII;
        if (p == nullptr)
        {
            p = std::make_unique<SlotComponent> (processor, slot);
            p->rebuildIRList();
            p->refreshFromSlot();
            p->syncFilterControls();
        }
        return *p;
    }

    // The name may include a sub-folder, as in "deep/user.wav", which is why the parent is created
    // first.
    juce::File writeWav (const juce::String& name, int length = 2400, int bits = 24)
    {
        const auto bytes = wavBytes (decay (length), 48000.0, bits);
        auto file = folder.getChildFile (name);
        file.getParentDirectory().createDirectory();
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    }

    juce::File writeAiff (const juce::String& name)
    {
        auto file = folder.getChildFile (name);
        const auto samples = decay (2400);
        juce::AiffAudioFormat aiff;
        // The writer takes over the stream and completes the file when it is destroyed at the end
        // of this function, so the caller gets a finished AIFF file.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            aiff.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
        return file;
    }

    // Searches the list of slot I's panel as of its last rebuild, creating that panel if needed.
    // Factory entries are skipped, and -1 means that the file is not listed.
    int indexOf (const juce::File& file)
    {
        const auto& list = panel (0).getIRList();
        for (size_t i = 0; i < list.size(); ++i)
            if (! list[i].factory && list[i].file == file)
                return (int) i;
        return -1;
    }

    // Declared before the panels, so it is destroyed after them; they work on this processor.
    TarnwellAudioProcessor processor;
    juce::File folder;
    std::unique_ptr<SlotComponent> panelI, panelII;
};
} // namespace

TEST_F (SlotPanel, ListHoldsFactoryIrsThenRecentFilesAndStepsAroundIt)
{
    const auto older = writeWav ("older.wav");
    const auto newer = writeWav ("newer.wav");
    processor.addRecentIr (older.getFullPathName());
    processor.addRecentIr (newer.getFullPathName());

    auto& slotII = panel (1);
    const auto factory = listFactoryIrs();
    const auto& list = slotII.getIRList();
    ASSERT_EQ (list.size(), factory.size() + 2);
    EXPECT_EQ (list.front().label, factory.front().file);
    // Recent files come newest first: the one added last directly follows the factory entries, and
    // the older one ends the list.
    EXPECT_EQ (list[factory.size()].file, newer);
    EXPECT_EQ (list.back().group, folder.getFullPathName());

    // An empty slot steps as if the first entry were shown: ">" to the second, "<" to the last.
    ASSERT_EQ (slotII.getCurrentIndex(), -1);
    EXPECT_TRUE (slotII.nextButton.isEnabled());
    slotII.selectNext();
    EXPECT_EQ (processor.slotRefs[1].id, factory[1].file);

    // The slot is cleared on the processor, so the panel has to be refreshed before it counts as
    // showing nothing. Stepping back then reaches the last entry, the older file.
    processor.clearSlot (1);
    slotII.refreshFromSlot();
    slotII.selectPrevious();
    EXPECT_EQ (processor.slotRefs[1].path, older.getFullPathName());
    EXPECT_EQ (slotII.getCurrentIndex(), (int) list.size() - 1);

    slotII.selectNext(); // wraps to the first entry
    EXPECT_EQ (processor.slotRefs[1].id, factory[0].file);
}

TEST_F (SlotPanel, SelectingAUserFileMakesItTheSlotsPooledIr)
{
    const auto file = writeWav ("cab.wav");
    processor.addRecentIr (file.getFullPathName());
    auto& slotI = panel (0);
    const auto sounds = processor.soundChangeCount.load();

    slotI.selectIR (indexOf (file));
    const auto& ref = processor.slotRefs[0];
    EXPECT_EQ (ref.status, SlotRef::Ready);
    EXPECT_FALSE (ref.bundled);
    EXPECT_EQ (ref.name, "cab.wav");
    EXPECT_EQ (ref.path, file.getFullPathName());
    EXPECT_EQ (ref.trim, 1.0f);
    // A user file gets an id with its own prefix, and that id is the key to its bytes in the pool.
    // A factory entry is identified by its file name instead.
    ASSERT_TRUE (ref.id.startsWith ("ir-"));
    EXPECT_GT (processor.irPool[ref.id].getSize(), 0u);
    EXPECT_TRUE (processor.slotReady[0].load());
    // One selection counts as exactly one change of the sound.
    EXPECT_EQ (processor.soundChangeCount.load(), sounds + 1);
    EXPECT_EQ (slotI.nameButton.getButtonText(), "cab.wav");
    EXPECT_EQ ((int) slotI.display.peaks.size(), WaveformDisplay::kPeakCount);

    // Shown again from the pool after the file is gone.
    file.deleteFile();
    // Emptying the display first makes sure that the peaks checked below come from this refresh
    // and are not left over from the selection.
    slotI.display.clear();
    slotI.refreshFromSlot();
    EXPECT_FALSE (slotI.display.peaks.empty());
}

TEST_F (SlotPanel, AFileThatDoesNotReadLeavesSlotNameAndPictureAsTheyWere)
{
    auto& slotI = panel (0);
    // A copy, not a reference, so it keeps the old values whatever selectIR does to the slot.
    const auto before = processor.slotRefs[0];
    ASSERT_EQ (before.status, SlotRef::Ready) << "the default sound fills slot I";
    const auto shownName = slotI.nameButton.getButtonText();
    const auto shownIndex = slotI.getCurrentIndex();

    const auto bad = folder.getChildFile ("broken.wav");
    bad.replaceWithText ("not a sound");
    processor.addRecentIr (bad.getFullPathName());
    // The panel already exists, so without a rebuild its list would not contain the new file.
    slotI.rebuildIRList();
    const auto sounds = processor.soundChangeCount.load();

    EXPECT_FALSE (slotI.selectIR (indexOf (bad)));
    EXPECT_EQ (processor.slotRefs[0].id, before.id);
    EXPECT_EQ (processor.soundChangeCount.load(), sounds);
    EXPECT_EQ (slotI.nameButton.getButtonText(), shownName);
    EXPECT_EQ (slotI.getCurrentIndex(), shownIndex);
    EXPECT_FALSE (slotI.display.peaks.empty());
}

TEST_F (SlotPanel, ArrowsStepOverFilesThatDoNotRead)
{
    const auto good = writeWav ("good.wav");
    processor.addRecentIr (good.getFullPathName());
    const auto gone = writeWav ("gone.wav");
    processor.addRecentIr (gone.getFullPathName());
    gone.deleteFile();

    auto& slotI = panel (0);
    // The newest file comes first, so with n factory entries the missing file sits at n and the
    // good one at n + 1. Stepping forward from n - 1 must pass over n, and stepping back from n +
    // 1 must do the same.
    const int lastFactory = indexOf (gone) - 1;
    ASSERT_TRUE (slotI.selectIR (lastFactory));

    slotI.selectNext();
    EXPECT_EQ (processor.slotRefs[0].path, good.getFullPathName());
    EXPECT_EQ (slotI.getCurrentIndex(), indexOf (good));

    slotI.selectPrevious();
    EXPECT_EQ (slotI.getCurrentIndex(), lastFactory);
}

TEST_F (SlotPanel, FirstIrIntoSlotTwoIsAnnouncedOnce)
{
    auto& slotII = panel (1);
    int calls = 0;
    slotII.onFirstIrInSlotB = [&] { ++calls; };
    // The first selection fills an empty slot and is announced; the second replaces what is there
    // and is not.
    slotII.selectIR (3);
    slotII.selectIR (4);
    EXPECT_EQ (calls, 1);

    // Slot I never announces.
    auto& slotI = panel (0);
    slotI.onFirstIrInSlotB = [&] { ++calls; };
    // Slot II is emptied again so that a call from slot I's panel could not be held back merely
    // because slot II was filled.
    processor.clearSlot (1);
    slotI.selectIR (2);
    EXPECT_EQ (calls, 1);
}

TEST_F (SlotPanel, MenuClearsOneSlotOrTheRecentList)
{
    auto& slotI = panel (0);
    panel (1).selectIR (5);
    processor.addRecentIr (writeWav ("a.wav").getFullPathName());
    slotI.rebuildIRList();

    int listChanges = 0;
    slotI.onIrListChanged = [&] { ++listChanges; };
    const auto sounds = processor.soundChangeCount.load();

    // Clearing must reach the slot's reference, its ready flag, the engine's source samples and
    // the panel's own name and picture. It is also reported as a list change, though the recent
    // list stays as it is.
    slotI.handleMenuResult (SlotComponent::kClearSlotId);
    EXPECT_EQ (processor.slotRefs[0].status, SlotRef::Empty);
    EXPECT_FALSE (processor.slotReady[0].load());
    EXPECT_EQ (processor.engine.slotA.sourceIr.getNumSamples(), 0);
    EXPECT_EQ (processor.slotRefs[1].status, SlotRef::Ready);
    EXPECT_EQ (processor.soundChangeCount.load(), sounds + 1);
    EXPECT_EQ (slotI.nameButton.getButtonText(), "No IR / Bypass");
    EXPECT_TRUE (slotI.display.peaks.empty());
    EXPECT_EQ (listChanges, 1);

    const auto lists = processor.irListChangeCount.load();
    slotI.handleMenuResult (SlotComponent::kClearRecentId);
    EXPECT_TRUE (processor.recentUserIrs.isEmpty());
    EXPECT_EQ (processor.irListChangeCount.load(), lists + 1);
    EXPECT_EQ (listChanges, 2);

    slotI.handleMenuResult (0); // dismissed
    EXPECT_EQ (listChanges, 2);
    // Menu ids are the list index plus one, because 0 is what a dismissed popup menu returns. Id 8
    // is therefore entry 7.
    slotI.handleMenuResult (8);
    EXPECT_EQ (processor.slotRefs[0].id, listFactoryIrs()[7].file);
}

TEST_F (SlotPanel, MenuTicksTheShownIrAndTheGroupsThatHoldIt)
{
    auto& slotI = panel (0);
    slotI.selectIR (5);
    const auto menu = slotI.buildIRMenu();

    int tickedItems = 0, tickedSubMenus = 0;
    // The iterator descends into sub-menus, so ticks on groups and on single entries are both
    // seen. A single entry must be ticked, with id 6 for index 5.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        const auto& item = it.getItem();
        if (! item.isTicked)
            continue;
        if (item.subMenu != nullptr)
            ++tickedSubMenus;
        else
        {
            ++tickedItems;
            EXPECT_EQ (item.itemID, 6);
            EXPECT_EQ (item.text, listFactoryIrs()[5].file);
        }
    }
    EXPECT_EQ (tickedItems, 1);
    EXPECT_EQ (tickedSubMenus, 2); // its collection and its maker

    const auto file = writeWav ("deep/user.wav");
    processor.addRecentIr (file.getFullPathName());
    slotI.rebuildIRList();
    slotI.selectIR (indexOf (file));
    bool folderTicked = false, clearRecent = false;
    const auto withRecent = slotI.buildIRMenu(); // the iterator keeps only a reference
    // Without the second argument the iterator stays on the top level, so the folder's sub-menu
    // and the clear command must both be found there.
    for (juce::PopupMenu::MenuItemIterator it (withRecent); it.next();)
    {
        folderTicked |= it.getItem().subMenu != nullptr && it.getItem().text == "deep" && it.getItem().isTicked;
        clearRecent |= it.getItem().itemID == SlotComponent::kClearRecentId;
    }
    EXPECT_TRUE (folderTicked);
    EXPECT_TRUE (clearRecent);
}

TEST (SlotComponent, FolderLabelsAreTheShortestTailsThatDiffer)
{
    struct Case { juce::StringArray folders, labels; };
    // A label takes as few trailing parts as set a folder apart. For /a/x/ir and /b/y/ir, "ir" is
    // shared, so one more part is added; /x needs just "x" even beside longer labels. Where every
    // part would be needed, as for /a/ir, the full path is used. Backslashes come out as forward
    // slashes, and an empty folder gives an empty label.
    const Case cases[] = {
        { { "/a/x/ir", "/b/y/ir" }, { "x/ir", "y/ir" } },
        { { "/a/ir", "/b/cab" }, { "ir", "cab" } },
        { { "/a/ir", "/b/ir" }, { "/a/ir", "/b/ir" } },
        { { "C:\\cabs\\v30", "/home/me/v30", "/x" }, { "cabs/v30", "me/v30", "x" } },
        { { "" }, { "" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SlotComponent::folderLabels (c.folders), c.labels) << c.folders.joinIntoString (" ");
}

TEST_F (SlotPanel, OpeningAFolderAddsItsIrFilesInNaturalOrderAndLoadsTheFirst)
{
    writeWav ("b2.wav");
    writeWav ("B10.wav");
    const auto first = writeAiff ("a.aif");
    folder.getChildFile ("notes.txt").replaceWithText ("skip me");

    auto& slotI = panel (0);
    int listChanges = 0;
    slotI.onIrListChanged = [&] { ++listChanges; };
    slotI.openChosen (folder);

    // Natural order is a, b2, B10: letter case is ignored and 2 comes before 10. Since the newest
    // entry goes on top, the recent list shows them in reverse, while the file loaded is the first
    // in natural order.
    const juce::StringArray expected { folder.getChildFile ("B10.wav").getFullPathName(),
                                       folder.getChildFile ("b2.wav").getFullPathName(), first.getFullPathName() };
    EXPECT_EQ (processor.recentUserIrs, expected);
    // Three files were added, but the list change is reported once for the whole folder.
    EXPECT_EQ (listChanges, 1);
    EXPECT_EQ (processor.slotRefs[0].path, first.getFullPathName());
    EXPECT_EQ (slotI.nameButton.getButtonText(), "a.aif");

    // Hidden files stay out, as the chooser's list leaves them out; a chosen file loads itself.
    const auto hidden = writeWav ("._take.wav");
    // Choosing one file also brings the others in its folder into the recent list, so the hidden
    // file would turn up there if it were not filtered out.
    slotI.openChosen (folder.getChildFile ("b2.wav"));
    EXPECT_FALSE (processor.recentUserIrs.contains (hidden.getFullPathName()));
    EXPECT_EQ (processor.slotRefs[0].name, "b2.wav");

    // A folder with no IR, or hidden ones only, adds and loads nothing, and says so.
    juce::StringArray told;
    slotI.notify = [&told] (const juce::String& title, const juce::String& text) { told.add (title + ": " + text); };
    const auto empty = folder.getChildFile ("empty");
    empty.createDirectory();
    writeWav ("empty/.hidden.wav");
    const auto recent = processor.recentUserIrs;
    slotI.openChosen (empty);
    EXPECT_EQ (processor.recentUserIrs, recent);
    EXPECT_EQ (processor.slotRefs[0].name, "b2.wav");
    // One change came from opening the folder and one from choosing b2.wav; the empty folder added
    // none.
    EXPECT_EQ (listChanges, 2);
    EXPECT_EQ (told, juce::StringArray ("No IR loaded: " + empty.getFullPathName() + " holds no WAV, AIFF or FLAC file."));
}

TEST_F (SlotPanel, TheChosenFileLoadsEvenFromAFolderLargerThanTheRecentList)
{
    for (int i = 1; i <= 55; ++i)
        writeWav (juce::String::formatted ("take%02d.wav", i), 480);

    const auto chosen = folder.getChildFile ("take03.wav");
    // The watch begins after the audio files are written and just before the choice, so earlier
    // writes of the preferences are not counted.
    SettingsWrites writes;
    panel (0).openChosen (chosen);
    EXPECT_EQ (writes.count(), 1);   // one choice, one write of the list
    EXPECT_EQ (processor.recentUserIrs.size(), kMaxRecentUserIrs);
    EXPECT_EQ (processor.recentUserIrs[0], chosen.getFullPathName());
    // The folder's files are added in natural order, which leaves take55 on top, and the chosen
    // file is then placed above it. Left in its natural place, take03 would sit far down the list
    // or drop off its end.
    EXPECT_EQ (processor.recentUserIrs[1], folder.getChildFile ("take55.wav").getFullPathName());
    EXPECT_EQ (processor.slotRefs[0].path, chosen.getFullPathName());
}

TEST_F (SlotPanel, DisplayEditsReachTheSlotAndTheParameters)
{
    auto& slotII = panel (1);
    slotII.selectIR (0);
    // Reads the parameter in its real units, such as hertz or a slope index, not the normalised 0
    // to 1 value.
    const auto raw = [this] (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); };

    // A trim above the full length is cut to 1.0 before it reaches the slot.
    slotII.display.onTrimChange (1.5f);
    EXPECT_EQ (processor.slotRefs[1].trim, 1.0f);
    // The slot keeps 0.01 as given, while the display raises it to its own minimum of 0.02 after
    // the refresh. The stored value and the drawn one may therefore differ.
    slotII.display.onTrimChange (0.01f);
    EXPECT_EQ (processor.slotRefs[1].trim, 0.01f);
    EXPECT_TRUE (processor.trimDirtyB.load());
    slotII.refreshFromSlot();
    EXPECT_EQ (slotII.display.trimFraction, 0.02f);

    slotII.display.onHpfChange (true, 200.0f);
    EXPECT_EQ (raw ("hpfOnB"), 1.0f);
    EXPECT_NEAR (raw ("hpfFreqB"), 200.0f, 0.5f);
    slotII.display.onLpfSlopeChange (3);
    EXPECT_EQ (raw ("lpfSlopeB"), 3.0f);

    // The two flags choose which filter goes back to its defaults: the high-pass first, then the
    // low-pass.
    slotII.display.onResetFilter (true, false);
    EXPECT_EQ (processor.parameters.getParameter ("hpfFreqB")->getValue(),
               processor.parameters.getParameter ("hpfFreqB")->getDefaultValue());
    slotII.display.onResetFilter (false, true);
    EXPECT_EQ (processor.parameters.getParameter ("lpfSlopeB")->getValue(),
               processor.parameters.getParameter ("lpfSlopeB")->getDefaultValue());

    // And the parameters come back into the display.
    slotII.display.onHpfSlopeChange (0);
    slotII.syncFilterControls();
    EXPECT_TRUE (slotII.display.hpfOn);
    EXPECT_EQ (slotII.display.hpfSlope, 0);
    EXPECT_EQ (slotII.display.lpfSlope, (int) raw ("lpfSlopeB"));
    // The display takes its frequency limits from the parameter's range, so the two cannot drift
    // apart.
    EXPECT_EQ (slotII.display.hpfMin, processor.parameters.getParameterRange ("hpfFreqB").start);
}

TEST_F (SlotPanel, LayoutClosesUpAroundHiddenControls)
{
    auto& slotI = panel (0);
    // With a margin of 8, the inner width is 300 - 16 = 284. The four toggles share it at 71 each,
    // and the top row ends at 262 + 30 = 292, the right margin.
    slotI.setSize (300, 200);
    EXPECT_EQ (slotI.muteButton.getBounds(), juce::Rectangle<int> (8, 6, 30, 30));
    EXPECT_EQ (slotI.nextButton.getBounds(), juce::Rectangle<int> (262, 6, 30, 30));
    EXPECT_EQ (slotI.prevButton.getBounds(), juce::Rectangle<int> (232, 6, 30, 30));
    EXPECT_EQ (slotI.openButton.getBounds(), juce::Rectangle<int> (183, 8, 46, 26));
    EXPECT_EQ (slotI.nameButton.getBounds(), juce::Rectangle<int> (46, 6, 126, 30));
    EXPECT_EQ (slotI.display.getBounds(), juce::Rectangle<int> (8, 42, 284, 120));
    EXPECT_EQ (slotI.hpfButton.getBounds(), juce::Rectangle<int> (8, 168, 71, 26));
    EXPECT_EQ (slotI.phaseButton.getBounds(), juce::Rectangle<int> (221, 168, 71, 26));

    slotI.muteButton.setVisible (false);
    slotI.phaseButton.setVisible (false);
    // Changing a child's visibility does not lay out its parent again, so the layout is run by
    // hand.
    slotI.resized();
    // The name button starts where the mute button was and keeps its right edge at 172. Three
    // toggles do not divide 284 evenly, so two get 94 and the last takes the remaining 96.
    EXPECT_EQ (slotI.nameButton.getBounds(), juce::Rectangle<int> (8, 6, 164, 30));
    EXPECT_EQ (slotI.lpfButton.getBounds(), juce::Rectangle<int> (102, 168, 94, 26));
    EXPECT_EQ (slotI.trimButton.getBounds(), juce::Rectangle<int> (196, 168, 96, 26));

    // Too small for everything: the gaps go first, then the toggle row, and nothing overlaps.
    slotI.setSize (300, 50);
    EXPECT_EQ (slotI.display.getHeight(), 0);
    EXPECT_GE (slotI.hpfButton.getY(), slotI.nameButton.getBottom());
}

TEST_F (SlotPanel, FactsNameTheBitDepthOfTheChosenFileNotOfThePooledCopy)
{
    for (const auto bits : { 16, 24 })
    {
        const auto file = writeWav ("cab-" + juce::String (bits) + ".wav", 2400, bits);
        processor.addRecentIr (file.getFullPathName());
        auto& slotI = panel (0);
        // In the second round the panel already exists, so its list must be rebuilt before the new
        // file can be found.
        slotI.rebuildIRList();
        const auto expected = juce::String (bits) + "-bit";

        ASSERT_TRUE (slotI.selectIR (indexOf (file)));
        slotI.refreshFromSlot(); // as the window's refresh does after every slot load
        EXPECT_TRUE (slotI.display.infoText.contains (expected)) << slotI.display.infoText;

        // Read back from a saved state while the file is gone, the samples still tell.
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        file.deleteFile();
        // A new processor has nothing but the saved state to go by once the file is deleted. The
        // slot being ready shows that the state carries the audio itself.
        TarnwellAudioProcessor reloaded;
        reloaded.setStateInformation (state.getData(), (int) state.getSize());
        // This panel is not made by the fixture's helper, so it needs its own rebuild and refresh
        // before its text can be read.
        SlotComponent shown (reloaded, 0);
        shown.rebuildIRList();
        shown.refreshFromSlot();
        ASSERT_EQ (reloaded.slotRefs[0].status, SlotRef::Ready);
        EXPECT_TRUE (shown.display.infoText.contains (expected)) << "reloaded: " << shown.display.infoText;
    }

    // A factory IR's facts are those of its own file.
    auto& slotI = panel (0);
    slotI.selectIR (0);
    slotI.refreshFromSlot();
    const auto factory = listFactoryIrs().front();
    // A separate display reads the factory data directly, and the whole text is compared, so any
    // fact altered on the way through the slot would show.
    WaveformDisplay direct;
    direct.loadFromMemory (factory.data, (size_t) factory.size);
    EXPECT_EQ (slotI.display.infoText, direct.infoText);
}
