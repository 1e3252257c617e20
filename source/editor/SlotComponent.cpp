/*
 * Lets the user pick, step through and shape the impulse response in one of the processor's two
 * slots. rebuildIRList fills irList with the factory rows first and the recent user files after
 * them; menu ids, stepping and currentIndex are all positions in that list, so it has to be built
 * before they are used. The menu, the arrows and the file chooser all end in selectIR, which hands
 * the chosen entry to the processor. In the other direction, refreshFromSlot and
 * syncFilterControls carry the processor's state back to the buttons and the display.
 */
#include "editor/SlotComponent.h"

#include "appkit/Dialog.h"
#include "convolution/FactoryIrs.h"
#include "convolution/IrLoading.h"
#include "editor/EditorShared.h"
#include "editor/TarnwellLookAndFeel.h"
#include "processor/ExactFloatParameter.h"
#include "processor/TarnwellAudioProcessor.h"

#include <algorithm>
#include <cmath>

using tarnwell::editorshared::utf8;

namespace
{
const juce::Colour kSlotColours[2] = { juce::Colour (0xff7c4dff), juce::Colour (0xffff8822) };
const char* const kIrWildcard = "*.wav;*.aif;*.aiff;*.flac";

// Splits at either kind of slash and drops empty pieces, so "/a/b//c/" gives a, b, c and
// "C:\IRs\Room" gives C:, IRs, Room.
juce::StringArray pathParts (const juce::String& path)
{
    juce::StringArray parts;
    parts.addTokens (path, "/\\", {});
    parts.removeEmptyStrings();
    return parts;
}

// Joins the last n parts: a, b, c with n = 2 gives "b/c". An n above the number of parts gives
// them all.
juce::String lastParts (const juce::StringArray& parts, int n)
{
    const int count = std::min (n, parts.size());
    return parts.joinIntoString ("/", parts.size() - count, count);
}
} // namespace

