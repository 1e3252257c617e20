#pragma once

#include "desktop/DialogWindowRole.h"
#include "desktop/FirstPaintBeforeMap.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace quillstrand::appkit
{

/** A dialog window with the desktop's own title bar, centred over the window it belongs to
    and telling the window manager so before it first maps. The framework's launched dialogs
    take the native title bar once they are on the desktop, which makes a new window and
    maps it there and then, before anything can give it its role. Hidden (its close button,
    Escape where asked), it leaves the modal state, which deletes it where it was entered
    so. Growing or shrinking with its content, it is placed again as it was when it opened:
    centred over its owner, and whole inside the work area (its title bar included).
    Message thread only. */
class NativeDialogWindow final : public juce::DialogWindow
{
public:
    NativeDialogWindow (const juce::String& title, std::unique_ptr<juce::Component> content, juce::Component& owner,
                        juce::Colour background, bool escapeCloses);

    void closeButtonPressed() override;

private:
    void childBoundsChanged (juce::Component* child) override;
    void placeOverOwner();

    juce::Component::SafePointer<juce::Component> owner;
    quillstrand::desktop::DialogWindowRole role;
    quillstrand::desktop::FirstPaintBeforeMap firstPaint { *this };

    JUCE_DECLARE_NON_COPYABLE (NativeDialogWindow)
};

} // namespace quillstrand::appkit
