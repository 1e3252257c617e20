#include "appkit/Dialog.h"

#include "appkit/DialogFieldFocus.h"

namespace quillstrand::appkit
{

Dialog::Dialog (const juce::String& title, const juce::String& message, juce::MessageBoxIconType icon, juce::Component* owner)
    // The framework centres an alert around the window named here, else around the active
    // one, of which there is none while another program has the focus.
    : juce::AlertWindow (title, message, icon, quillstrand::desktop::DialogWindowRole::findOwner (nullptr, owner)),
      role (*this, owner)
{
    setLookAndFeel (&look.get());
    windowName.follow (this);
}

namespace
{
// Return, Escape and Tab are the dialog's own; a key with Ctrl or Alt is a command.
bool typesText (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    return ! key.isKeyCode (juce::KeyPress::returnKey) && ! key.isKeyCode (juce::KeyPress::escapeKey)
        && ! key.isKeyCode (juce::KeyPress::tabKey) && ! mods.isCommandDown() && ! mods.isAltDown();
}
} // namespace

juce::TextEditor* Dialog::firstTextField() const
{
    for (auto* child : getChildren())
        if (auto* field = dynamic_cast<juce::TextEditor*> (child))
            return field;
    return nullptr;
}

bool Dialog::keyPressed (const juce::KeyPress& key)
{
    // Space presses the focused button, as on every desktop; the framework's button takes
    // Return only. A text field with the focus types the space and never passes it here.
    auto* focused = getCurrentlyFocusedComponent();
    auto* button = dynamic_cast<juce::Button*> (focused);
    if (key == juce::KeyPress (juce::KeyPress::spaceKey) && button != nullptr && isParentOf (button) && button->isEnabled())
    {
        button->triggerClick();
        return true;
    }

    // Keys typed before this window had the X focus reach it through the program's window
    // that still had it, or come held since the click that opened it: they go into the field
    // the user is about to type into, as they would once it has the focus.
    auto* field = firstTextField();
    if (field != nullptr && ! isParentOf (focused) && typesText (key))
    {
        if (field->isShowing())
            field->grabKeyboardFocus();
        return field->keyPressed (key);
    }
    return juce::AlertWindow::keyPressed (key);
}

void Dialog::visibilityChanged()
{
    // Before the window takes the focus as it shows: whatever gives the dialog the focus gives
    // it to the field the user is about to type into. What a field proposes is there to be
    // typed over, once: the focus the window manager gives the field later, after keys
    // already went into it, must not select what was typed for the next key to replace.
    // The framework tells a field its first text again through a message, which would put it
    // back over keys typed before that message came: the field hears it now instead.
    if (isVisible())
    {
        putTextFieldsFirstInFocusOrder (*this);
        for (auto* child : getChildren())
            if (auto* field = dynamic_cast<juce::TextEditor*> (child))
            {
                field->getTextValue().getValueSource().sendChangeMessage (true);
                field->setSelectAllWhenFocused (false);
                field->selectAll();
            }
    }
    juce::AlertWindow::visibilityChanged();
}

Dialog::~Dialog()
{
    // The shared look may go with this dialog's pointer to it: the window lets go first.
    setLookAndFeel (nullptr);
}

void showNotice (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text)
{
    auto notice = std::make_unique<Dialog> (title, text, icon);
    notice->addButton (TRANS ("OK"), 0, juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress (juce::KeyPress::returnKey));
    notice->enterModalState (true, nullptr, true);
    notice.release();
}

} // namespace quillstrand::appkit
