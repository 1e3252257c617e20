#include "appkit/FileChooserWindow.h"

#include "appkit/DialogFieldFocus.h"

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
} // namespace

//==============================================================================
/** The window's content: the title, the browser, and the row of buttons under it. */
class FileChooserWindow::Content : public juce::Component
{
public:
    Content (const juce::String& title, juce::FileBrowserComponent& b)
        : juce::Component (title), browser (b), okButton (b.getActionVerb())
    {
        addAndMakeVisible (browser);
        addAndMakeVisible (okButton);
        addAndMakeVisible (cancelButton);
        addChildComponent (newFolderButton);
        setInterceptsMouseClicks (false, true);
    }

    void paint (juce::Graphics& g) override
    {
        heading.draw (g, getLocalBounds().reduced (6).removeFromTop ((int) heading.getHeight()).toFloat());
    }

    void resized() override
    {
        constexpr int buttonHeight = 26;
        heading.createLayout (getLookAndFeel().createFileChooserHeaderText (getName(), {}), (float) getWidth() - 12.0f);

        auto area = getLocalBounds();
        area.removeFromTop (juce::roundToInt (heading.getHeight()) + 10);
        browser.setBounds (area.removeFromTop (area.getHeight() - buttonHeight - 20));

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
    juce::TextButton okButton;
    juce::TextButton cancelButton { TRANS ("Cancel") };
    juce::TextButton newFolderButton { TRANS ("New Folder") };
    juce::TextLayout heading;
};

//==============================================================================
FileChooserWindow::FileChooserWindow (const juce::String& title, const juce::File& start, const juce::String& wildcard, int f)
    : juce::ResizableWindow (title, true),
      flags (f),
      filter (has (f, juce::FileBrowserComponent::canSelectFiles) ? wildcard : juce::String(),
              has (f, juce::FileBrowserComponent::canSelectDirectories) ? "*" : juce::String(), {}),
      browserComponent (f, start, &filter, nullptr),
      field (nameFieldOf (browserComponent)),
      content (std::make_unique<Content> (title, browserComponent))
{
    jassert (field != nullptr);
    setBackgroundColour (findColour (juce::AlertWindow::backgroundColourId));
    setContentNonOwned (content.get(), false);
    setResizable (true, true);
    setResizeLimits (300, 300, 1200, 1000);

    content->okButton.onClick = [this] { confirm(); };
    content->cancelButton.onClick = [this] { cancel(); };
    content->newFolderButton.onClick = [this] { askForNewFolder(); };

    // The field's Return and Escape are the window's; a focus given back to the field (by
    // the window manager, after keys already went into it) must not select what was typed
    // for the next key to replace.
    field->onReturnKey = [this] { returnPressed(); };
    field->onEscapeKey = [this] { cancel(); };
    field->setSelectAllWhenFocused (false);

    browserComponent.addListener (this);
    selectionChanged();
}

FileChooserWindow::~FileChooserWindow()
{
    question.reset();
    browserComponent.removeListener (this);
    clearContentComponent();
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

//==============================================================================
void FileChooserWindow::confirm()
{
    if (! browserComponent.currentFileIsValid())
        return;

    const auto file = browserComponent.getSelectedFile (0);
    if (has (flags, juce::FileBrowserComponent::warnAboutOverwriting) && browserComponent.isSaveMode() && file.exists())
    {
        askToReplace (file);
        return;
    }
    chosen = file;
    exitModalState (1);
}

void FileChooserWindow::cancel()
{
    question.reset();
    exitModalState (0);
}

void FileChooserWindow::returnPressed()
{
    const auto typed = field->getText();
    if (typed.isNotEmpty())
    {
        // A folder named goes in the list, as a double click on it does, unless a folder is
        // what may be chosen here.
        const auto named = browserComponent.getRoot().getChildFile (typed);
        if (named.isDirectory() && ! has (flags, juce::FileBrowserComponent::canSelectDirectories))
        {
            browserComponent.setRoot (named);
            field->clear();
            return;
        }
    }
    confirm();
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
        returnPressed();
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
void FileChooserWindow::selectionChanged()
{
    content->okButton.setEnabled (browserComponent.currentFileIsValid());
    content->newFolderButton.setVisible (browserComponent.isSaveMode() && browserComponent.getRoot().isDirectory());
}

void FileChooserWindow::fileClicked (const juce::File&, const juce::MouseEvent&) {}

void FileChooserWindow::fileDoubleClicked (const juce::File& file)
{
    // The file double-clicked is the one opened, whatever the field held.
    field->setText (file.getRelativePathFrom (browserComponent.getRoot()), false);
    selectionChanged();
    confirm();
}

void FileChooserWindow::browserRootChanged (const juce::File&)
{
    selectionChanged();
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
                                            "\"" + file.getFileName() + "\" already exists in "
                                                + file.getParentDirectory().getFullPathName() + ".\nReplace it?",
                                            juce::MessageBoxIconType::WarningIcon);
    dialog->addButton (TRANS ("Replace"), 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton (TRANS ("Cancel"), 0, juce::KeyPress (juce::KeyPress::escapeKey));
    ask (std::move (dialog), [file] (FileChooserWindow& window, Dialog&, int result) {
        if (result != 1)
            return;
        window.chosen = file;
        window.exitModalState (1);
    });
}

void FileChooserWindow::askForNewFolder()
{
    const auto parent = browserComponent.getRoot();
    if (! parent.isDirectory())
        return;

    auto dialog = std::make_unique<Dialog> (TRANS ("New Folder"), TRANS ("Name of the new folder:"), juce::MessageBoxIconType::NoIcon);
    dialog->addTextEditor ("name", {});
    dialog->addButton (TRANS ("Create Folder"), 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton (TRANS ("Cancel"), 0, juce::KeyPress (juce::KeyPress::escapeKey));
    ask (std::move (dialog), [parent] (FileChooserWindow& window, Dialog& asked, int result) {
        const auto name = juce::File::createLegalFileName (asked.getTextEditorContents ("name").trim());
        if (result != 1 || name.isEmpty())
            return;
        const auto made = parent.getChildFile (name).createDirectory();
        if (made.failed())
            showNotice (juce::MessageBoxIconType::WarningIcon, TRANS ("New Folder"),
                        "Could not make the folder \"" + name + "\": " + made.getErrorMessage());
        window.browser().refresh();
    });
}

} // namespace quillstrand::appkit
