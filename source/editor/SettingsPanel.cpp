/*
 * Builds a fixed-size panel of toggles, a combo box and two rows of choice buttons, and places
 * them by hand. The constructor puts the given values into the controls without notifications,
 * then ties each control to a callback, so opening the panel reports no change. Its final setSize
 * makes JUCE call resized, which lays out the rows and works out the dividerY that paint draws.
 */
#include "editor/SettingsPanel.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Colour kAccent { 0xff7c4dff };
const juce::Colour kSectionText { 0xff80808a };
} // namespace

SettingsPanel::SettingsPanel (bool headTrimOn, int inputSource, bool spectrumOn,
                              std::function<void (bool)> onHeadTrim,
                              std::function<void (int)> onInput,
                              std::function<void (bool)> onSpectrum,
                              ZoomSteps steps)
{
    titleLabel.setText ("Settings", juce::dontSendNotification);
    titleLabel.setFont (juce::Font (13.0f, juce::Font::bold));
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (0xffe8e8ee));
    addAndMakeVisible (titleLabel);

    setUpSectionLabel (projectLabel, "SAVED WITH THE PROJECT");
    setUpSectionLabel (computerLabel, "THIS COMPUTER");
    setUpSectionLabel (inputLabel, "Input");
    setUpSectionLabel (zoomLabel, "Zoom");
    setUpSectionLabel (windowLabel, "Window");

    setUp (headTrimToggle, "Trim leading silence", headTrimOn,
           juce::String::fromUTF8 ("Snap each IR to its onset \xe2\x80\x94 drops the baked-in cabinet pre-delay "
                                   "so dry/wet and A/B blends stay phase-aligned."),
           std::move (onHeadTrim));

    inputBox.addItem ("Stereo (L/R)", 1);
    inputBox.addItem ("Left (mono)", 2);
    inputBox.addItem ("Right (mono)", 3);
    // Ids are the source plus one because JUCE keeps id 0 for "nothing selected": source 2 selects
    // id 3, "Right (mono)".
    inputBox.setSelectedId (inputSource + 1, juce::dontSendNotification);
    inputBox.setTooltip ("Take the input from one channel and send it to both outputs - for a mono source "
                         "(a guitar) on a single interface input. Stereo = process left and right "
                         "independently (unchanged).");
    inputBox.onChange = [this, onInput = std::move (onInput)]
    {
        const auto id = inputBox.getSelectedId();
        // Takes the offset off again: id 3 reports 2 and id 1 reports 0. Id 0, no selection,
        // counts as stereo too.
        if (onInput)
            onInput (id <= 1 ? 0 : std::min (id - 1, 2));
    };
    addAndMakeVisible (inputBox);

    setUp (spectrumToggle, "Spectrum analyser", spectrumOn,
           "Show the faint pre/post spectrum behind the waveforms.", std::move (onSpectrum));

    for (size_t i = 0; i < zoomButtons.size(); ++i)
    {
        auto& button = zoomButtons[i];
        const auto text = juce::String (juce::roundToInt (tarnwell::kZoomSteps[i] * 100.0)) + " %";
        button.setButtonText (text);
        setUpChoiceButton (button, steps.current[i],
                           (steps.fits[i] ? "Scale the window to " : "The display cannot hold the window at ") + text);
        button.setEnabled (steps.fits[i]);
        // i is captured by value because the handler runs long after the loop, and each button
        // holds its own copy of onZoom.
        button.onClick = [this, i, onZoom = steps.onZoom]
        {
            // Writing all the states, not just the clicked one, leaves exactly one step lit, even
            // when onZoom is empty.
            for (size_t j = 0; j < zoomButtons.size(); ++j)
                zoomButtons[j].setToggleState (j == i, juce::dontSendNotification);
            if (onZoom)
                onZoom (tarnwell::kZoomSteps[i]);
        };
    }

    setUpChoiceButton (wideButton, ! steps.low, "The window 16:9; the rows take their height from the IR view");
    setUpChoiceButton (lowButton, steps.low, "A lower window at the same width; the rows take their height from the IR view");
    // Both window buttons share a copy of this handler. It sets the two states as opposites, so
    // one of them stays lit whichever is clicked.
    auto chooseWindow = [this, onWindow = steps.onWindow] (bool low)
    {
        lowButton.setToggleState (low, juce::dontSendNotification);
        wideButton.setToggleState (! low, juce::dontSendNotification);
        if (onWindow)
            onWindow (low);
    };
    wideButton.onClick = [chooseWindow] { chooseWindow (false); };
    lowButton.onClick = [chooseWindow] { chooseWindow (true); };

    // The rows and gaps in resized add up to 225 and the margins to 24, so 282 leaves 33 pixels
    // free. A new row has to fit in those or raise this height.
    setSize (264, 282);
}

