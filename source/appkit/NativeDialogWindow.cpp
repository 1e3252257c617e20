#include "appkit/NativeDialogWindow.h"

namespace quillstrand::appkit
{

NativeDialogWindow::NativeDialogWindow (const juce::String& title, std::unique_ptr<juce::Component> content,
                                        juce::Component& owner, juce::Colour background, bool escapeCloses)
    : juce::DialogWindow (title, background, escapeCloses, false, juce::Component::getApproximateScaleFactorForComponent (&owner)),
      role (*this, &owner)
{
    // Off the desktop the title bar style is a flag: the one window is made below, once.
    setUsingNativeTitleBar (true);
    setContentOwned (content.release(), true);
    setResizable (false, false);
    centreAroundComponent (&owner, getWidth(), getHeight());
    addToDesktop();
}

void NativeDialogWindow::closeButtonPressed()
{
    setVisible (false);
}

} // namespace quillstrand::appkit
