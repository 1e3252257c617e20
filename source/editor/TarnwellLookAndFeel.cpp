/*
 * Paints buttons, tick boxes and rotary knobs in a dark palette and lays out slider text boxes for
 * widgets that use this look. The framework calls the overrides; they read hints and colours from
 * the widget itself, then either draw it or hand over to LookAndFeel_V4 and add to the result.
 * Nothing is kept between calls except the colour table filled in the constructor. For a slider,
 * three steps must agree: createSliderTextBox makes the label, getSliderLayout places it, and the
 * slider bounds set there become the area drawRotarySlider fills.
 */
#include "editor/TarnwellLookAndFeel.h"

#include "appkit/FocusMark.h"
#include "appkit/Palette.h"

#include <algorithm>
#include <cmath>

namespace
{
// A property that was never set reads as false, so a variant stays off until a widget asks for it.
// Names are matched as plain strings: a misspelt one compiles and simply reads as off.
bool hint (const juce::Component& c, const char* name)
{
    return static_cast<bool> (c.getProperties().getWithDefault (name, false));
}

// An unset property gives 0, which createSliderTextBox and getSliderLayout take as no fader.
int intHint (const juce::Component& c, const char* name)
{
    return static_cast<int> (c.getProperties().getWithDefault (name, 0));
}

// Nearest integer, a half going to the even neighbour (the default rounding mode).
int roundHalfEven (double v)
{
    return static_cast<int> (std::nearbyint (v));
}

// The rectangle moved by d on both axes and shrunk by 2d, never below zero size.
juce::Rectangle<float> insetBy (juce::Rectangle<float> r, float d)
{
    return { r.getX() + d, r.getY() + d, std::max (r.getWidth() - 2.0f * d, 0.0f),
             std::max (r.getHeight() - 2.0f * d, 0.0f) };
}

const juce::Colour kText { 0xffd8d8d8 };
const juce::Colour kTextDisabled { 0xff70707a };
// drawRotarySlider paints the knob track from this constant and not from
// rotarySliderOutlineColourId, which holds the same value; to recolour the track, change it here.
const juce::Colour kTrack { 0xff333338 };
// Replaces the slider's own fill colour while it is disabled, for the value arc and the lit ticks
// alike.
const juce::Colour kValueDisabled { 0xff55555a };
const juce::Colour kTickUnlit { 0xff48484e };
const juce::Colour kTickBoxFill { 0xff202027 };
} // namespace

// These are defaults for the whole look: a colour set on a widget itself wins over them in
// findColour. TextButton::buttonOnColourId is not set here, and setting it would not switch on the
// outlined button face, since drawButtonBackground asks whether the button itself carries that
// colour.
TarnwellLookAndFeel::TarnwellLookAndFeel()
{
    setColour (juce::ResizableWindow::backgroundColourId, juce::Colour (0xff0e0e10));
    setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xff7c4dff));
    setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0xff333338));
    setColour (juce::Slider::thumbColourId, juce::Colour (0xff7c4dff));
    setColour (juce::Slider::trackColourId, juce::Colour (0xff7c4dff));
    setColour (juce::Slider::backgroundColourId, juce::Colour (0xff2a2a2e));
    setColour (juce::Slider::textBoxTextColourId, kText);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Label::textColourId, kText);
    setColour (juce::ToggleButton::textColourId, kText);
    setColour (juce::ToggleButton::tickColourId, juce::Colour (0xff7c4dff));
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff1b1b1f));
    setColour (juce::ComboBox::textColourId, kText);
    setColour (juce::TextButton::buttonColourId, juce::Colour (0xff1b1b1f));
    setColour (juce::TextButton::textColourOffId, kText);
}

