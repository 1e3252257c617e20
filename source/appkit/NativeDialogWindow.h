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
    so. Message thread only. */
class NativeDialogWindow final : public juce::DialogWindow
{
public:
    NativeDialogWindow (const juce::String& title, std::unique_ptr<juce::Component> content, juce::Component& owner,
                        juce::Colour background, bool escapeCloses);

    void closeButtonPressed() override;

private:
    quillstrand::desktop::DialogWindowRole role;
    quillstrand::desktop::FirstPaintBeforeMap firstPaint { *this };

    JUCE_DECLARE_NON_COPYABLE (NativeDialogWindow)
};

} // namespace quillstrand::appkit
