/*
 * Runs the preset menu: it lists factory presets and user files, builds the menu from them and
 * carries out the chosen id by loading, saving, deleting, exporting or importing through the
 * processor. The processor's name and factory flag, together with currentUserFile, decide which
 * preset is current, so code that replaces the sound settles these before the header is refreshed.
 * Dialogs, menus and file choosers are asynchronous; their callbacks go through a weak reference
 * because this object may be gone when they answer.
 */
#include "editor/PresetActions.h"

#include "appkit/DesktopLauncher.h"
#include "appkit/Dialog.h"
#include "convolution/RegularFile.h"
#include "processor/TarnwellAudioProcessor.h"

#include <cstring>

using quillstrand::appkit::presetmenu::Item;
using quillstrand::appkit::presetmenu::Model;

namespace
{
constexpr juce::int64 kLargestPresetFile = 268435456;   // 256 MiB
const juce::String kProductGroup { "Halvorne" };

juce::String quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}

juce::String couldNotWrite (const juce::File& file, const FileWriteResult& result)
{
    return "Could not write " + file.getFullPathName() + (result.error.isNotEmpty() ? ": " + result.error : juce::String()) + ".";
}

Item command (const juce::String& label, int id, bool enabled = true, bool ticked = false)
{
    return { Item::command, label, id, enabled, ticked, {} };
}

Item separator()
{
    return { Item::separator, {}, 0, true, false, {} };
}

Item header (const juce::String& label)
{
    return { Item::sectionHeader, label, 0, true, false, {} };
}

bool anyTicked (const std::vector<Item>& items)
{
    return std::any_of (items.begin(), items.end(), [] (const Item& i) { return i.ticked; });
}

// A sub-menu of factory presets only stands in its parent's place, so they list
// directly under the "Factory" header.
std::vector<Item> flattened (const std::vector<Item>& items)
{
    std::vector<Item> out;
    for (const auto& item : items)
    {
        // The emptiness test matters because all_of is true for an empty list. A parent whose
        // children have ids 100 and 101 is replaced by those two items; the placeholder id -1 of
        // an empty \"User\" group is out of range, so that group stays a sub-menu.
        const auto onlyFactory = item.kind == Item::subMenu && ! item.children.empty()
            && std::all_of (item.children.begin(), item.children.end(), [] (const Item& c) {
                   return c.kind == Item::command && c.id >= 100 && c.id <= 99999;
               });
        if (onlyFactory)
            out.insert (out.end(), item.children.begin(), item.children.end());
        else
            out.push_back (item);
    }
    return out;
}

// Calls itself for sub-menus, so nesting may be of any depth.
void addToMenu (juce::PopupMenu& menu, const std::vector<Item>& items)
{
    for (const auto& item : items)
    {
        switch (item.kind)
        {
            case Item::command:
                if (item.id == PresetActions::saveAsId)
                    continue;   // added below with "Save" before it
                menu.addItem (item.id, item.label, item.enabled, item.ticked);
                break;
            case Item::subMenu:
            {
                juce::PopupMenu sub;
                addToMenu (sub, item.children);
                menu.addSubMenu (item.label, sub, item.enabled, nullptr, item.ticked);
                break;
            }
            case Item::separator: menu.addSeparator(); break;
            case Item::sectionHeader: menu.addSectionHeader (item.label); break;
            default: break;
        }
    }
}
} // namespace

