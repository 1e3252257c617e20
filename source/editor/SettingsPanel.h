#pragma once

#include "editor/EditorRules.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

/** The settings call-out: head trim and input routing, which are saved with the
    project, and the analyser, zoom and window shape, which belong to this computer.
    It reads its values once when it opens and reports every change at once through
    the callbacks it was given; it keeps no state beyond its controls. */
class SettingsPanel : public juce::Component
{
public:
    /** The zoom and window choices; index i of current and fits is tarnwell::kZoomSteps[i]. */
    struct ZoomSteps
    {
        std::array<bool, tarnwell::kZoomSteps.size()> current {};   ///< the window's present size is that step
        std::array<bool, tarnwell::kZoomSteps.size()> fits {};      ///< the display can hold the window at that step
        std::function<void (double)> onZoom;
        bool low = false;                 ///< the low window is in use
        std::function<void (bool)> onWindow;   ///< true: the low window, false: 16:9
    };

    /** inputSource: 0 stereo, 1 left feeds both, 2 right feeds both. */
    SettingsPanel (bool headTrimOn, int inputSource, bool spectrumOn,
                   std::function<void (bool)> onHeadTrim,
                   std::function<void (int)> onInput,
                   std::function<void (bool)> onSpectrum,
                   ZoomSteps steps);

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::Label titleLabel, projectLabel, computerLabel, inputLabel, zoomLabel, windowLabel;
    std::array<juce::TextButton, tarnwell::kZoomSteps.size()> zoomButtons;
    juce::TextButton wideButton { "16:9" }, lowButton { "Low" };
    juce::ToggleButton headTrimToggle, spectrumToggle;
    juce::ComboBox inputBox;
    int dividerY = 0;

private:
    void setUp (juce::ToggleButton& toggle, const juce::String& title, bool state,
                const juce::String& explanation, std::function<void (bool)> callback);
    void setUpSectionLabel (juce::Label& label, const juce::String& text);
    void setUpChoiceButton (juce::Button& button, bool on, const juce::String& tooltip);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsPanel)
};
