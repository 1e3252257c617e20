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
