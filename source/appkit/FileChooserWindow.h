#pragma once

#include "appkit/Dialog.h"
#include "appkit/DialogLook.h"
#include "appkit/FolderView.h"
#include "desktop/DialogWindowRole.h"
#include "desktop/FirstPaintBeforeMap.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace quillstrand::appkit
{

/** The program's own file chooser: the framework's file browser (its folder box, its
    up button and its name field) with a list of its own, in a window whose name field takes
    the keys the user types as it shows, with Open (or Save), Cancel and, when saving, New
    Folder.

    The framework's chooser box is a top-level window that wants the keyboard focus for
    itself: its grab as it turns modal, and the window manager's FocusIn a moment later
    (when the framework gives the focus to the window, having dropped the earlier request
    for a window not yet mapped), both focus the window and not the field. Keys typed then
    go nowhere and Return presses Open with the field empty, which in a chooser that can
    pick folders returns the folder shown. Here the window hands the focus it is given to
    the field, keys that reach the window while the field does not hold the focus (typed
    before the window had the X focus, while the program's main window still did) go into
    the field, and Return in the field is Open on what it holds. A component the user
    clicked keeps the focus through the window losing and regaining it.

    The framework's list sorts as it reads, once per file, and neither puts folders first
    nor sets accents aside: the list shown is a FolderView, read and sorted at once. A file
    clicked puts its name in the field, selected, for the keys typed next to replace. A
    folder named in the field (or "..") is entered, by Return and by Open alike; Open with
    the field empty chooses the folder shown where folders may be chosen. Saving where the
    wildcard names one extension ("*.halvorne") adds it to the name typed unless the name
    ends in it already, whatever dots the name holds. Where nothing can be opened or saved
    the window says why in a line above its buttons and stays open.

    Escape and the window manager's close request are Cancel; Space presses the button
    with the keyboard focus, which shows a ring, as in the program's dialogs. The question
    before a file is replaced and the new folder's name are asked in the program's own
    dialogs.

    Flags are the framework's FileBrowserComponent flags (open or save mode, files and or
    folders, warnAboutOverwriting). Message thread only. */
class FileChooserWindow : public juce::ResizableWindow,
                          private juce::FileBrowserListener
{
public:
    FileChooserWindow (const juce::String& title, const juce::File& start, const juce::String& wildcard, int flags);
    ~FileChooserWindow() override;

    /** Shows the window, modal, centred over the window it belongs to. done gets the file chosen, or
        an empty File when the user cancelled; it is called once, never after this window
        is deleted, and may delete the window. */
    void launch (std::function<void (const juce::File&)> done);

    /** Open (or Save), as Return in the name field: enters a folder the field names; else
        chooses the file it names, or the folder shown where the field is empty and folders
        may be chosen; where that is no valid choice, says why and stays open. A file to
        replace is confirmed first when the flags ask for it. */
    void confirm();
    /** Closes the window with no file, as Cancel does. */
    void cancel();

    juce::FileBrowserComponent& browser() noexcept { return browserComponent; }
    /** The file name field: the one text field of the framework's browser. */
    juce::TextEditor& nameField() noexcept { return *field; }
    /** The list of the folder shown. */
    FolderView& fileList() noexcept { return folderView; }
    /** What the window tells the user above its buttons now (why nothing was opened), or
        an empty string. */
    juce::String notice() const;
    /** The question this window asks now (replace a file, a new folder's name), or nullptr. */
    Dialog* openQuestion() const noexcept { return question.get(); }

    void userTriedToCloseWindow() override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;

private:
    class Content;

    void selectionChanged() override;
    void fileClicked (const juce::File&, const juce::MouseEvent&) override;
    void fileDoubleClicked (const juce::File&) override;
    void browserRootChanged (const juce::File&) override;

    void finish (int result);
    void choose (const juce::File& file);
    juce::File withSavedExtension (const juce::File& file) const;
    void showFolder();
    void say (const juce::String& text);
    void rowSelected (const FolderListing::Entry& entry);
    void rowOpened (const FolderListing::Entry& entry);
    void askToReplace (const juce::File& file);
    void askForNewFolder (const juce::String& problem = {}, const juce::String& proposed = {});
    void ask (std::unique_ptr<Dialog> dialog, std::function<void (FileChooserWindow&, Dialog&, int)> answered);

    juce::SharedResourcePointer<DialogLook> look;
    const int flags;
    const juce::String savedExtension;
    juce::WildcardFileFilter filter;
    // The framework's own list, hidden, reads no files.
    juce::WildcardFileFilter foldersOnly { {}, "*", {} };
    juce::FileBrowserComponent browserComponent;
    FolderView folderView;
    juce::TextEditor* field = nullptr;
    std::unique_ptr<Content> content;
    juce::File chosen;
    juce::String saidAbout;   // the name the notice shown is about
    std::unique_ptr<Dialog> question;
    std::function<void (const juce::File&)> onDone;
    quillstrand::desktop::DialogWindowRole role { *this };
    quillstrand::desktop::FirstPaintBeforeMap firstPaint { *this };

    JUCE_DECLARE_NON_COPYABLE (FileChooserWindow)
};

} // namespace quillstrand::appkit