PresetActions::PresetActions (TarnwellAudioProcessor& p, Callbacks c)
    : presetsFolder (presetsDirectory()),
      trashFolder (quillstrand::appkit::homeTrashFolder()),
      processor (p),
      callbacks (std::move (c))
{
    notify = [] (const juce::String& title, const juce::String& text, bool warning) {
        quillstrand::appkit::showNotice (warning ? juce::MessageBoxIconType::WarningIcon : juce::MessageBoxIconType::InfoIcon,
                                         title, text);
    };
    confirm = [this] (const juce::String& title, const juce::String& text, const juce::String& yes, std::function<void (bool)> answer) {
        auto window = std::make_unique<quillstrand::appkit::Dialog> (title, text, juce::MessageBoxIconType::WarningIcon);
        window->addButton (yes, 1, juce::KeyPress (juce::KeyPress::returnKey));
        window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
        auto* shown = window.get();
        showDialog (std::move (window), [this, shown, answer = std::move (answer)] (int result) {
            // The dialog is released before the answer runs, because the answer may open another
            // one. The pointer comparison keeps a dialog that has already taken this one's place
            // from being destroyed.
            if (dialog.get() == shown)
                dialog.reset();
            answer (result == 1);
        });
    };
    // This calls showModel before the constructor has returned, so the callback must not rely on
    // its owner already holding a pointer to this object.
    rescanPresets();
}

PresetActions::~PresetActions()
{
    // An open dialog or chooser is closed first, while the other members still exist.
    dialog.reset();
    chooser.reset();
}

//==============================================================================
juce::File PresetActions::currentPresetFile() const
{
    if (processor.presetIsFactory)
        return {};

    // Once a file is remembered, the search by name below is not used. A preset loaded from
    // outside the presets folder, or one whose file has vanished, yields no file, so Save and
    // Delete have nothing to act on.
    if (currentUserFile != juce::File())
        return currentUserFile.existsAsFile() && currentUserFile.isAChildOf (presetsFolder) ? currentUserFile : juce::File();

    // Only the name survives a restart. A name that had to change to become a file name
    // ("AC/DC" in "ACDC.halvorne") is found through the file it was saved under.
    const auto& name = processor.presetMeta.name;
    const auto stem = presetFileStem (name);
    juce::File match;
    int matches = 0;
    for (const auto& file : userPresetFiles)
    {
        const auto fileName = file.getFileNameWithoutExtension();
        if (fileName == name || fileName == stem)
        {
            match = file;
            ++matches;
        }
    }
    // Two candidates, for instance one file matching the name and another matching its stem, count
    // as no match: Save or Delete could otherwise hit the wrong file.
    return matches == 1 ? match : juce::File();
}

bool PresetActions::isModified() const
{
    // Without a baseline there is nothing to compare with, so the sound counts as unmodified.
    if (processor.baselineText.isEmpty())
        return false;

    // Writing the sound out for its fingerprint is dear and the refresh asks on every tick:
    // the fingerprint is taken again only when the sound's exact bytes moved.
    const auto sound = Sound::fromProcessor (processor);
    juce::MemoryOutputStream bytes (soundBytes.getSize() + 64);
    sound.params.writeToStream (bytes);
    // These bytes decide whether soundText is still current. A slot field that the sound text
    // depends on has to be written here as well, or a change to it would go unnoticed.
    for (const auto* slot : { &sound.slotA, &sound.slotB })
    {
        bytes.writeInt (slot->status);
        bytes.writeBool (slot->bundled);
        bytes.writeString (slot->id);
        bytes.writeString (slot->name);
        bytes.writeString (slot->path);
        bytes.writeFloat (slot->trim);
    }
    // The sizes are compared first, so memcmp never reads past the shorter block.
    if (! soundTextKnown || bytes.getDataSize() != soundBytes.getSize()
        || std::memcmp (bytes.getData(), soundBytes.getData(), bytes.getDataSize()) != 0)
    {
        soundBytes = bytes.getMemoryBlock();
        soundText = processor.currentSoundText();
        soundTextKnown = true;
    }
    // The verdict comes from the texts, not the bytes: different bytes merely cause the text to be
    // taken again.
    return processor.baselineText != soundText;
}