// A slotIndex other than 1 becomes 0, which keeps slot valid as an index into the two colours and
// the processor's slot arrays. No IR is loaded here: irList stays empty and the name reads "No IR"
// until rebuildIRList and refreshFromSlot are called.
SlotComponent::SlotComponent (TarnwellAudioProcessor& p, int slotIndex)
    : notify ([] (const juce::String& title, const juce::String& text) {
          quillstrand::appkit::showNotice (juce::MessageBoxIconType::InfoIcon, title, text);
      }),
      processor (p),
      slot (slotIndex == 1 ? 1 : 0)
{
    const auto colour = kSlotColours[slot];
    const juce::String numeral = slot == 0 ? "I" : "II";

    muteButton.setButtonText (numeral);
    muteButton.setTooltip ("Mute box " + numeral);
    muteButton.setClickingTogglesState (true);
    muteButton.getProperties().set ("tarnStockToggle", true);
    // The button's on state means muted, so the slot's colour belongs to the off state and the dim
    // colours to the on state.
    muteButton.setColour (juce::TextButton::buttonColourId, colour);
    muteButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff2a2a2e));
    muteButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff000000));
    muteButton.setColour (juce::TextButton::textColourOnId, juce::Colour (0xff80808a));

    nameButton.setButtonText ("No IR");
    nameButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff1b1b1f));
    nameButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffd8d8d8));

    openButton.setButtonText ("Open");
    prevButton.setButtonText ("<");
    nextButton.setButtonText (">");
    for (auto* b : { &nameButton, &openButton, &prevButton, &nextButton })
        b->setColour (TarnwellLookAndFeel::frameColourId, colour);

    hpfButton.setButtonText ("HPF");
    hpfButton.setTooltip ("High-pass filter");
    lpfButton.setButtonText ("LPF");
    lpfButton.setTooltip ("Low-pass filter");
    trimButton.setButtonText ("TRIM");
    trimButton.setTooltip ("Trim IR tail");
    phaseButton.setButtonText (utf8 ("\xc3\x98"));
    phaseButton.setTooltip ("Invert polarity");
    for (auto* b : { &hpfButton, &lpfButton, &trimButton, &phaseButton })
        b->setColour (juce::ToggleButton::tickColourId, colour);

    // Buttons laid edge to edge share a window pixel wherever a zoom puts their edge inside
    // one: a repaint of one alone ends in that pixel and cuts through the neighbour's
    // outline, which the renderer then draws a level or two off. Each repaints its row.
    for (const auto& row : { std::vector<juce::Button*> { &prevButton, &nextButton },
                             std::vector<juce::Button*> { &hpfButton, &lpfButton, &trimButton, &phaseButton } })
        for (auto* b : row)
            b->onStateChange = [this, row] {
                // Starts empty, which getUnion ignores, and grows over the visible buttons alone.
                // The row is captured by value because the list it comes from is gone once the
                // constructor returns.
                juce::Rectangle<int> area;
                for (const auto* each : row)
                    if (each->isVisible())
                        area = area.getUnion (each->getBounds());
                repaint (area);
            };

    display.accent = colour;
    display.trimEditable = true;
    display.filtersShown = true;

    for (auto* c : std::initializer_list<juce::Component*> { &muteButton, &nameButton, &openButton, &prevButton,
                                                             &nextButton, &display, &hpfButton, &lpfButton,
                                                             &trimButton, &phaseButton })
        addAndMakeVisible (c);

    // ButtonAttachment needs an existing parameter, so a button whose id is not in the tree is
    // left unattached. The ids carry the slot's letter: slot 0 ties its mute button to "muteA",
    // slot 1 to "muteB".
    const auto attach = [this] (const juce::String& id, juce::Button& button) {
        if (processor.parameters.getParameter (id) != nullptr)
            attachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
                processor.parameters, id, button));
    };
    attach ("mute" + suffix(), muteButton);
    attach ("hpfOn" + suffix(), hpfButton);
    attach ("lpfOn" + suffix(), lpfButton);
    attach ("trimOn" + suffix(), trimButton);
    attach ("phase" + suffix(), phaseButton);

    nameButton.onClick = [this] { showIRMenu(); };
    openButton.onClick = [this] { chooseIR(); };
    prevButton.onClick = [this] { selectPrevious(); };
    nextButton.onClick = [this] { selectNext(); };

    // The fraction is stored before the flag is raised, so the timer that sees the flag finds the
    // new value. Each slot has its own flag, so trimming one does not mark the other.
    display.onTrimChange = [this] (float fraction) {
        processor.slotRefs[(size_t) slot].trim = std::clamp (fraction, 0.0f, 1.0f);
        // The processor's timer re-applies the IR with the new tail cut.
        (slot == 0 ? processor.trimDirtyA : processor.trimDirtyB).store (true);
    };
    // Switch and frequency are both sent on each change, with no gesture around them. A slope
    // change further down is a single step and gets a begin and end of its own.
    display.onHpfChange = [this] (bool on, float hz) {
        setParameter ("hpfOn" + suffix(), on ? 1.0f : 0.0f, false);
        setParameter ("hpfFreq" + suffix(), hz, false);
    };
    display.onLpfChange = [this] (bool on, float hz) {
        setParameter ("lpfOn" + suffix(), on ? 1.0f : 0.0f, false);
        setParameter ("lpfFreq" + suffix(), hz, false);
    };
    display.onHpfSlopeChange = [this] (int s) { setParameter ("hpfSlope" + suffix(), (float) s, true); };
    display.onLpfSlopeChange = [this] (int s) { setParameter ("lpfSlope" + suffix(), (float) s, true); };
    // Puts the parameter id together from its parts: highPass true and slope false in slot 0 gives
    // "hpfFreqA".
    display.onResetFilter = [this] (bool highPass, bool slope) {
        resetParameterToDefault (juce::String (highPass ? "hpf" : "lpf") + (slope ? "Slope" : "Freq") + suffix());
    };
}

SlotComponent::~SlotComponent() = default;

juce::String SlotComponent::suffix() const
{
    return slot == 0 ? "A" : "B";
}

// plainValue is in the parameter's own unit, such as hertz. An ExactFloatParameter takes it as it
// is; for others it is converted to 0..1 first, so with a linear range of 0 to 3 a value of 2 is
// sent as about 0.667. An unknown id is ignored. With gesture set, the change is wrapped in a
// begin and end, which tells the host that it is one complete edit.
void SlotComponent::setParameter (const juce::String& id, float plainValue, bool gesture)
{
    auto* parameter = processor.parameters.getParameter (id);
    if (parameter == nullptr)
        return;

    auto* exact = dynamic_cast<tarnwell::ExactFloatParameter*> (parameter);
    if (gesture)
        parameter->beginChangeGesture();
    // A frequency dragged on the display is kept as dragged, not as its 0..1 neighbour.
    if (exact != nullptr)
        exact->setPlainValueNotifyingHost (plainValue);
    else
        parameter->setValueNotifyingHost (std::clamp (parameter->convertTo0to1 (plainValue), 0.0f, 1.0f));
    if (gesture)
        parameter->endChangeGesture();
}

