#include "appkit/FileChooserWindow.h"

#include "appkit/DialogFieldFocus.h"
#include "appkit/Palette.h"

namespace quillstrand::appkit
{

namespace
{
// The browser's file name field is its one text field of its own; the path box above it
// makes a text field only while it is being edited, inside itself.
juce::TextEditor* nameFieldOf (juce::FileBrowserComponent& browser)
{
    for (auto* child : browser.getChildren())
        if (auto* editor = dynamic_cast<juce::TextEditor*> (child))
            return editor;
    return nullptr;
}

bool has (int flags, int flag)
{
    return (flags & flag) != 0;
}

// The extension a save adds: the one a wildcard of one "*.ext" names, else none.
juce::String extensionToSave (int flags, const juce::String& wildcard)
{
    const auto pattern = wildcard.trim();
    if (! has (flags, juce::FileBrowserComponent::saveMode) || ! pattern.startsWith ("*."))
        return {};
    const auto extension = pattern.substring (1);
    return extension.length() > 1 && ! extension.containsAnyOf ("*?;, ") ? extension : juce::String();
}

// The file a name typed in the folder shown names: a path below it, "..", a full path or
// one from the home folder ("~/IRs"), but a name that only starts with "~" is a name.
juce::File typedFile (const juce::File& folder, const juce::String& typed)
{
    if (typed.startsWithChar ('~') && typed != "~" && ! typed.startsWith ("~/"))
        return juce::File (folder.getFullPathName() + "/" + typed);
    return folder.getChildFile (typed);
}

juce::String quoted (const juce::String& name)
{
    return "\"" + name + "\"";
}
} // namespace

//==============================================================================
/** The window's content: the title, the browser, the notice line and the row of buttons
    under it. The browser's own list gives its place to the folder view. */
class FileChooserWindow::Content : public juce::Component,
                                   private juce::ComponentListener
{
public:
    Content (const juce::String& title, juce::FileBrowserComponent& b, FolderView& view)
        : juce::Component (title), browser (b), folderView (view), okButton (b.getActionVerb())
    {
        addAndMakeVisible (browser);
        addAndMakeVisible (notice);
        addAndMakeVisible (okButton);
        addAndMakeVisible (cancelButton);
        addChildComponent (newFolderButton);
        setInterceptsMouseClicks (false, true);

        notice.setColour (juce::Label::textColourId, tarnwell::palette::kOrange);
        notice.setFont (juce::Font (15.0f));

        if (auto* frameworkList = dynamic_cast<juce::Component*> (browser.getDisplayComponent()))
        {
            frameworkList->setVisible (false);
            frameworkList->addComponentListener (this);
            standIn = frameworkList;
            folderView.setBounds (frameworkList->getBounds());
        }
        browser.addAndMakeVisible (folderView);
    }

    ~Content() override
    {
        if (standIn != nullptr)
            standIn->removeComponentListener (this);
    }

    void paint (juce::Graphics& g) override
    {
        heading.draw (g, getLocalBounds().reduced (6).removeFromTop ((int) heading.getHeight()).toFloat());
    }

    void resized() override
    {
        constexpr int buttonHeight = 26, noticeHeight = 22;
        heading.createLayout (getLookAndFeel().createFileChooserHeaderText (getName(), {}), (float) getWidth() - 12.0f);

        auto area = getLocalBounds();
        area.removeFromTop (juce::roundToInt (heading.getHeight()) + 10);
        browser.setBounds (area.removeFromTop (area.getHeight() - buttonHeight - 20 - noticeHeight));
        notice.setBounds (area.removeFromTop (noticeHeight).reduced (12, 0));

        // Open at the right, Cancel left of it, New Folder at the left.
        auto row = area.reduced (16, 10);
        okButton.changeWidthToFitText (buttonHeight);
        okButton.setBounds (row.removeFromRight (okButton.getWidth() + 16));
        row.removeFromRight (16);
        cancelButton.changeWidthToFitText (buttonHeight);
        cancelButton.setBounds (row.removeFromRight (cancelButton.getWidth()));
        newFolderButton.changeWidthToFitText (buttonHeight);
        newFolderButton.setBounds (row.removeFromLeft (newFolderButton.getWidth()));
    }

    juce::FileBrowserComponent& browser;
    FolderView& folderView;
    juce::Label notice;
    juce::TextButton okButton;
    juce::TextButton cancelButton { TRANS ("Cancel") };
    juce::TextButton newFolderButton { TRANS ("New Folder") };
    juce::TextLayout heading;

private:
    // The browser lays its list out with its look: the folder view takes the same place.
    void componentMovedOrResized (juce::Component& moved, bool, bool) override
    {
        folderView.setBounds (moved.getBounds());
    }

    juce::Component::SafePointer<juce::Component> standIn;
};

//==============================================================================
FileChooserWindow::FileChooserWindow (const juce::String& title, const juce::File& start, const juce::String& wildcard, int f)
    : juce::ResizableWindow (title, true),
      flags (f),
      savedExtension (extensionToSave (f, wildcard)),
      filter (has (f, juce::FileBrowserComponent::canSelectFiles) ? wildcard : juce::String(), "*", {}),
      browserComponent (f, start, &foldersOnly, nullptr),
      field (nameFieldOf (browserComponent)),
      content (std::make_unique<Content> (title, browserComponent, folderView))
{
    jassert (field != nullptr);
    // The dialogs' look: the button with the keyboard focus shows a ring.
    setLookAndFeel (&look.get());
    setBackgroundColour (findColour (juce::AlertWindow::backgroundColourId));
    setContentNonOwned (content.get(), false);
    setResizable (true, true);
    setResizeLimits (300, 300, 1200, 1000);

    content->okButton.onClick = [this] { confirm(); };
    content->cancelButton.onClick = [this] { cancel(); };
    content->newFolderButton.onClick = [this] { askForNewFolder(); };
    content->newFolderButton.setVisible (browserComponent.isSaveMode());
    folderView.onSelect = [this] (FolderListing::Entry entry) { rowSelected (entry); };
    folderView.onOpen = [this] (FolderListing::Entry entry) { rowOpened (entry); };

    // The field's Return and Escape are the window's; a focus given back to the field (by
    // the window manager, after keys already went into it) must not select what was typed
    // for the next key to replace.
    field->onReturnKey = [this] { confirm(); };
    field->onEscapeKey = [this] { cancel(); };
    field->setSelectAllWhenFocused (false);

    browserComponent.addListener (this);
    showFolder();
}

FileChooserWindow::~FileChooserWindow()
{
    question.reset();
    browserComponent.removeListener (this);
    clearContentComponent();
    content.reset();
    setLookAndFeel (nullptr);
}

void FileChooserWindow::launch (std::function<void (const juce::File&)> done)
{
    onDone = std::move (done);
    // Over the window it belongs to, also while another program is the active one.
    centreAroundComponent (role.ownerWindow(), 600, 500);
    // A name proposed for saving is there to be typed over.
    field->selectAll();
    enterModalState (true,
                     juce::ModalCallbackFunction::create ([safe = juce::Component::SafePointer<FileChooserWindow> (this)] (int result) {
                         if (safe != nullptr)
                             safe->finish (result);
                     }),
                     false);
}

void FileChooserWindow::finish (int result)
{
    setVisible (false);
    const auto file = result != 0 ? chosen : juce::File();
    auto done = std::move (onDone);
    onDone = nullptr;
    if (done)
        done (file);   // may delete this window
}

juce::String FileChooserWindow::notice() const
{
    return content->notice.getText();
}

//==============================================================================
void FileChooserWindow::confirm()
{
    const auto typed = field->getText();
    const auto root = browserComponent.getRoot();
    if (typed.isEmpty())
    {
        if (! has (flags, juce::FileBrowserComponent::canSelectDirectories))
            say (browserComponent.isSaveMode() ? TRANS ("Type a name to save under.") : TRANS ("Choose a file, or type its name."));
        else if (folderView.listing().error.isNotEmpty())
            say (TRANS ("This folder cannot be read."));
        else
            choose (root);
        return;
    }

    // A folder named goes in the list, as a double click on it does; so does "..".
    const auto named = typedFile (root, typed);
    if (named.isDirectory())
    {
        browserComponent.setRoot (named);
        field->clear();
        return;
    }

    if (! browserComponent.isSaveMode())
    {
        if (named.existsAsFile())
            choose (named);
        else
            say (quoted (typed) + TRANS (" is not in this folder."));
        return;
    }

    const auto file = withSavedExtension (named);
    const auto folder = file.getParentDirectory();
    if (file.isDirectory())
        say (quoted (file.getFileName()) + TRANS (" is a folder."));
    else if (! folder.isDirectory())
        say (TRANS ("There is no folder ") + folder.getFullPathName() + ".");
    else if (! folder.hasWriteAccess())
        say (TRANS ("This folder may not be written to: ") + folder.getFullPathName());
    else if (has (flags, juce::FileBrowserComponent::warnAboutOverwriting) && file.exists())
        askToReplace (file);
    else
        choose (file);
}

juce::File FileChooserWindow::withSavedExtension (const juce::File& file) const
{
    // The name typed is the name written: "Mr. Crunch" is not "Mr" with an extension.
    if (savedExtension.isEmpty() || file.getFileName().endsWithIgnoreCase (savedExtension))
        return file;
    return juce::File (file.getFullPathName() + savedExtension);
}

void FileChooserWindow::choose (const juce::File& file)
{
    chosen = file;
    exitModalState (1);
}

void FileChooserWindow::cancel()
{
    question.reset();
    exitModalState (0);
}

void FileChooserWindow::say (const juce::String& text)
{
    content->notice.setText (text, juce::dontSendNotification);
    saidAbout = field->getText();
}

//==============================================================================
void FileChooserWindow::userTriedToCloseWindow()
{
    cancel();
}

bool FileChooserWindow::keyPressed (const juce::KeyPress& key)
{
    if (key.isKeyCode (juce::KeyPress::escapeKey))
    {
        cancel();
        return true;
    }
    if (key.isKeyCode (juce::KeyPress::returnKey))
    {
        confirm();
        return true;
    }

    // Space presses the focused button, as on every desktop; the framework's button takes
    // Return only, and the space would go on into the name.
    auto* focused = getCurrentlyFocusedComponent();
    if (auto* button = dynamic_cast<juce::Button*> (focused);
        button != nullptr && isParentOf (button) && key == juce::KeyPress (juce::KeyPress::spaceKey))
    {
        if (button->isEnabled())
            button->triggerClick();
        return true;
    }

    // Keys typed before this window had the X focus reach it through the program's window
    // that still had it; keys typed while a button or the list holds the focus and that
    // they do not take come here too. Either way they name the file.
    const auto mods = key.getModifiers();
    if (! field->hasKeyboardFocus (false) && ! key.isKeyCode (juce::KeyPress::tabKey)
        && ! mods.isCommandDown() && ! mods.isAltDown())
    {
        if (field->isShowing())
            field->grabKeyboardFocus();
        return field->keyPressed (key);
    }
    return juce::ResizableWindow::keyPressed (key);
}

void FileChooserWindow::focusGained (FocusChangeType)
{
    // The framework focuses the window itself as it turns modal and whenever the window
    // manager gives it the X focus with nothing inside it focused before: the name is
    // typed into the field.
    if (field->isShowing())
        field->grabKeyboardFocus();
}

//==============================================================================
void FileChooserWindow::showFolder()
{
    const auto root = browserComponent.getRoot();
    folderView.show (root, FolderListing::read (root, [this, &root] (const juce::String& name) {
                         return filter.isFileSuitable (root.getChildFile (name));
                     }));
    say ({});
}

void FileChooserWindow::rowSelected (const FolderListing::Entry& entry)
{
    // A folder selected while saving leaves the name typed to save under.
    if (entry.isFolder && browserComponent.isSaveMode())
        return;
    field->setText (entry.name, true);
    field->selectAll();
}

void FileChooserWindow::rowOpened (const FolderListing::Entry& entry)
{
    if (entry.isFolder)
    {
        browserComponent.setRoot (browserComponent.getRoot().getChildFile (entry.name));
        if (! browserComponent.isSaveMode())
            field->clear();
        return;
    }
    // The file opened is the one named, whatever the field held.
    field->setText (entry.name, true);
    confirm();
}

void FileChooserWindow::selectionChanged()
{
    // The name was changed: what was said about the last one is past. The field tells of
    // its changes through messages, which may come after Return has been answered.
    if (field->getText() != saidAbout)
        say ({});
}

void FileChooserWindow::fileClicked (const juce::File&, const juce::MouseEvent&) {}

void FileChooserWindow::fileDoubleClicked (const juce::File&) {}

void FileChooserWindow::browserRootChanged (const juce::File&)
{
    showFolder();
}

//==============================================================================
void FileChooserWindow::ask (std::unique_ptr<Dialog> dialog, std::function<void (FileChooserWindow&, Dialog&, int)> answered)
{
    question = std::move (dialog);
    putTextFieldsFirstInFocusOrder (*question);
    auto* shown = question.get();
    question->enterModalState (true,
                               juce::ModalCallbackFunction::create (
                                   [safe = juce::Component::SafePointer<FileChooserWindow> (this), shown, answered = std::move (answered)] (int result) {
                                       if (safe == nullptr || safe->question.get() != shown)
                                           return;   // cancelled with the chooser
                                       const auto asked = std::move (safe->question);
                                       answered (*safe, *asked, result);
                                   }),
                               false);
}

void FileChooserWindow::askToReplace (const juce::File& file)
{
    auto dialog = std::make_unique<Dialog> (TRANS ("File already exists"),
                                            quoted (file.getFileName()) + " already exists in "
                                                + file.getParentDirectory().getFullPathName() + ".\nReplace it?",
                                            juce::MessageBoxIconType::WarningIcon);
    dialog->addButton (TRANS ("Replace"), 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton (TRANS ("Cancel"), 0, juce::KeyPress (juce::KeyPress::escapeKey));
    ask (std::move (dialog), [file] (FileChooserWindow& window, Dialog&, int result) {
        if (result == 1)
            window.choose (file);
    });
}

void FileChooserWindow::askForNewFolder (const juce::String& problem, const juce::String& proposed)
{
    const auto parent = browserComponent.getRoot();
    if (! parent.isDirectory())
        return;

    const auto prompt = TRANS ("Name of the new folder:");
    auto dialog = std::make_unique<Dialog> (TRANS ("New Folder"), problem.isEmpty() ? prompt : problem + "\n" + prompt,
                                            problem.isEmpty() ? juce::MessageBoxIconType::NoIcon : juce::MessageBoxIconType::WarningIcon);
    dialog->addTextEditor ("name", proposed);
    dialog->addButton (TRANS ("Create Folder"), 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton (TRANS ("Cancel"), 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // A name that makes no folder is asked for again, saying why, for the user to mend.
    ask (std::move (dialog), [parent] (FileChooserWindow& window, Dialog& asked, int result) {
        if (result != 1)
            return;
        const auto name = asked.getTextEditorContents ("name").trim();
        const auto folder = parent.getChildFile (name);
        if (name.isEmpty())
            window.askForNewFolder (TRANS ("A folder needs a name."), name);
        else if (name.containsChar ('/'))
            window.askForNewFolder (TRANS ("A folder's name cannot hold \"/\"."), name);
        else if (name == "." || name == ".." || folder.exists())
            window.askForNewFolder (quoted (name) + TRANS (" already exists here."), name);
        else if (const auto made = folder.createDirectory(); made.failed())
            window.say (TRANS ("Could not make the folder ") + quoted (name) + ": " + made.getErrorMessage());
        else
            window.browserComponent.setRoot (folder);
    });
}

} // namespace quillstrand::appkit