Model PresetActions::buildPresetItems() const
{
    // currentKind is 1 for the default sound, 2 for a factory preset and 3 for a user file; for 2
    // and 3, currentIndex is the position in factoryPresets or userPresetFiles. applyPresetStep
    // takes the same pairs, so the two must agree.
    Model model;
    if (! factoryPresets.empty())
        model.groups.push_back (kProductGroup);
    // The 0 is the index of the single group pushed above.
    for (const auto& preset : factoryPresets)
        model.factory.push_back ({ 0, preset.name });
    for (const auto& file : userPresetFiles)
        model.user.push_back (file.getFileNameWithoutExtension());

    const auto& name = processor.presetMeta.name;
    model.currentName = name.isEmpty() ? juce::String ("(Custom)") : name;

    if (processor.presetIsFactory)
    {
        if (name == kDefaultSoundName)
        {
            model.currentKind = 1;
            model.currentName = model.defaultLabel;
        }
        else
        {
            for (size_t i = 0; i < factoryPresets.size(); ++i)
            {
                if (factoryPresets[i].name == name)
                {
                    model.currentKind = 2;
                    model.currentIndex = (int) i;
                    break;
                }
            }
        }
    }
    else
    {
        // The file, not the name, says which user preset is current.
        const auto current = currentPresetFile();
        // A file that is not in the list, such as one imported from another folder, gets -1 and is
        // not marked as current.
        const auto index = current != juce::File() ? userPresetFiles.indexOf (current) : -1;
        if (index >= 0)
        {
            model.currentKind = 3;
            model.currentIndex = index;
        }
    }

    model.modified = isModified();
    return model;
}

void PresetActions::refreshPresetHeader()
{
    // The key joins what the header depends on, so that a frequent refresh rebuilds the model only
    // after a change. A modified user preset \"Warm\" gives \"Warm|01|\" followed by its file
    // path.
    const auto key = processor.presetMeta.name + "|" + juce::String ((int) processor.presetIsFactory)
                   + juce::String ((int) isModified()) + "|" + currentPresetFile().getFullPathName();
    if (key == headerKey)
        return;
    headerKey = key;
    if (callbacks.showModel)
        callbacks.showModel (buildPresetItems());
}

void PresetActions::rescanPresets()
{
    // The factory list has to be read first, since the user files are filtered against it.
    factoryPresets = listFactoryPresets();

    userPresetFiles.clear();
    for (const auto& file : presetsFolder.findChildFiles (juce::File::findFiles, false, presetWildcard()))
    {
        const auto name = file.getFileNameWithoutExtension();
        const auto factoryName = std::any_of (factoryPresets.begin(), factoryPresets.end(),
                                              [&name] (const FactoryPreset& f) { return f.name == name; });
        // A user file with exactly the name of a factory preset is left out of the list, and so
        // out of the menu.
        if (! factoryName)
            userPresetFiles.add (file);
    }
    // Menu ids and currentIndex are positions in this sorted list, so it must not be reordered
    // separately from the model.
    sortPresetFiles (userPresetFiles.begin(), userPresetFiles.end());

    // The key does not cover the lists themselves: a file added to the folder would leave it
    // unchanged. Clearing it forces the new model out.
    headerKey.clear();
    refreshPresetHeader();
}