void SlotComponent::resetParameterToDefault (const juce::String& id)
{
    auto* parameter = processor.parameters.getParameter (id);
    if (parameter == nullptr)
        return;

    parameter->beginChangeGesture();
    // The two defaults are in different units: plainDefault feeds the plain setter, while
    // getDefaultValue is already 0..1 and needs no conversion.
    if (auto* exact = dynamic_cast<tarnwell::ExactFloatParameter*> (parameter))
        exact->setPlainValueNotifyingHost (exact->plainDefault());
    else
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
    parameter->endChangeGesture();
}

//==============================================================================
void SlotComponent::rebuildIRList()
{
    // Factory rows must come first and in the order of listFactoryIrs, because buildIRMenu uses a
    // catalogue row number as a position in this list. currentIndex is not adjusted here, so it
    // may point at a different entry until refreshFromSlot or selectIR sets it again.
    irList.clear();
    for (const auto& ir : listFactoryIrs())
        irList.push_back ({ ir.file, ir.collection, true, ir.data, ir.size, {} });

    for (const auto& path : processor.recentUserIrs)
    {
        const juce::File file (path);
        irList.push_back ({ file.getFileName(), file.getParentDirectory().getFullPathName(), false, nullptr, 0, file });
    }
}

// Reads the processor's slot record and changes nothing in the processor; what it writes is the
// name, the picture, the arrows and currentIndex. The position is searched afresh each time, so
// this also puts things right after the list has been rebuilt.
void SlotComponent::refreshFromSlot()
{
    const auto& ref = processor.slotRefs[(size_t) slot];
    const int count = (int) irList.size();

    if (ref.status == SlotRef::Empty)
    {
        nameButton.setButtonText ("No IR / Bypass");
        display.clear();
        currentIndex = -1;
        // From an empty slot a single entry is somewhere to step to, while a filled slot, at the
        // end of this method, needs two.
        prevButton.setEnabled (count >= 1);
        nextButton.setEnabled (count >= 1);
        return;
    }

    const bool missing = ref.status == SlotRef::Missing;
    nameButton.setButtonText ((missing ? utf8 ("\xe2\x9a\xa0  ") : juce::String()) + ref.name);

    currentIndex = -1;
    // Factory entries are matched by file name and user entries by path, and the kinds are never
    // mixed, so a user file that shares a factory name is not taken for it. Without a match
    // currentIndex stays -1, as for a user IR that is no longer in the recent list.
    for (int i = 0; i < count && currentIndex < 0; ++i)
    {
        const auto& entry = irList[(size_t) i];
        if (ref.bundled ? (entry.factory && entry.label == ref.id)
                        : (! entry.factory && ref.path.isNotEmpty() && entry.file == juce::File (ref.path)))
            currentIndex = i;
    }

    if (missing)
    {
        display.clear();
    }
    else if (ref.bundled)
    {
        // The factory data is reached through the list entry, so without a match there is nothing
        // to draw.
        if (currentIndex >= 0)
            display.loadFromMemory (irList[(size_t) currentIndex].data, (size_t) irList[(size_t) currentIndex].size);
        else
            display.clear();
    }
    else
    {
        // The pool is tried before the disk, so an IR held there can be drawn even if its file has
        // been moved. The file is the fallback, and needs an absolute path that still exists.
        const auto pooled = processor.irPool.find (ref.id);
        if (pooled != processor.irPool.end() && pooled->second.getSize() > 0)
        {
            // The pool's copy is 32-bit; the facts name the depth of the file it came from.
            const auto bits = processor.irFileBitDepths.find (ref.id);
            display.loadFromMemory (pooled->second.getData(), pooled->second.getSize(),
                                    bits != processor.irFileBitDepths.end() ? bits->second : 0);
        }
        else if (juce::File::isAbsolutePath (ref.path) && juce::File (ref.path).existsAsFile())
            display.loadFromFile (juce::File (ref.path));
        else
            display.clear();
    }

    // The display has a lower limit of 0.02, while onTrimChange can store less: a stored 0 is
    // drawn as 0.02 and the slot's own value stays 0.
    display.trimFraction = std::clamp (ref.trim, 0.02f, 1.0f);
    display.repaint();
    prevButton.setEnabled (count >= 2);
    nextButton.setEnabled (count >= 2);
}

