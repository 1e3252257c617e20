#pragma once

#include "appkit/FolderListing.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace quillstrand::appkit
{

/** The list of a file chooser: a folder's listing, folders first, one row each. A click or
    the arrow keys select a row; a double click or Return opens it. Where the folder could
    not be read the list says so. Keys it has no use for (letters, Backspace) go on to its
    parents, where the chooser's name field takes them. */
class FolderView : public juce::ListBox,
                   private juce::ListBoxModel
{
public:
    FolderView();

    /** Shows the listing of the folder given. */
    void show (const juce::File& folder, FolderListing listing);
    const juce::File& folder() const noexcept { return shownFolder; }
    const FolderListing& listing() const noexcept { return shown; }

    /** The row of that name, or -1. */
    int rowOf (const juce::String& name) const;
    /** The file or folder of a row. */
    juce::File fileAt (int row) const;

    /** A row clicked, or reached with the arrow keys. */
    std::function<void (FolderListing::Entry)> onSelect;
    /** A row double-clicked, or Return on the row selected. Each gets a copy of the row's
        entry, which outlives the listing shown, should the call show another. */
    std::function<void (FolderListing::Entry)> onOpen;

    bool keyPressed (const juce::KeyPress&) override;
    void paintOverChildren (juce::Graphics&) override;

private:
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void returnKeyPressed (int lastRowSelected) override;

    const FolderListing::Entry* entryAt (int row) const;

    juce::File shownFolder;
    FolderListing shown;
    bool showing = false;   // selections made by show() are no user's

    JUCE_DECLARE_NON_COPYABLE (FolderView)
};

} // namespace quillstrand::appkit
