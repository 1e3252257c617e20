#pragma once

#include "appkit/DialogLook.h"
#include "desktop/WindowNameProperty.h"

namespace quillstrand::appkit
{

/** The framework's alert window in the program's dialog look. The look is shared by every
    dialog open and lives while one is: a notice the framework deletes when it is dismissed
    may outlive whatever showed it. Space presses the button with the keyboard focus, as
    Return does. */
class Dialog : public juce::AlertWindow
{
public:
    Dialog (const juce::String& title, const juce::String& message, juce::MessageBoxIconType icon);
    ~Dialog() override;

    bool keyPressed (const juce::KeyPress& key) override;

private:
    juce::SharedResourcePointer<DialogLook> look;
    quillstrand::desktop::WindowNameProperty windowName;

    JUCE_DECLARE_NON_COPYABLE (Dialog)
};

/** Tells the user something as the framework's own message box does (an "OK" button that
    Return and Escape press, the box deleted once dismissed), in the dialog look. */
void showNotice (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text);

} // namespace quillstrand::appkit