void SlotComponent::syncFilterControls()
{
    auto& tree = processor.parameters;
    // Reads a parameter's current plain value. For a missing parameter the fallback applies:
    // switches read as off, and frequencies keep what the display already has.
    const auto raw = [&] (const char* name, float fallback) {
        const auto* value = tree.getRawParameterValue (name + suffix());
        return value != nullptr ? value->load() : fallback;
    };
    // Rounds before limiting to 0..3, so 1.9 becomes 2 where a bare cast would give 1, and 7
    // becomes 3.
    const auto slope = [&] (const char* name) {
        return std::clamp ((int) std::nearbyint (raw (name, 1.0f)), 0, 3);
    };

    display.hpfOn = raw ("hpfOn", 0.0f) > 0.5f;
    display.hpfFreq = raw ("hpfFreq", display.hpfFreq);
    display.lpfOn = raw ("lpfOn", 0.0f) > 0.5f;
    display.lpfFreq = raw ("lpfFreq", display.lpfFreq);
    // Without this check a missing parameter would return JUCE's default range, and the display's
    // limits would turn into 0 and 1.
    if (tree.getParameter ("hpfFreq" + suffix()) != nullptr)
    {
        const auto range = tree.getParameterRange ("hpfFreq" + suffix());
        display.hpfMin = range.start;
        display.hpfMax = range.end;
    }
    if (tree.getParameter ("lpfFreq" + suffix()) != nullptr)
    {
        const auto range = tree.getParameterRange ("lpfFreq" + suffix());
        display.lpfMin = range.start;
        display.lpfMax = range.end;
    }
    display.hpfSlope = slope ("hpfSlope");
    display.lpfSlope = slope ("lpfSlope");

    display.trimOn = raw ("trimOn", 0.0f) > 0.5f;
    display.headTrimOn = processor.isHeadTrimOn();
    display.repaintIfChanged();
}

// Returns whether the processor took the IR, which step relies on to decide whether to go on. An
// index outside the list returns false and changes nothing.
bool SlotComponent::selectIR (int index)
{
    if (index < 0 || index >= (int) irList.size())
        return false;

    // Held as a copy, so that it stays valid even if a call further down leads to irList being
    // rebuilt.
    const auto entry = irList[(size_t) index];
    currentIndex = index;
    nameButton.setButtonText (entry.label);
    // Has to be read before the load, which may itself make slot B ready; afterwards a first IR
    // could not be told from a replacement.
    const bool slotBWasReady = processor.slotReady[1].load();

    bool loaded = false;
    if (entry.factory)
    {
        display.loadFromMemory (entry.data, (size_t) entry.size);
        loaded = processor.loadSlotIrFromMemory (entry.data, (size_t) entry.size, slot == 0, entry.label);
    }
    else
    {
        display.loadFromFile (entry.file);
        loaded = processor.loadUserIrFile (slot, entry.file);
    }

    // A failed load leaves the slot as it was; so must its name and picture.
    if (! loaded)
        refreshFromSlot();

    prevButton.setEnabled (irList.size() >= 2);
    nextButton.setEnabled (irList.size() >= 2);

    if (loaded && slot == 1 && ! slotBWasReady && onFirstIrInSlotB)
        onFirstIrInSlotB();

    return loaded;
}

void SlotComponent::selectPrevious()
{
    step (-1);
}

void SlotComponent::selectNext()
{
    step (+1);
}

