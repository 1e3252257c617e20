/*
 * Shows one FolderListing as a list box that is its own model, row n being entry n. The owner
 * hands over a folder and its listing through show, and hears back through onSelect, for a row
 * selected or clicked, and onOpen, for a double click or Return. Row numbers from the list are
 * turned into entries by entryAt, whose nullptr for a row out of range makes the handlers do
 * nothing.
 */
#include "appkit/FolderView.h"

namespace quillstrand::appkit
{

FolderView::FolderView() : juce::ListBox ("files", nullptr)
{
    // Set in the body, when shown is already built, because the list may ask for the number of
    // rows at once.
    setModel (this);
    setOutlineThickness (1);
    setRowHeight (22);
}

void FolderView::show (const juce::File& folder, FolderListing listing)
{
    // While this is in scope, selection changes caused by swapping the rows do not reach onSelect;
    // the old value returns when show ends.
    const juce::ScopedValueSetter<bool> quiet (showing, true);
    shownFolder = folder;
    shown = std::move (listing);
    // Without this a row number selected in the old folder would carry over to an unrelated entry
    // of the new one.
    deselectAllRows();
    updateContent();
    scrollToEnsureRowIsOnscreen (0);
    repaint();
}

int FolderView::rowOf (const juce::String& name) const
{
    for (size_t i = 0; i < shown.entries.size(); ++i)
        if (shown.entries[i].name == name)
            return (int) i;
    return -1;
}

juce::File FolderView::fileAt (int row) const
{
    // A row out of range gives an empty File.
    const auto* entry = entryAt (row);
    return entry != nullptr ? shownFolder.getChildFile (entry->name) : juce::File();
}

const FolderListing::Entry* FolderView::entryAt (int row) const
{
    // Takes any row number, such as the -1 a list reports when nothing is selected. The pointer
    // leads into shown, so the next call of show ends its life.
    return row >= 0 && row < (int) shown.entries.size() ? &shown.entries[(size_t) row] : nullptr;
}

// A key refused here goes on to the parent components, which lets the chooser window pass it to
// its name field.
bool FolderView::keyPressed (const juce::KeyPress& key)
{
    // The list would take Backspace and Delete for deleting a row: they edit the name.
    if (key.isKeyCode (juce::KeyPress::backspaceKey) || key.isKeyCode (juce::KeyPress::deleteKey))
        return false;
    return juce::ListBox::keyPressed (key);
}

void FolderView::paintOverChildren (juce::Graphics& g)
{
    // The message is drawn over the children because the rows' viewport covers the list's own
    // surface. A listing whose read failed has no rows to be hidden by it.
    juce::ListBox::paintOverChildren (g);
    if (shown.error.isEmpty())
        return;
    g.setColour (findColour (juce::ListBox::textColourId).withAlpha (0.8f));
    g.setFont (15.0f);
    g.drawFittedText ("This folder cannot be read (" + shown.error.toLowerCase() + ").", getLocalBounds().reduced (12),
                      juce::Justification::centred, 3);
}

int FolderView::getNumRows()
{
    return (int) shown.entries.size();
}

void FolderView::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // A list box also paints row numbers past the last entry to fill its height; those stay blank.
    const auto* entry = entryAt (row);
    if (entry == nullptr)
        return;

    auto& look = getLookAndFeel();
    if (selected)
        g.fillAll (findColour (juce::DirectoryContentsDisplayComponent::highlightColourId));

    constexpr int iconWidth = 32;
    if (auto* icon = entry->isFolder ? look.getDefaultFolderImage() : look.getDefaultDocumentFileImage())
        icon->drawWithin (g, juce::Rectangle<float> (2.0f, 2.0f, iconWidth - 4.0f, (float) height - 4.0f),
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);

    const auto text = findColour (selected ? juce::DirectoryContentsDisplayComponent::highlightedTextColourId
                                           : juce::DirectoryContentsDisplayComponent::textColourId);
    // Size and date where the row is wide enough, as the framework's list shows them.
    const bool details = width > 450 && ! entry->isFolder;
    // At a width of 600 the name runs from 32 to 420, the size is right-aligned to end at 472, and
    // the date takes 480 to 592. At 450 or less the name gets the whole row.
    const auto nameRight = details ? juce::roundToInt ((float) width * 0.7f) : width - 4;
    g.setColour (text);
    g.setFont ((float) height * 0.7f);
    g.drawFittedText (entry->name, iconWidth, 0, nameRight - iconWidth, height, juce::Justification::centredLeft, 1);

    if (details)
    {
        const auto dateLeft = juce::roundToInt ((float) width * 0.8f);
        g.setColour (text.withAlpha (0.6f));
        g.setFont ((float) height * 0.5f);
        g.drawFittedText (juce::File::descriptionOfSizeInBytes (entry->size), nameRight, 0, dateLeft - nameRight - 8, height,
                          juce::Justification::centredRight, 1);
        g.drawFittedText (entry->modified.formatted ("%d %b '%y %H:%M"), dateLeft, 0, width - 8 - dateLeft, height,
                          juce::Justification::centredRight, 1);
    }
}

void FolderView::selectedRowsChanged (int lastRowSelected)
{
    // Covers selection by the arrow keys as well as by the mouse. A click on an unselected row
    // calls onSelect here and again from listBoxItemClicked, so the handler must bear being called
    // twice.
    if (const auto* entry = entryAt (lastRowSelected); entry != nullptr && ! showing && onSelect)
        onSelect (*entry);
}

void FolderView::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    // A row clicked again selects it again: its name replaces what was typed since.
    if (const auto* entry = entryAt (row); entry != nullptr && onSelect)
        onSelect (*entry);
}

void FolderView::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    // The entry is passed by reference into shown: a handler that calls show, as when entering a
    // folder, must first copy what it still needs.
    if (const auto* entry = entryAt (row); entry != nullptr && onOpen)
        onOpen (*entry);
}

void FolderView::returnKeyPressed (int lastRowSelected)
{
    if (const auto* entry = entryAt (lastRowSelected); entry != nullptr && onOpen)
        onOpen (*entry);
}

} // namespace quillstrand::appkit
