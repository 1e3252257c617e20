#include "appkit/Dialog.h"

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

bool Dialog::keyPressed (const juce::KeyPress& key)
{
    // Space presses the focused button, as on every desktop; the framework's button takes
    // Return only. A text field with the focus types the space and never passes it here.
    auto* button = dynamic_cast<juce::Button*> (getCurrentlyFocusedComponent());
    if (key == juce::KeyPress (juce::KeyPress::spaceKey) && button != nullptr && isParentOf (button) && button->isEnabled())
    {
        button->triggerClick();
        return true;
    }
    return juce::AlertWindow::keyPressed (key);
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