//==============================================================================
std::vector<Item> PresetActions::presetMenuItems() const
{
    const auto model = buildPresetItems();
    std::vector<Item> items;
    items.push_back (command (model.defaultLabel, defaultId, true, model.currentKind == 1));

    items.push_back (separator());
    items.push_back (header ("Factory"));
    // The id -1 belongs to a disabled placeholder.
    if (model.groups.empty())
        items.push_back (command ("(none yet)", -1, false));
    for (size_t g = 0; g < model.groups.size(); ++g)
    {
        Item group { Item::subMenu, model.groups[g], 0, true, false, {} };
        // The id counts through the whole factory list, not within the group, so subtracting
        // factoryBase gives the index into factoryPresets directly.
        for (size_t i = 0; i < model.factory.size(); ++i)
            if (model.factory[i].group == (int) g)
                group.children.push_back (command (model.factory[i].name, factoryBase + (int) i, true,
                                                   model.currentKind == 2 && model.currentIndex == (int) i));
        // The parent carries a tick too, so the current preset can be traced without opening the
        // sub-menu.
        group.ticked = anyTicked (group.children);
        items.push_back (group);
    }

    items.push_back (separator());
    Item user { Item::subMenu, "User", 0, true, false, {} };
    for (size_t i = 0; i < model.user.size(); ++i)
        user.children.push_back (command (model.user[i], userBase + (int) i, true,
                                          model.currentKind == 3 && model.currentIndex == (int) i));
    if (user.children.empty())
        user.children.push_back (command ("(none saved yet)", -1, false));
    user.ticked = anyTicked (user.children);
    items.push_back (user);

    const auto hasCurrent = model.currentKind >= 1 && model.currentKind <= 3;
    const auto userCurrent = model.currentKind == 3 && model.currentIndex >= 0;
    items.push_back (separator());
    // Revert needs both a current preset to return to and a change to undo.
    items.push_back (command (hasCurrent ? "Revert to " + quoted (model.currentName) : juce::String ("Revert"),
                              revertId, hasCurrent && model.modified));
    items.push_back (command ("Save as...", saveAsId));
    items.push_back (command (hasCurrent ? "Delete " + quoted (model.currentName) : juce::String ("Delete"),
                              deleteId, userCurrent));
    items.push_back (command ("Show the presets folder", showFolderId));
    // The ticks and ids of flattened items are unchanged; they merely move up one level.
    return flattened (items);
}

juce::PopupMenu PresetActions::presetMenu() const
{
    const auto items = presetMenuItems();
    juce::PopupMenu menu;
    for (size_t i = 0; i < items.size(); ++i)
    {
        // Items are added one at a time so that \"Save\" can be slipped in just before \"Save
        // as...\". It is enabled only when the current preset has a file of its own in the presets
        // folder.
        if (items[i].kind == Item::command && items[i].id == saveAsId)
        {
            menu.addItem (saveId, "Save", currentPresetFile() != juce::File() && ! processor.presetIsFactory);
            menu.addItem (saveAsId, items[i].label, items[i].enabled);
            continue;
        }
        addToMenu (menu, { items[i] });
    }
    menu.addSeparator();
    menu.addItem (exportId, "Export preset...");
    menu.addItem (importId, "Import preset...");
    return menu;
}

void PresetActions::showPresetMenu (juce::Component& anchor, juce::LookAndFeel* menuLook)
{
    auto menu = presetMenu();
    menu.setLookAndFeel (menuLook);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&anchor),
                        [weak = juce::WeakReference<PresetActions> (this)] (int result) {
                            if (auto* self = weak.get())
                                self->handleMenuResult (result);
                        });
}

// The fixed commands are tested before the two id ranges. Conditions that enabled an item are
// checked again here where acting wrongly would touch a file, since the state can change while the
// menu is open.
void PresetActions::handleMenuResult (int result)
{
    if (result == defaultId)
    {
        applyPresetStep (1, -1);
    }
    else if (result == saveAsId)
    {
        promptSavePreset (uniquePresetName (processor.presetMeta.name));
    }
    else if (result == deleteId)
    {
        if (! processor.presetIsFactory && currentPresetFile() != juce::File())
            deleteCurrentPreset();
    }
    else if (result == showFolderId)
    {
        if (presetsFolder.createDirectory())
            quillstrand::appkit::launcher::revealPath (presetsFolder, [weak = juce::WeakReference<PresetActions> (this)] (const juce::String& problem) {
                if (auto* self = weak.get(); self != nullptr && self->notify)
                    self->notify ("Presets folder not shown", problem, true);
            });
    }
    else if (result == revertId)
    {
        // The model is built anew to learn what is current at this moment. A user preset is read
        // from its file again, the others go through applyPresetStep, and with no current preset
        // nothing happens.
        const auto model = buildPresetItems();
        if (model.currentKind == 3)
            loadPresetFile (currentPresetFile());
        else if (model.currentKind == 1 || model.currentKind == 2)
            applyPresetStep (model.currentKind, model.currentIndex);
    }
    else if (result == saveId)
    {
        const auto file = currentPresetFile();
        if (processor.presetIsFactory || file == juce::File())
            return;
        if (! isPresetFile (file))
        {
            // A legacy file is never written: the sound goes to a new file instead.
            promptSavePreset (uniquePresetName (processor.presetMeta.name));
            return;
        }
        auto target = file;
        const auto result = savePresetToFile (processor, target);
        if (result.ok())
        {
            // The saved sound becomes the new baseline, which clears the modified state. The set
            // of files is the same as before, so a header refresh is enough and no rescan is
            // needed.
            processor.settleBaseline();
            refreshPresetHeader();
        }
        else if (notify)
        {
            notify ("Preset not saved", couldNotWrite (target, result), true);
        }
    }
    else if (result == exportId)
    {
        exportPreset();
    }
    else if (result == importId)
    {
        importPreset();
    }
    else if (result >= factoryBase && result < userBase)
    {
        // The range check leaves the upper bound to applyPresetStep: factoryBase + 2 means index
        // 2, and an index past the list is ignored there.
        applyPresetStep (2, result - factoryBase);
    }
    else if (result >= userBase && result - userBase < userPresetFiles.size())
    {
        // The array's index operator returns a copy, so the file stays valid although loading it
        // rescans and clears userPresetFiles.
        loadPresetFile (userPresetFiles[result - userBase]);
    }
}