void SlotComponent::step (int direction)
{
    // A failed load puts the list position back, so stepping onto an unreadable
    // entry (a recent file since moved) would stay there: walk on past it instead.
    const int count = (int) irList.size();
    // From a current entry the walk tries each other entry once and stops short of its start: with
    // 5 entries and position 4, next tries 0, 1, 2, 3. An empty list gives no tries, so the modulo
    // never divides by 0.
    const int tries = currentIndex >= 0 ? count - 1 : count;
    // With nothing selected the walk starts from 0, so next tries entry 1 first, previous tries
    // the last one, and entry 0 is the final try either way.
    int i = std::max (currentIndex, 0);
    for (int n = 0; n < tries; ++n)
    {
        // Adding count keeps the sum from going negative: back from 0 in a list of 5 is (0 - 1 +
        // 5) % 5 = 4. i is kept apart from currentIndex because a failed selectIR resets the
        // latter.
        i = (i + direction + count) % count;
        if (selectIR (i))
            return;
    }
}

//==============================================================================
juce::StringArray SlotComponent::folderLabels (const juce::StringArray& folders)
{
    // Gives each folder the shortest tail that no other folder in the list shares.
    // "/a/Rooms/Small" and "/b/Halls/Small" become "Rooms/Small" and "Halls/Small", and a folder
    // with a last part of its own shows just that. Labels come back in the order of folders, which
    // buildIRMenu needs to index both with the same number.
    std::vector<juce::StringArray> parts;
    for (const auto& folder : folders)
        parts.push_back (pathParts (folder));

    juce::StringArray labels;
    for (size_t i = 0; i < parts.size(); ++i)
    {
        const auto& own = parts[i];
        juce::String label = folders[(int) i]; // also for a path without parts
        for (int n = 1; n <= own.size(); ++n)
        {
            const auto candidate = lastParts (own, n);
            // The count includes the folder itself, so 1 means the tail is unique and 2 or more
            // that another folder ends the same way.
            const auto sharing = std::count_if (parts.begin(), parts.end(),
                                                [&] (const auto& other) { return lastParts (other, n) == candidate; });
            if (sharing < 2)
            {
                label = candidate;
                break;
            }
            // "/x/Small" and "/y/Small" end here at n = 1: two parts would already be everything,
            // so both keep their full path.
            if (n + 1 >= own.size())
                break; // the tail would be the whole path: show the full path
        }
        labels.add (label);
    }
    return labels;
}

// Item ids are list positions plus one, because JUCE reports 0 for a menu closed without a choice;
// handleMenuResult takes the one off again.
juce::PopupMenu SlotComponent::buildIRMenu()
{
    juce::StringArray folders;
    for (const auto& entry : irList)
        if (! entry.factory)
            folders.addIfNotAlreadyThere (entry.group);

    juce::PopupMenu menu;
    menu.addItem (kClearSlotId, utf8 ("\xe2\x9c\x95  No cabinet (clear)"));
    menu.addSeparator();

    // Makers, then collections, as runs of consecutive catalogue rows.
    const auto factory = listFactoryIrs();
    // There is no increment here: the inner loops consume at least the row at makerStart, and the
    // end of the body moves makerStart to the first row of the next maker. Rows X/1, X/1, X/2, Y/1
    // give a menu X with two submenus, then a menu Y with one.
    for (size_t makerStart = 0; makerStart < factory.size();)
    {
        juce::PopupMenu makerMenu;
        bool makerTicked = false;
        size_t i = makerStart;
        while (i < factory.size() && factory[i].maker == factory[makerStart].maker)
        {
            const size_t collectionStart = i;
            juce::PopupMenu collectionMenu;
            bool collectionTicked = false;
            for (; i < factory.size() && factory[i].maker == factory[makerStart].maker
                   && factory[i].collection == factory[collectionStart].collection;
                 ++i)
            {
                // i counts catalogue rows and currentIndex counts list entries; they can be
                // compared because rebuildIRList puts the factory rows first. The tick is passed
                // up through both submenus, so the way to the current IR is marked at each level.
                const bool ticked = (int) i == currentIndex;
                collectionTicked = collectionTicked || ticked;
                collectionMenu.addItem ((int) i + 1, factory[i].file, true, ticked);
            }
            makerMenu.addSubMenu (factory[collectionStart].collection, collectionMenu, true, nullptr, collectionTicked);
            makerTicked = makerTicked || collectionTicked;
        }
        menu.addSubMenu (factory[makerStart].maker, makerMenu, true, nullptr, makerTicked);
        makerStart = i;
    }

    // With no user files in the list, both the folder menus and the entry for clearing the recent
    // list are left out.
    if (! folders.isEmpty())
    {
        menu.addSeparator();
        const auto labels = folderLabels (folders);
        const bool currentIsUser = currentIndex >= 0 && currentIndex < (int) irList.size()
                                && ! irList[(size_t) currentIndex].factory;
        for (int f = 0; f < folders.size(); ++f)
        {
            juce::PopupMenu folderMenu;
            for (size_t i = 0; i < irList.size(); ++i)
                if (! irList[i].factory && irList[i].group == folders[f])
                    folderMenu.addItem ((int) i + 1, irList[i].label, true, (int) i == currentIndex);

            const bool ticked = currentIsUser && irList[(size_t) currentIndex].group == folders[f];
            // An empty folder path has no parts and would give an empty label, so it is shown as
            // "User".
            menu.addSubMenu (folders[f].isEmpty() ? juce::String ("User") : labels[f], folderMenu, true, nullptr, ticked);
        }
        menu.addSeparator();
        menu.addItem (kClearRecentId, "Clear recent list");
    }
    return menu;
}