void SettingsPanel::setUp (juce::ToggleButton& toggle, const juce::String& title, bool state,
                           const juce::String& explanation, std::function<void (bool)> callback)
{
    toggle.setButtonText (title);
    toggle.setToggleState (state, juce::dontSendNotification);
    toggle.setTooltip (explanation);
    toggle.setColour (juce::ToggleButton::tickColourId, kAccent);
    // The toggle is captured by reference, so callers must pass one that lives as long as its
    // handler, such as a member. JUCE flips the state before onClick, so the callback gets the new
    // value.
    toggle.onClick = [&toggle, callback = std::move (callback)]
    {
        if (callback)
            callback (toggle.getToggleState());
    };
    addAndMakeVisible (toggle);
}

void SettingsPanel::setUpSectionLabel (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (9.5f, juce::Font::bold));
    label.setColour (juce::Label::textColourId, kSectionText);
    addAndMakeVisible (label);
}

void SettingsPanel::setUpChoiceButton (juce::Button& button, bool on, const juce::String& tooltip)
{
    // The handlers set the states, so a click on a chosen step keeps it chosen.
    button.setClickingTogglesState (false);
    button.setToggleState (on, juce::dontSendNotification);
    button.setColour (juce::TextButton::buttonOnColourId, kAccent);
    button.setTooltip (tooltip);
    addAndMakeVisible (button);
}

void SettingsPanel::paint (juce::Graphics& g)
{
    // dividerY is 0 until the first layout, so no line is drawn before then.
    if (dividerY > 0)
    {
        g.setColour (juce::Colour (0x22ffffff));
        g.fillRect (14, dividerY, getWidth() - 28, 1);
    }
}

void SettingsPanel::resized()
{
    const auto bounds = getLocalBounds();
    const auto left = bounds.getX() + 14;
    const auto width = bounds.getWidth() < 29 ? 0 : bounds.getWidth() - 28;
    auto remaining = std::max (0, bounds.getHeight() - 24);
    auto y = bounds.getY() + 12;

    // Every height, gaps included, comes out of what is left, so a squeezed panel
    // loses its lowest rows first.
    auto take = [&] (int height)
    {
        // With 10 pixels left, a request for 26 gets 10 and the ones after it get 0, so heights
        // never go negative.
        const auto taken = juce::Rectangle<int> (left, y, width, std::min (height, remaining));
        y += taken.getHeight();
        remaining -= taken.getHeight();
        return taken;
    };

    titleLabel.setBounds (take (20));
    take (6);
    projectLabel.setBounds (take (14));
    headTrimToggle.setBounds (take (26));
    take (4);

    const auto inputRow = take (26);
    inputLabel.setBounds (left, inputRow.getY() + 6, 58, std::max (0, inputRow.getHeight() - 6));
    inputBox.setBounds (left + 58, inputRow.getY() + 3, std::max (0, std::min (width - 58, 118)),
                        std::max (0, inputRow.getHeight() - 6));

    take (7);
    // The line falls between the gaps of 7 and 8, at y 115 in the full-size panel.
    dividerY = y;
    take (8);

    computerLabel.setBounds (take (14));
    spectrumToggle.setBounds (take (26));
    take (6);
    zoomLabel.setBounds (take (14));

    const auto zoomRow = take (24);
    // The 16 is four gaps of 4 and the 5 is the button count, so both must follow the number of
    // steps. At width 236 this gives (236 - 16) / 5 = 44 for each button.
    const auto zoomWidth = std::max (0, (width - 16) / 5);
    for (size_t i = 0; i < zoomButtons.size(); ++i)
        zoomButtons[i].setBounds (left + (int) i * (zoomWidth + 4), zoomRow.getY(), zoomWidth, zoomRow.getHeight());

    take (6);
    const auto windowRow = take (24);
    windowLabel.setBounds (left, windowRow.getY() + 5, 58, std::max (0, windowRow.getHeight() - 5));
    // At width 236 each button gets (236 - 62) / 2 = 87. When the division leaves a pixel over,
    // lowButton takes it.
    const auto wideWidth = std::max (0, (width - 58 - 4) / 2);
    wideButton.setBounds (left + 58, windowRow.getY(), wideWidth, windowRow.getHeight());
    lowButton.setBounds (left + 58 + wideWidth + 4, windowRow.getY(),
                         std::max (0, width - 58 - 4 - wideWidth), windowRow.getHeight());
}