//==============================================================================
void PresetActions::afterSoundReplaced (bool rebuildLists)
{
    // Callers must have set the factory flag and currentUserFile before coming here, because the
    // rescan at the end reads them and always sends a fresh model to the header.
    if (rebuildLists && callbacks.rebuildIrLists)
        callbacks.rebuildIrLists();
    if (callbacks.refreshSlots)
        callbacks.refreshSlots();
    // The preset brought its own filters: the displays show them at once, not a tick later.
    if (callbacks.syncFilters)
        callbacks.syncFilters();
    if (callbacks.updateUndoButtons)
        callbacks.updateUndoButtons();
    rescanPresets();
}

void PresetActions::applyPresetStep (int kind, int index)
{
    // The default sound is loaded without rebuilding the IR lists; a factory or user preset
    // rebuilds them.
    if (kind == 1)
    {
        processor.loadDefaultPreset();
        currentUserFile = juce::File();
        afterSoundReplaced (false);
    }
    else if (kind == 2)
    {
        if (index < 0 || index >= (int) factoryPresets.size())
            return;
        const auto preset = factoryPresets[(size_t) index];
        // A refused preset returns before currentUserFile is cleared, so the remembered file
        // survives a failed load.
        if (auto error = processor.loadPresetData (preset.data, preset.size, preset.name))
        {
            if (notify)
                notify ("Preset not loaded", preset.name + ": " + error->error, true);
            return;
        }
        currentUserFile = juce::File();
        afterSoundReplaced (true);
    }
    else if (kind == 3)
    {
        if (index >= 0 && index < userPresetFiles.size())
            loadPresetFile (userPresetFiles[index]);
    }
}