// Draws in layers, so the order matters: face, modified dot, frame, drop outline, focus mark. In
// the outlined face backgroundColour is ignored, and a press shows only while the button is
// toggled on.
void TarnwellLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                const juce::Colour& backgroundColour,
                                                bool highlighted, bool down)
{
    const auto bounds = button.getLocalBounds().toFloat();
    const bool enabled = button.isEnabled();
    // The framework's own button face has this corner.
    float corner = 6.0f;

    if (button.isColourSpecified (juce::TextButton::buttonOnColourId) && ! hint (button, "tarnStockToggle"))
    {
        const auto on = button.findColour (juce::TextButton::buttonOnColourId);
        const bool thin = hint (button, "tarnFrameLine");
        // A stroke is centred on its path, so the inset is half the line width: 0.5 for the
        // 1-pixel line, 1 for the 2-pixel one. With less, the component's edge would clip the
        // outer part.
        const float inset = thin ? 0.5f : 1.0f;
        corner = thin ? 6.0f : 4.0f;
        const float line = thin ? 1.0f : 2.0f;
        const auto shape = insetBy (bounds, inset);
        // Multiplies into the alpha of each state below, so a disabled button still tells on from
        // off: the idle outline falls from 0.75 to 0.3.
        const float a = enabled ? 1.0f : 0.4f;

        if (button.getToggleState())
        {
            g.setColour (on.withAlpha ((down ? 0.85f : 1.0f) * a));
            g.fillRoundedRectangle (shape, corner);
        }
        else if (highlighted)
        {
            g.setColour (on.withAlpha (0.14f * a));
            g.fillRoundedRectangle (shape, corner);
            g.setColour (on.withAlpha (a));
            g.drawRoundedRectangle (shape, corner, line);
        }
        else
        {
            g.setColour (on.withAlpha (0.75f * a));
            g.drawRoundedRectangle (shape, corner, line);
        }
    }
    else
    {
        LookAndFeel_V4::drawButtonBackground (g, button, backgroundColour, highlighted, down);
    }

    if (hint (button, "tarnDirty"))
    {
        g.setColour (tarnwell::palette::kOrange.withAlpha (enabled ? 0.95f : 0.4f));
        // The dot is 4 pixels across and 3 away from the top and right edges: on a button 40 wide
        // it spans x 33 to 37.
        g.fillEllipse (bounds.getRight() - 4.0f - 3.0f, bounds.getY() + 3.0f, 4.0f, 4.0f);
    }

    if (button.isColourSpecified (frameColourId))
    {
        g.setColour (button.findColour (frameColourId).withAlpha (enabled ? 0.85f : 0.4f));
        g.drawRoundedRectangle (insetBy (bounds, 0.5f), 4.0f, 1.0f);
    }

    if (hint (button, "tarnDropHover"))
    {
        g.setColour (tarnwell::palette::kOrange.withAlpha (0.9f));
        // This line covers the outermost two pixels, so it lies over the 1-pixel frame when a
        // button has both.
        g.drawRoundedRectangle (insetBy (bounds, 1.0f), 4.0f, 2.0f);
    }

    // Comes last so that no other layer hides the mark, and passes on the corner of the face drawn
    // above: 4 for the 2-pixel outline, 6 otherwise.
    quillstrand::appkit::drawFocusMark (g, button, bounds, corner);
}

// The base method draws the box through the virtual drawTickBox, so the version below supplies it.
void TarnwellLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    LookAndFeel_V4::drawToggleButton (g, button, highlighted, down);
    quillstrand::appkit::drawFocusMark (g, button, button.getLocalBounds().toFloat());
}

// The two unnamed flags are ignored, so hover and press leave the box unchanged. Outline and mark
// take tickColourId through the component, so a colour set there changes both.
void TarnwellLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w,
                                       float h, bool ticked, bool isEnabled, bool, bool)
{
    const auto tick = component.findColour (juce::ToggleButton::tickColourId);
    const juce::Rectangle<float> box (x, y, w, h);

    g.setColour (kTickBoxFill);
    g.fillRoundedRectangle (box, 3.0f);

    g.setColour (tick.withAlpha (isEnabled ? 0.9f : 0.4f));
    g.drawRoundedRectangle (insetBy (box, 0.5f), 3.0f, 1.2f);

    if (ticked)
    {
        // Both axes inset by the width's share, so a tall box still gets a square mark.
        const float k = 0.27f * w;
        const juce::Rectangle<float> mark (x + k, y + k, std::max (w - 2.0f * k, 0.0f), std::max (h - 2.0f * k, 0.0f));
        g.setColour (tick.withAlpha (isEnabled ? 1.0f : 0.5f));
        g.fillRoundedRectangle (mark, 2.0f);
    }
}

