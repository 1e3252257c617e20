#pragma once

#include "appkit/DialogLook.h"
#include "desktop/DialogWindowRole.h"
#include "desktop/FirstPaintBeforeMap.h"
#include "desktop/WindowNameProperty.h"

namespace quillstrand::appkit
{

/** The framework's alert window in the program's dialog look, telling the window manager
    that it is a dialog and whose: the window given (which must outlive it), else the
    program's window it opens over. It opens centred over that window, also where no window
    of the program's is active (a file dropped from another program). The look is shared by
    every dialog open and lives while one is: a notice the framework deletes when it is
    dismissed may outlive whatever showed it. Space presses the button with the keyboard focus,
    as Return does. Keys that reach the dialog before its text field has the focus (typed
    before the window had the X focus) go into its first text field, whose text is selected
    as it shows, ready to be typed over. */
class Dialog : public juce::AlertWindow
{
public:
    Dialog (const juce::String& title, const juce::String& message, juce::MessageBoxIconType icon,
            juce::Component* owner = nullptr);
    ~Dialog() override;

    bool keyPressed (const juce::KeyPress& key) override;
    void visibilityChanged() override;

private:
    juce::TextEditor* firstTextField() const;

    juce::SharedResourcePointer<DialogLook> look;
    quillstrand::desktop::DialogWindowRole role;
    quillstrand::desktop::FirstPaintBeforeMap firstPaint { *this };
    quillstrand::desktop::WindowNameProperty windowName;

    JUCE_DECLARE_NON_COPYABLE (Dialog)
};

/** Tells the user something as the framework's own message box does (an "OK" button that
    Return and Escape press, the box deleted once dismissed), in the dialog look, over the
    program's window. */
void showNotice (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text);

} // namespace quillstrand::appkit