bool PresetActions::loadPresetFile (const juce::File& file)
{
    // Cleared first, so that a file refused before parsing does not leave the error of an earlier
    // load behind.
    lastLoadError.reset();

    auto refuse = [this, &file] (const juce::String& why) {
        if (notify)
            notify ("Preset not loaded", file.getFileName() + ": " + why, true);
        return false;
    };

    // An unpacked preset pack may hold a pipe, or a link to a device that never ends.
    juce::MemoryBlock data;
    // The size limit applies to the read itself, and the outcomes other than read end here, before
    // the processor is touched.
    switch (readRegularFile (file, kLargestPresetFile, data))
    {
        case FileReadOutcome::read: break;
        case FileReadOutcome::tooLarge: return refuse ("the file is larger than 256 MiB");
        case FileReadOutcome::notRegularFile: return refuse (file.exists() ? "it is not a regular file" : "the file cannot be read");
        case FileReadOutcome::unreadable: return refuse ("the file cannot be read");
    }

    // The extension alone chooses the reader: a file with the preset extension is parsed as a
    // state document, anything else goes to the legacy import.
    if (file.hasFileExtension (kPresetExtension))
    {
        lastLoadError = processor.loadStateDocument (data.getData(), data.getSize(), false);
        if (lastLoadError.has_value())
        {
            auto text = file.getFileName() + ": " + lastLoadError->error + " at line " + juce::String (lastLoadError->line)
                      + ", column " + juce::String (lastLoadError->column);
            if (lastLoadError->path.isNotEmpty())
                text << " (" << lastLoadError->path << ")";
            if (notify)
                notify ("Preset not loaded", text, true);
            return false;
        }
    }
    else if (lastLoadError = processor.importLegacyPreset (data.getData(), data.getSize()); lastLoadError.has_value())
    {
        // Another program's binary XML, like any file that is no preset, changes nothing.
        return refuse (lastLoadError->error == "NotAPreset" ? juce::String ("not a preset file") : lastLoadError->error);
    }

    // A preset that carries no name takes that of its file, so \"Lead.halvorne\" becomes \"Lead\".
    if (processor.presetMeta.name.isEmpty())
        processor.presetMeta.name = file.getFileNameWithoutExtension();
    processor.presetIsFactory = false;
    // Makes the loaded sound the reference for isModified. This and the fields around it must be
    // set before afterSoundReplaced, whose rescan reads them for the header.
    processor.settleBaseline();
    currentUserFile = file;
    afterSoundReplaced (true);
    return true;
}

juce::String PresetActions::uniquePresetName (const juce::String& name) const
{
    auto base = name.trim();
    // An existing copy number is removed so that suffixes do not pile up: \"Lead (copy 3)\"
    // becomes \"Lead\". The 7 below is the length of \" (copy \", and a tail that is not purely
    // digits, as in \"Lead (copy x)\", is kept as part of the name.
    const auto marker = base.lastIndexOf (" (copy ");
    if (marker >= 0 && base.endsWith (")"))
    {
        const auto number = base.substring (marker + 7, base.length() - 1);
        if (number.isNotEmpty() && number.containsOnly ("0123456789"))
            base = base.substring (0, marker).trimEnd();
    }
    if (base.isEmpty())
        base = "My Preset";

    // The result always carries a number, even if the bare name is free. If copies 1 and 2 exist,
    // it is \"Lead (copy 3)\".
    for (int n = 1;;)
    {
        const auto suffix = " (copy " + juce::String (n) + ")";
        const auto candidate = base + suffix;
        // A long name is cut to fit a file name; the number must stay in it, or every
        // candidate would name the same file.
        if (! presetFileStem (candidate).endsWith (suffix) && base.isNotEmpty())
        {
            // Shortens the base by one character and tries the same number again; n moves on only
            // when a name is taken. Once the base is empty the length test is skipped, so the
            // shortening ends.
            base = base.dropLastCharacters (1).trimEnd();
            continue;
        }
        if (! presetExists (candidate, presetsFolder) && ! candidate.equalsIgnoreCase (kDefaultSoundName))
            return candidate;
        ++n;
    }
}

//==============================================================================
void PresetActions::showDialog (std::unique_ptr<juce::AlertWindow> window, std::function<void (int)> onDismiss)
{
    // There is one dialog at a time: assigning here destroys the one before.
    dialog = std::move (window);
    // The final false leaves deletion to the dialog member, which owns the window; letting the
    // modal state delete it too would free it twice.
    dialog->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [weak = juce::WeakReference<PresetActions> (this), onDismiss = std::move (onDismiss)] (int result) {
                                     // The onDismiss functions capture a plain this, and this test
                                     // is what keeps them from running after the object has been
                                     // destroyed.
                                     if (weak.get() != nullptr)
                                         onDismiss (result);
                                 }),
                             false);
}