// Sizes everything from one radius r: half the shorter side of the area, less 2, and less 5 more
// when ticks need room outside the arc. A 60 by 60 knob has a 48-pixel area and r = 22, or 17 with
// ticks.
void TarnwellLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float pos,
                                            float startAngle, float endAngle, juce::Slider& slider)
{
    const juce::Rectangle<float> area ((float) x + 6.0f, (float) y + 6.0f, (float) std::max (width - 12, 0),
                                       (float) std::max (height - 12, 0));
    const bool ticks = hint (slider, "clockTicks");
    const bool enabled = slider.isEnabled();
    const float r = std::min (area.getWidth(), area.getHeight()) * 0.5f - 2.0f - (ticks ? 5.0f : 0.0f);
    const auto centre = area.getCentre();
    const float stroke = std::max (r * 0.18f, 3.0f);
    const juce::PathStrokeType strokeType (stroke, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    const auto valueColour = enabled ? slider.findColour (juce::Slider::rotarySliderFillColourId) : kValueDisabled;

    // In a very small knob r is zero or negative: 16 pixels without ticks gives 4 / 2 - 2 = 0. The
    // arcs are then skipped, while any centre text is still drawn.
    if (r > 0.0f)
    {
        juce::Path track;
        track.addCentredArc (centre.x, centre.y, r, r, 0.0f, startAngle, endAngle, true);
        g.setColour (kTrack);
        g.strokePath (track, strokeType);

        juce::Path value;
        value.addCentredArc (centre.x, centre.y, r, r, 0.0f, startAngle, startAngle + pos * (endAngle - startAngle), true);
        g.setColour (valueColour);
        g.strokePath (value, strokeType);
    }

    auto text = slider.getProperties()["unit"].toString();
    // The value is only a fallback, for a knob with neither unit text nor a text box; with a text
    // box it would show twice.
    if (text.isEmpty() && slider.getTextBoxPosition() == juce::Slider::NoTextBox)
        text = slider.getTextFromValue (slider.getValue());
    if (text.isNotEmpty())
    {
        g.setColour (enabled ? kText : kTextDisabled);
        g.setFont (juce::Font (std::max (r * 0.46f, 11.0f), juce::Font::bold));
        g.drawText (text, area.toNearestInt(), juce::Justification::centred, false);
    }

    if (ticks)
    {
        // One step per whole unit of range, whatever the slider's interval. The minimum of 1 keeps
        // the division by n valid when a tiny range rounds to 0.
        const int n = std::max (roundHalfEven (slider.getMaximum() - slider.getMinimum()), 1);
        // Ticks 0 to lit are lit, so the first stays lit even at the minimum. With a range of 10
        // and pos 0.25, 2.5 rounds to the even 2 and three ticks are lit.
        const int lit = roundHalfEven ((double) pos * n);
        // Ticks start 1.5 pixels beyond the outer edge of the stroke. For r = 17 the stroke is
        // 3.06, r1 about 20 and r2 about 23.5, just inside the area's half side of 24.
        const float r1 = stroke * 0.5f + r + 1.5f;
        const float r2 = r1 + 3.5f;
        for (int i = 0; i <= n; ++i)
        {
            const float angle = startAngle + ((float) i / (float) n) * (endAngle - startAngle);
            const float sn = std::sin (angle), cs = std::cos (angle);
            juce::Path tick;
            // Angles run clockwise from twelve o'clock, as in addCentredArc, hence sine for x and
            // minus cosine for y.
            tick.startNewSubPath (centre.x + sn * r1, centre.y - cs * r1);
            tick.lineTo (centre.x + sn * r2, centre.y - cs * r2);
            const bool on = i <= lit;
            g.setColour (on ? valueColour : kTickUnlit);
            g.strokePath (tick, juce::PathStrokeType (on ? 1.8f : 1.2f, juce::PathStrokeType::curved,
                                                      juce::PathStrokeType::rounded));
        }
    }
}

// Narrows the base label's side borders to 1 pixel, leaving digits more room in a slim box. The
// hints are read when the slider builds its box, so one set later has no effect here until the box
// is rebuilt. The slider takes ownership of the returned label.
juce::Label* TarnwellLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = LookAndFeel_V4::createSliderTextBox (slider);
    const juce::BorderSize<int> sideBorder (0, 1, 0, 1);

    if (intHint (slider, "faderWidth") > 0)
        label->setBorderSize (sideBorder);

    if (hint (slider, "valueInside"))
    {
        label->setFont (juce::Font (13.0f, juce::Font::bold));
        label->setBorderSize (sideBorder);
        // Presses on the value reach the knob, which decides whether they edit the value.
        label->setInterceptsMouseClicks (false, true);
        label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    }
    return label;
}

// faderWidth is tested first, so it wins over valueInside when both are set.
juce::Slider::SliderLayout TarnwellLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    const int faderWidth = intHint (slider, "faderWidth");
    if (faderWidth > 0)
    {
        auto layout = LookAndFeel_V4::getSliderLayout (slider);
        const int width = slider.getWidth();
        layout.textBoxBounds = { 0, layout.textBoxBounds.getY(), width, layout.textBoxBounds.getHeight() };

        // Read before setWidth, because the right edge is computed from x and width and would
        // move.
        const int oldRight = layout.sliderBounds.getRight();
        layout.sliderBounds.setWidth (faderWidth);
        if (hint (slider, "faderAtRight"))
        {
            const int left = width - faderWidth;
            layout.sliderBounds.setX (left);
            // Keeps the right edge the base layout gave. With a slider 60 wide, faderWidth 20 and
            // an old right edge of 55, left is 40 and the track 15 wide.
            layout.sliderBounds.setWidth (std::max (oldRight - left, 0));
        }
        return layout;
    }

    if (hint (slider, "valueInside"))
    {
        juce::Slider::SliderLayout layout;
        const auto bounds = slider.getLocalBounds();
        layout.sliderBounds = bounds;
        const int m = std::min (bounds.getWidth(), bounds.getHeight());
        // m / 2 - 8 is the radius drawRotarySlider uses without ticks, and the box is 1.6 radii
        // wide, less than the diameter. For m = 60, 22 * 1.6 = 35.2 gives 35; at 16 or less the
        // width is 0.
        const int t = std::max (roundHalfEven ((m * 0.5 - 8.0) * 1.6), 0);
        layout.textBoxBounds = { bounds.getX() + bounds.getWidth() / 2 - t / 2,
                                 bounds.getY() + bounds.getHeight() / 2 - 8, t, 16 };
        return layout;
    }

    return LookAndFeel_V4::getSliderLayout (slider);
}
