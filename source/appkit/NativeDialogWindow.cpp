#include "appkit/NativeDialogWindow.h"

#include "desktop/DesktopWorkArea.h"
#include "desktop/WindowPlacement.h"

#include <utility>

namespace quillstrand::appkit
{

NativeDialogWindow::NativeDialogWindow (const juce::String& title, std::unique_ptr<juce::Component> content,
                                        juce::Component& ownerWindow, juce::Colour background, bool escapeCloses)
    : juce::DialogWindow (title, background, escapeCloses, false, juce::Component::getApproximateScaleFactorForComponent (&ownerWindow)),
      owner (&ownerWindow),
      role (*this, &ownerWindow)
{
    // Off the desktop the title bar style is a flag: the one window is made below, once.
    setUsingNativeTitleBar (true);
    setContentOwned (content.release(), true);
    setResizable (false, false);
    placeOverOwner();
    addToDesktop();
}

void NativeDialogWindow::childBoundsChanged (juce::Component* child)
{
    // The framework fits the window to its content from the top-left corner, which would
    // push a grown dialog past the bottom of the screen.
    const auto oldSize = std::make_pair (getWidth(), getHeight());
    juce::DialogWindow::childBoundsChanged (child);
    if (std::make_pair (getWidth(), getHeight()) != oldSize)
        placeOverOwner();
}

void NativeDialogWindow::placeOverOwner()
{
    // The owner and the work area are in the desktop's coordinates; the dialog's own may
    // carry the owner's scale (as the framework centres a dialog around a component).
    const auto scale = getDesktopScaleFactor() / juce::Desktop::getInstance().getGlobalScaleFactor();
    const auto ownerArea = owner != nullptr ? owner->getScreenBounds() : juce::Rectangle<int>();
    auto bounds = getBounds();
    if (! ownerArea.isEmpty())
        bounds.setCentre ((ownerArea.getCentre().toFloat() / scale).roundToInt());

    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (ownerArea.isEmpty() ? getScreenBounds() : ownerArea);
    if (display != nullptr)
    {
        // The window manager's frame (none before the first map) must fit as well.
        const auto outer = quillstrand::desktop::windowManagerFrame (*this).addedTo (bounds);
        const auto area = (quillstrand::desktop::workAreaOf (*display).toFloat() / scale).getSmallestIntegerContainer();
        bounds.setPosition (quillstrand::desktop::placeInsideArea (outer, area) + (bounds.getPosition() - outer.getPosition()));
    }
    setTopLeftPosition (bounds.getPosition());
}

void NativeDialogWindow::closeButtonPressed()
{
    setVisible (false);
}

} // namespace quillstrand::appkit