void PresetActions::promptSavePreset (const juce::String& proposed)
{
    auto window = std::make_unique<quillstrand::appkit::Dialog> ("Save preset", "Preset name:", juce::MessageBoxIconType::NoIcon);
    window->addTextEditor ("name", proposed.isEmpty() ? juce::String ("My Preset") : proposed);
    window->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    auto* shown = window.get();
    showDialog (std::move (window), [this, shown] (int result) {
        // The name typed is the preset's; typed with the extension, it names the file.
        const auto name = withoutPresetExtension (shown->getTextEditorContents ("name").trim());
        // The typed name has to be read before this, since the text editor goes with the dialog.
        if (dialog.get() == shown)
            dialog.reset();
        if (result != 1 || name.isEmpty())
            return;

        // An empty result means there is no name clash, not that the file was written: saveAs
        // reports a failed write itself. Only a clash leads to the warning below.
        const auto refusal = saveAs (name);
        if (refusal.isEmpty())
            return;

        auto warning = std::make_unique<quillstrand::appkit::Dialog> ("Name already in use", refusal + "\nChoose a different name.",
                                                                      juce::MessageBoxIconType::WarningIcon);
        warning->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
        auto* warningShown = warning.get();
        showDialog (std::move (warning), [this, warningShown, name] (int) {
            if (dialog.get() == warningShown)
                dialog.reset();
            // However the warning is dismissed, the prompt returns with the rejected name in it,
            // ready to be edited.
            promptSavePreset (name);
        });
    });
}

juce::String PresetActions::saveAs (const juce::String& name)
{
    // Case is ignored here, so \"warm\" is refused when a factory preset is called \"Warm\".
    for (const auto& preset : factoryPresets)
        if (preset.name.equalsIgnoreCase (name))
            return quoted (name) + " is a factory preset name.";
    if (presetExists (name, presetsFolder))
        return "A preset named " + quoted (name) + " already exists.";

    presetsFolder.createDirectory();
    auto file = presetFileForName (name, presetsFolder);
    const auto oldName = processor.presetMeta.name;
    // The name is changed before the write because savePresetToFile takes the preset from the
    // processor; the old name is kept to be put back if the write fails.
    processor.presetMeta.name = name;

    // A new name never replaces a file, even one that appeared since the check above.
    const auto result = savePresetToFile (processor, file, ExistingFile::keep);
    if (result.ok())
    {
        processor.presetIsFactory = false;
        processor.settleBaseline();
        currentUserFile = file;
    }
    else
    {
        processor.presetMeta.name = oldName;
        // With no remembered file, currentPresetFile falls back to looking up the restored name in
        // the folder.
        currentUserFile = juce::File();
        // A clash is left out here because it is returned as text below; notifying as well would
        // tell the user twice.
        if (notify && result.outcome != FileWriteResult::targetExists)
            notify ("Preset not saved", couldNotWrite (file, result), true);
    }
    // Done after a failure too, so a file that appeared in the meantime shows up in the list.
    rescanPresets();
    if (result.outcome == FileWriteResult::targetExists)
        return "A preset named " + quoted (name) + " already exists.";
    return {};
}