void SlotComponent::showIRMenu()
{
    if (irList.empty())
        return;

    // The menu closes some time after this method has returned, and the component may have been
    // deleted by then; the SafePointer turns null in that case and the result is dropped.
    buildIRMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&nameButton),
                                 [safeThis = juce::Component::SafePointer<SlotComponent> (this)] (int result) {
                                     if (safeThis != nullptr)
                                         safeThis->handleMenuResult (result);
                                 });
}

// The two special ids are tested first, because the last branch takes any positive result for a
// list position. A 0 from a dismissed menu matches no branch and does nothing.
void SlotComponent::handleMenuResult (int result)
{
    if (result == kClearRecentId)
    {
        // Empties and saves the recent list but leaves the slot's IR alone. irList is not rebuilt
        // here, so the old entries stay in it until rebuildIRList runs.
        processor.recentUserIrs.clear();
        processor.saveRecentUserIrs();
        processor.irListChangeCount.fetch_add (1);
        if (onIrListChanged)
            onIrListChanged();
    }
    else if (result == kClearSlotId)
    {
        processor.clearSlot (slot);
        refreshFromSlot();
        if (onIrListChanged)
            onIrListChanged();
    }
    else if (result >= 1)
    {
        selectIR (result - 1);
    }
}

//==============================================================================
void SlotComponent::chooseIR()
{
    // The program's own chooser, which can also pick a folder here.
    chooser = std::make_unique<quillstrand::appkit::FilePicker> ("Select an IR (or a folder of IRs)", lastFolder, kIrWildcard);
    // launchAsync returns before anything is chosen, which is why the chooser lives in a member
    // and the callback checks that the component still exists. An empty File changes nothing.
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::canSelectDirectories,
                          [safeThis = juce::Component::SafePointer<SlotComponent> (this)] (const juce::File& chosen) {
                              if (safeThis != nullptr && chosen != juce::File())
                                  safeThis->openChosen (chosen);
                          });
}

// Choosing one file takes in the other IRs of its folder as well, so the arrows can step through
// its neighbours. Choosing a folder loads its first file. The folder is remembered even when it
// holds no IR, and the next chooser starts there.
void SlotComponent::openChosen (const juce::File& chosen)
{
    const auto folder = chosen.isDirectory() ? chosen : chosen.getParentDirectory();
    lastFolder = folder;

    // Hidden files stay out, as the chooser leaves them out of its list: a folder copied
    // from another system may hold "._Room.wav" companions that only look like IRs.
    struct Named
    {
        juce::String name, path;
    };
    std::vector<Named> files;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false, kIrWildcard))
        files.push_back ({ file.getFileName(), file.getFullPathName() });
    // Natural order puts "Room 2" before "Room 10", and it also decides which file a chosen folder
    // loads.
    std::sort (files.begin(), files.end(), [] (const Named& a, const Named& b) { return a.name.compareNatural (b.name) < 0; });

    // An empty File can only come from a folder without matching files; a file chosen directly is
    // used as it is.
    const auto target = chosen.isDirectory() ? (files.empty() ? juce::File() : juce::File (files.front().path)) : chosen;
    if (target == juce::File())
    {
        if (notify)
            notify ("No IR loaded", folder.getFullPathName() + " holds no WAV, AIFF or FLAC file.");
        return;
    }

    juce::StringArray paths;
    paths.ensureStorageAllocated ((int) files.size() + 1);
    for (const auto& file : files)
        paths.add (file.path);
    // A folder of more than the list's 50 files pushes its early ones out again; the file
    // the user chose must still load, so it goes last and ends first.
    const auto chosenAt = paths.indexOf (target.getFullPathName());
    // With 80 files and a limit of 50, positions 0 to 29 would be pushed out, so a file at 10 is
    // added again at the end and one at 30 is not. A negative position means the folder scan left
    // the chosen file out, for example because it is hidden.
    if (chosenAt < 0 || chosenAt < paths.size() - kMaxRecentUserIrs)
        paths.add (target.getFullPathName());
    // One change of the list, written once, whatever the folder holds.
    processor.addRecentIrs (paths);

    rebuildIRList();
    if (onIrListChanged)
        onIrListChanged();

    // The position is looked up after the list has been rebuilt and onIrListChanged has run, since
    // an index found earlier might belong to another entry by now.
    for (size_t i = 0; i < irList.size(); ++i)
        if (! irList[i].factory && irList[i].file == target)
        {
            selectIR ((int) i);
            break;
        }
}

