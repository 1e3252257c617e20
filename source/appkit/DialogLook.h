#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quillstrand::appkit
{

/** The look of the program's own dialogs: the framework's dark alert box, with its icon drawn
    whole in the column the alert window keeps free left of its text, and a ring round the
    focused button. (The framework's own look draws a far larger icon from outside the box's
    top-left corner, so the box's edges cut it off and it lies under the text.) Everything
    else is the framework's look. */
class DialogLook : public juce::LookAndFeel_V4
{
public:
    /** Where this look draws the alert's icon, in the alert's own coordinates: a square of up to
        kIconSize pixels in the column left of the text, its top level with the title's, ending
        above the buttons and fields. Empty when the alert shows no icon. */
    static juce::Rectangle<int> iconArea (const juce::AlertWindow& alert);

    /** The largest icon side, in pixels at zoom 100. */
    static constexpr int kIconSize = 44;

    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;

    /** The framework's button, with a ring in the accent colour round the one with the
        keyboard focus: the one Space and Return press. Its fill alone hardly differs. */
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& background, bool highlighted,
                               bool down) override;
};

} // namespace quillstrand::appkit
