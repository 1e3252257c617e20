#pragma once

#include "appkit/FilePicker.h"
#include "appkit/FreedesktopTrash.h"
#include "appkit/PresetMenuModel.h"
#include "state/Presets.h"
#include "state/StateDocument.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TarnwellAudioProcessor;

namespace quillstrand::appkit::presetmenu
{
/** One entry of the preset menu before it becomes a popup menu. */
struct Item
{
    enum Kind { command = 0, subMenu = 1, separator = 2, sectionHeader = 3 };

    int kind = command;
    juce::String label;
    int id = 0;
    bool enabled = true;
    bool ticked = false;
    std::vector<Item> children;
};
} // namespace quillstrand::appkit::presetmenu

/** The editor's side of presets: the view of the presets folder, the preset cell's
    model and steps, the preset menu, loading a preset file, and the save, delete,
    export and import dialogs. Dialogs and choosers are owned here and their
    callbacks do nothing once this object is gone. Message thread only. */
class PresetActions
{
public:
    /** What the editor does after a preset replaced the sound. */
    struct Callbacks
    {
        std::function<void()> rebuildIrLists;      ///< both slot panels rebuild their IR lists
        std::function<void()> refreshSlots;        ///< both panels refresh from their slots, slot I first
        std::function<void()> syncFilters;         ///< both panels' displays take their slot's filter state
        std::function<void()> updateUndoButtons;
        std::function<void (const quillstrand::appkit::presetmenu::Model&)> showModel;   ///< the preset cell
    };

    /** Menu ids. */
    enum MenuId
    {
        defaultId = 1, saveAsId = 2, deleteId = 3, showFolderId = 4, revertId = 5,
        saveId = 50, exportId = 51, importId = 52, factoryBase = 100, userBase = 100000
    };

    PresetActions (TarnwellAudioProcessor& processor, Callbacks callbacks);
    ~PresetActions();

    juce::File currentPresetFile() const;
    quillstrand::appkit::presetmenu::Model buildPresetItems() const;
    void refreshPresetHeader();
    void rescanPresets();

    /** The menu as a tree, before flattening. */
    std::vector<quillstrand::appkit::presetmenu::Item> presetMenuItems() const;
    /** The preset menu with "Save", "Export preset..." and "Import preset...". */
    juce::PopupMenu presetMenu() const;
    void showPresetMenu (juce::Component& anchor, juce::LookAndFeel* menuLook);
    void handleMenuResult (int result);

    void applyPresetStep (int kind, int index);
    /** True when the file loaded; otherwise the sound and the name stay and the user is told why. */
    bool loadPresetFile (const juce::File& file);
    juce::String uniquePresetName (const juce::String& name) const;

    void promptSavePreset (const juce::String& proposed);
    /** Saves under a name; returns the refusal text, or empty when saved. A failed
        write is reported to the user and returns empty too. */
    juce::String saveAs (const juce::String& name);
    void deleteCurrentPreset();
    /** Moves the current user preset to the trash and loads the default sound. */
    bool trashCurrentPreset();
    /** Opens the export chooser in the presets folder, made first where it is missing. */
    void exportPreset();
    /** Writes the preset to a chosen file (under the ".halvorne" extension) and says so when
        it carries IR audio. When that is another file than the one chosen and it exists, the
        user is asked first and nothing is written without a yes. True when the preset was
        written before this returns; a failed write is reported to the user. */
    bool exportTo (juce::File chosen);
    void importPreset();

    /** Tells the user something: title, text, and whether it is a warning. Tests replace it. */
    std::function<void (const juce::String&, const juce::String&, bool warning)> notify;
    /** Asks the user a question: title, text, the text of the button that says yes, and what
        to do with the answer (true only for that button). Tests replace it. */
    std::function<void (const juce::String& title, const juce::String& text, const juce::String& yes,
                        std::function<void (bool)> answer)> confirm;

    /** Whether export and import use the desktop's chooser where one is installed. Tests
        turn it off. */
    bool desktopChoosers = true;

    juce::File presetsFolder;
    juce::File trashFolder;   ///< where a deleted preset goes: the user's trash
    std::vector<FactoryPreset> factoryPresets;
    juce::Array<juce::File> userPresetFiles;
    juce::File currentUserFile;
    juce::String headerKey;
    std::optional<LoadError> lastLoadError;
    std::unique_ptr<juce::AlertWindow> dialog;
    std::unique_ptr<quillstrand::appkit::FilePicker> chooser;

private:
    void afterSoundReplaced (bool rebuildLists);
    bool isModified() const;
    void showDialog (std::unique_ptr<juce::AlertWindow> window, std::function<void (int)> onDismiss);
    bool writeExport (juce::File file, ExistingFile existing);

    TarnwellAudioProcessor& processor;
    Callbacks callbacks;

    // The sound's exact bytes when its fingerprint was last written, and that fingerprint.
    mutable juce::MemoryBlock soundBytes;
    mutable juce::String soundText;
    mutable bool soundTextKnown = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetActions)
    JUCE_DECLARE_NON_COPYABLE (PresetActions)
};