//==============================================================================
void SlotComponent::resized()
{
    // At 300 by 200 the content is 284 wide: a header row of 30 at y 6, the display 120 high from
    // y 42, and the toggles 26 high from y 168, which leaves 6 at the bottom.
    const int width = getWidth(), height = getHeight();
    const int m = width >= 17 ? width - 16 : 0;
    const int left = 8, right = 8 + m;
    const int rowHeight = std::max (std::min (height - 12, 30), 0);
    const int top = 6;

    int x = left;
    if (muteButton.isVisible())
    {
        const int w = std::min (m, 30);
        muteButton.setBounds (x, top, w, rowHeight);
        // The gap of 8 shrinks when there is less room, so x never passes the right edge.
        x += w + std::min (8, right - x - w);
    }

    int r = right;
    // Hands out room from the right edge inwards, so the order of the calls is both the position
    // and the priority: in a narrow slot next keeps its width longest, then prev, then open. The
    // name button gets whatever is left between x and r.
    const auto takeFromRight = [&] (int wanted) {
        const int w = std::max (std::min (wanted, r - x), 0);
        r -= w;
        return w;
    };
    const int nextWidth = takeFromRight (30);
    nextButton.setBounds (r, top, nextWidth, rowHeight);
    const int prevWidth = takeFromRight (30);
    prevButton.setBounds (r, top, prevWidth, rowHeight);
    const int openPlace = takeFromRight (52);
    openButton.setBounds (r + 3, top + 2, std::max (openPlace - 6, 0), std::max (rowHeight - 4, 0));
    const int nameRoom = r - x;
    nameButton.setBounds (x, top, nameRoom >= 9 ? nameRoom - 8 : 0, rowHeight);

    // The toggles and gaps take their height before the display, so a low slot loses the picture
    // first: at height 60, 18 pixels remain below the header, 6 go to the gap, 12 to the toggles
    // and none to the display.
    int rest = std::max (height - 12 - rowHeight, 0);
    const int gap1 = std::min (6, rest);
    rest -= gap1;
    const int toggleHeight = std::min (26, rest);
    rest -= toggleHeight;
    const int gap2 = std::min (6, rest);
    rest -= gap2;
    const int displayTop = top + rowHeight + gap1;
    display.setBounds (left, displayTop, m, rest);

    const int toggleTop = displayTop + rest + gap2;
    // A hidden phase button gives its column to the others. The last visible toggle takes what
    // remains rather than b, which uses up the rounding: 286 over four gives 71, 71, 71 and 73.
    const int b = m / (phaseButton.isVisible() ? 4 : 3);
    int tx = left, remaining = m;
    const auto place = [&] (juce::Component& c, int wanted) {
        const int w = std::min (remaining, wanted);
        c.setBounds (tx, toggleTop, w, toggleHeight);
        tx += w;
        remaining -= w;
    };
    place (hpfButton, b);
    place (lpfButton, b);
    if (phaseButton.isVisible())
    {
        place (trimButton, b);
        place (phaseButton, remaining);
    }
    else
    {
        place (trimButton, remaining);
    }
}
