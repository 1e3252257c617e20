/*
 * Shows a tempo from 40 to 240 in a rounded box and lets it be dragged, wheeled or typed. The base
 * Slider holds the value and owns the text label, while paint draws only the box beneath it. Mouse
 * handlers and paint consult readOnly each time, but the label keeps the colour styleTextBox last
 * gave it.
 */
#include "editor/TempoField.h"

#include <algorithm>
#include <cmath>

TempoField::TempoField()
    : juce::Slider (juce::Slider::LinearBarVertical, juce::Slider::TextBoxBelow)
{
    setRange (40.0, 240.0, 1.0);
    // Must follow setRange: the slider clamps to its current range, and the default one ends at
    // 10.
    setValue (120.0, juce::dontSendNotification);
    textFromValueFunction = [] (double v) { return tempoText (v); };
    setTextValueSuffix (" BPM");
    setSliderSnapsToMousePosition (false);
    // 400 pixels cover the 200 BPM range, so one pixel of drag is half a BPM.
    setMouseDragSensitivity (400);
    setTextBoxIsEditable (true);
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    styleTextBox();
}

// 119.96 is 0.04 from 120 and gives "120"; 119.9 gives "119.9".
juce::String TempoField::tempoText (double bpm)
{
    const double whole = std::round (bpm);
    if (std::abs (bpm - whole) <= 0.05)
        return juce::String ((juce::int64) whole);
    return juce::String (bpm, 1);
}

void TempoField::mouseDown (const juce::MouseEvent& e)
{
    if (! readOnly)
        juce::Slider::mouseDown (e);
}

void TempoField::mouseDrag (const juce::MouseEvent& e)
{
    if (! readOnly)
        juce::Slider::mouseDrag (e);
}

void TempoField::mouseUp (const juce::MouseEvent& e)
{
    if (! readOnly)
        juce::Slider::mouseUp (e);
}

void TempoField::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! readOnly)
        juce::Slider::mouseDoubleClick (e);
}

// While read-only, the wheel event ends here and is not passed on to a parent.
void TempoField::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! readOnly)
        juce::Slider::mouseWheelMove (e, wheel);
}

// The base call rebuilds the label and loses its styling, so styleTextBox has to come second.
void TempoField::lookAndFeelChanged()
{
    juce::Slider::lookAndFeelChanged();
    styleTextBox();
}

void TempoField::styleTextBox()
{
    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
        {
            label->setFont (juce::Font (14.0f));
            label->setJustificationType (juce::Justification::centred);
            label->setColour (juce::Label::textColourId, juce::Colour (readOnly ? 0x8cffffffu : 0xffd8d8d8u));
            label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
            label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
        }
}

// Replaces the Slider's own painting, so no value bar appears. The half-pixel inset puts the
// 1-pixel outline on whole pixels.
void TempoField::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    const juce::Rectangle<float> box (0.5f, 0.5f, std::max (b.getWidth() - 1.0f, 0.0f),
                                      std::max (b.getHeight() - 1.0f, 0.0f));
    g.setColour (findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (box, 3.0f);

    auto outline = findColour (juce::ComboBox::outlineColourId);
    if (readOnly)
        outline = outline.withMultipliedAlpha (0.45f);
    g.setColour (outline);
    g.drawRoundedRectangle (box, 3.0f, 1.0f);
}
