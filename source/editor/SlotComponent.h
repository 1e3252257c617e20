#pragma once

#include "appkit/FilePicker.h"
#include "editor/WaveformDisplay.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class TarnwellAudioProcessor;

/** One row of a slot panel's IR list: a factory IR or a recent user IR file. */
struct IrListEntry
{
    juce::String label;           ///< factory: catalogue file name; user: file name
    juce::String group;           ///< factory: collection; user: full path of the file's folder
    bool factory = false;
    const void* data = nullptr;   ///< factory only: the embedded bytes (live as long as the program)
    int size = 0;                 ///< factory only: byte count
    juce::File file;              ///< user only
};

/** The panel of one cabinet slot (0 = slot I, 1 = slot II): the IR name with its
    menu of factory and recent IRs, stepping arrows, Open (files or a folder), mute,
    the filter, tail-trim and polarity switches and the slot's WaveformDisplay.

    The slot itself lives in the processor; the panel's list position and display
    are views of it that refreshFromSlot() renews. Message thread only.
*/
class SlotComponent : public juce::Component
{
public:
    SlotComponent (TarnwellAudioProcessor& processor, int slot);
    ~SlotComponent() override;

    /** Called after the recent-IR list changed or the slot was emptied from the menu. */
    std::function<void()> onIrListChanged;
    /** Called when slot II receives an IR from the list while it held none. */
    std::function<void()> onFirstIrInSlotB;
    /** Tells the user why Open loaded nothing (title, text); a notice unless replaced. */
    std::function<void (const juce::String&, const juce::String&)> notify;

    /** Whether the slot is heard; kept by the editor, not read by the panel. */
    bool active = true;

    juce::TextButton muteButton, nameButton, openButton, prevButton, nextButton;
    WaveformDisplay display;
    juce::ToggleButton hpfButton, lpfButton, trimButton, phaseButton;

    /** Factory IRs in catalogue order, then the recent user IRs, newest first. */
    void rebuildIRList();
    /** Brings the name, list position, display and arrows in line with the slot. */
    void refreshFromSlot();
    /** Copies the slot's filter parameters and the trim switches into the display. */
    void syncFilterControls();
    /** Loads list entry index into the slot (nothing for an index outside the list);
        true when the IR loaded. */
    bool selectIR (int index);

    /** Step to the neighbouring entry that loads, skipping unreadable files. */
    void selectPrevious();
    void selectNext();

    /** The IR menu as it would open now (result ids: list index + 1, and the two below). */
    juce::PopupMenu buildIRMenu();
    void showIRMenu();
    void handleMenuResult (int result);

    /** Opens the file chooser ("Open"). */
    void chooseIR();
    /** What Open does with the chosen file or folder: adds the folder's IR files (hidden
        ones left out) to the recent list in one write and loads the chosen one (a
        folder's first); a folder without one is told through notify. */
    void openChosen (const juce::File& chosen);

    const std::vector<IrListEntry>& getIRList() const noexcept { return irList; }
    int getCurrentIndex() const noexcept { return currentIndex; }

    /** Menu texts of user folders: the shortest path tails that tell them apart. */
    static juce::StringArray folderLabels (const juce::StringArray& folders);

    static constexpr int kClearRecentId = 1000000;
    static constexpr int kClearSlotId = 1000001;

    void resized() override;

private:
    juce::String suffix() const;
    void setParameter (const juce::String& id, float plainValue, bool gesture);
    void resetParameterToDefault (const juce::String& id);
    void emptySlot();
    void step (int direction);

    TarnwellAudioProcessor& processor;
    const int slot;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>> attachments;
    std::vector<IrListEntry> irList;
    int currentIndex = -1;
    juce::File lastFolder;
    std::unique_ptr<quillstrand::appkit::FilePicker> chooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlotComponent)
};
