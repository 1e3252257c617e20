#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quillstrand::appkit
{

/** The look of the program's own dialogs: the framework's dark alert box, with its icon drawn
    whole in the column the alert window keeps free left of its text. (The framework's own
    look draws a far larger icon from outside the box's top-left corner, so the box's edges
    cut it off and it lies under the text.) Everything else is the framework's look. */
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
};

} // namespace quillstrand::appkit