void PresetActions::deleteCurrentPreset()
{
    auto window = std::make_unique<quillstrand::appkit::Dialog> (
        "Delete preset", "Delete " + quoted (processor.presetMeta.name) + "?  It will be moved to the Trash.",
        juce::MessageBoxIconType::WarningIcon);
    window->addButton ("Delete", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    auto* shown = window.get();
    // The file to move is not fixed when the question is asked; trashCurrentPreset looks up the
    // current preset after the answer.
    showDialog (std::move (window), [this, shown] (int result) {
        if (dialog.get() == shown)
            dialog.reset();
        if (result == 1)
            trashCurrentPreset();
    });
}

bool PresetActions::trashCurrentPreset()
{
    const auto file = currentPresetFile();
    // The file must still exist, have a preset extension and lie inside the presets folder. If a
    // condition or the move itself fails, the sound and the current preset stay as they are.
    if (file == juce::File() || ! file.existsAsFile() || ! hasPresetExtension (file)
        || ! file.isAChildOf (presetsFolder) || ! quillstrand::appkit::moveToTrash (file, trashFolder))
        return false;

    // The current preset has lost its file, so the default sound takes its place; the rescan then
    // drops the file from the list.
    processor.loadDefaultPreset();
    currentUserFile = juce::File();
    afterSoundReplaced (false);
    return true;
}

void PresetActions::exportPreset()
{
    // The chooser opens in the presets folder: on a new home folder it exists only once
    // made, as a save makes it, and the desktop's chooser would write into a folder that
    // is not there.
    presetsFolder.createDirectory();
    // The chooser is kept in a member because it has to outlive this call while it is open.
    chooser = std::make_unique<quillstrand::appkit::FilePicker> ("Export preset", presetFileForName ("My Preset", presetsFolder),
                                                                 juce::String ("*") + kPresetExtension, desktopChoosers);
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting,
                          [weak = juce::WeakReference<PresetActions> (this)] (const juce::File& chosen) {
                              if (auto* self = weak.get())
                                  if (chosen != juce::File())
                                      self->exportTo (chosen);
                          });
}

bool PresetActions::exportTo (juce::File chosen)
{
    const auto file = presetFileForChoice (chosen);
    if (file == chosen)
        return writeExport (file, ExistingFile::replace);   // the chooser has asked about this one

    // The preset goes to another file than the one chosen, which the chooser never asked about.
    if (! file.exists())
        return writeExport (file, ExistingFile::keep);

    // The answer may arrive after this function has returned, so the flag is shared rather than a
    // local captured by reference. The return value reports a write only if confirm answers at
    // once; with the dialog set up in the constructor it is false here, even if the file is
    // replaced later.
    auto written = std::make_shared<bool> (false);
    if (confirm)
        confirm ("Replace preset?",
                 quoted (file.getFileName()) + " already exists in " + file.getParentDirectory().getFullPathName()
                     + ".\nThe preset is saved under this name. Replace the file?",
                 "Replace",
                 [weak = juce::WeakReference<PresetActions> (this), file, written] (bool yes) {
                     if (auto* self = weak.get(); self != nullptr && yes)
                         *written = self->writeExport (file, ExistingFile::replace);
                 });
    return *written;
}

bool PresetActions::writeExport (juce::File file, ExistingFile existing)
{
    // Exporting leaves the name, the baseline and currentUserFile alone, so the current preset and
    // its modified state do not change.
    const auto result = savePresetToFile (processor, file, existing);
    if (! result.ok())
    {
        if (notify)
            notify ("Preset not exported", couldNotWrite (file, result), true);
        return false;
    }

    // A slot counts if it refers to a user IR whose id is in the processor's pool. One such slot
    // is enough, and two still give a single notice.
    auto carriesAudio = [this] (const SlotRef& ref) {
        return ref.isUserIr() && ref.id.isNotEmpty()
            && processor.irPool.count (ref.id) > 0;
    };
    if ((carriesAudio (processor.slotRefs[0]) || carriesAudio (processor.slotRefs[1])) && notify)
        notify ("Preset carries embedded audio", "This preset embeds its IR audio, so it travels inside the preset file.", false);
    return true;
}

void PresetActions::importPreset()
{
    // A missing folder would be taken for a file to open, its name put in the name field.
    const auto start = presetsFolder.isDirectory() ? presetsFolder : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // The chosen file is loaded from where it lies and not copied into the presets folder. Picked
    // elsewhere, it has no current preset file, so keeping it among the user presets takes a
    // \"Save as...\".
    chooser = std::make_unique<quillstrand::appkit::FilePicker> ("Import preset", start, presetWildcard(), desktopChoosers);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [weak = juce::WeakReference<PresetActions> (this)] (const juce::File& chosen) {
                              if (auto* self = weak.get())
                                  if (chosen.existsAsFile())
                                      self->loadPresetFile (chosen);
                          });
}
