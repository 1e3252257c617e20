/*
 * Calls the look and feel's drawing and layout functions directly, with small images as the
 * canvas, and compares single pixels, whole images or rectangles with the expected result. Most
 * variants are chosen by named properties set on the component, such as "tarnDirty", "clockTicks"
 * or "valueInside", so a test typically draws once, sets a property and draws again. The position,
 * pressed and ticked states are passed in as arguments and do not come from the component.
 */
#include "editor/TarnwellLookAndFeel.h"

#include "editor/WidgetTestSupport.h"

#include <gtest/gtest.h>

using widgettest::near;

namespace
{
const juce::Colour kOrange { 0xffff8a3d };
const juce::Colour kViolet { 0xff7c4dff };

struct LookAndFeelButton : ::testing::Test
{
    LookAndFeelButton()
    {
        button.setLookAndFeel (&lf);
        button.setSize (60, 24);
    }
    // The button lets go of lf before either is destroyed. lf is also declared first, so it is the
    // last of the two to go.
    ~LookAndFeelButton() override { button.setLookAndFeel (nullptr); }

    juce::Image background (bool highlighted, bool down)
    {
        return widgettest::draw (60, 24, [&] (juce::Graphics& g) {
            lf.drawButtonBackground (g, button, button.findColour (juce::TextButton::buttonColourId), highlighted, down);
        });
    }

    // The pixel of image under a fully covering fill of colour.
    static juce::Colour overlaid (const juce::Image& image, int x, int y, juce::Colour colour)
    {
        return image.getPixelAt (x, y).overlaidWith (colour);
    }

    TarnwellLookAndFeel lf;
    juce::TextButton button;
};
} // namespace

TEST_F (LookAndFeelButton, StockToggleKeepsBaseLookButStillShowsTheModifiedDot)
{
    // This is the reference: no on colour and no properties. The images below are compared with
    // it, so it has to be drawn before anything is set.
    const auto plain = background (false, false);

    // The toggle is still off. Just having an on colour is enough to switch styles.
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colours::green);
    EXPECT_FALSE (widgettest::sameImage (plain, background (false, false))) << "an on colour selects the flat style";

    button.getProperties().set ("tarnStockToggle", true);
    EXPECT_TRUE (widgettest::sameImage (plain, background (false, false)));

    button.getProperties().set ("tarnDirty", true);
    // The dot sits near the top right corner of the 60 x 24 button. It is not fully opaque, so the
    // expected pixel is the orange laid over what the plain image has there.
    EXPECT_TRUE (near (background (false, false).getPixelAt (55, 5), overlaid (plain, 55, 5, kOrange.withAlpha (0.95f))));
}

TEST_F (LookAndFeelButton, FlatStyleFillAlphaFollowsEnabledAndPressed)
{
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colours::white);
    button.setToggleState (true, juce::dontSendNotification);

    // The two reductions multiply: pressed gives 0.85, disabled gives 0.4, and both together 0.4 x
    // 0.85 = 0.34.
    struct Case { bool enabled, down; float alpha; };
    for (const auto& c : { Case { true, false, 1.0f }, Case { true, true, 0.85f }, Case { false, false, 0.4f },
                           Case { false, true, 0.34f } })
    {
        button.setEnabled (c.enabled);
        const auto pixel = background (false, c.down).getPixelAt (30, 12);
        EXPECT_NEAR (pixel.getFloatAlpha(), c.alpha, 0.01f) << c.enabled << c.down;
    }
}

TEST_F (LookAndFeelButton, FrameColourAndDropHoverOutlineTheBounds)
{
    const auto plain = background (false, false);
    button.setColour (TarnwellLookAndFeel::frameColourId, juce::Colours::red);
    const auto framed = background (false, false);
    EXPECT_TRUE (near (framed.getPixelAt (30, 0), overlaid (plain, 30, 0, juce::Colours::red.withAlpha (0.85f))));

    button.getProperties().set ("tarnDropHover", true);
    // The frame colour is still set, so the hover outline is compared with the framed image. It is
    // read one pixel further in, at y = 1, while the frame was read at y = 0.
    EXPECT_TRUE (near (background (false, false).getPixelAt (30, 1), overlaid (framed, 30, 1, kOrange.withAlpha (0.9f))));
}

TEST (TarnwellLookAndFeel, TickBoxFillsTheMarkOnlyWhenTicked)
{
    TarnwellLookAndFeel lf;
    juce::ToggleButton toggle;
    toggle.setColour (juce::ToggleButton::tickColourId, juce::Colours::yellow);

    const auto box = [&] (bool ticked) {
        return widgettest::draw (20, 20, [&] (juce::Graphics& g) {
            lf.drawTickBox (g, toggle, 0.0f, 0.0f, 20.0f, 20.0f, ticked, true, false, false);
        });
    };
    // The two pixels are both the middle of the box: the tick colour when ticked, the box's own
    // dark fill when not.
    EXPECT_TRUE (near (box (true).getPixelAt (10, 10), juce::Colours::yellow));
    EXPECT_TRUE (near (box (false).getPixelAt (10, 10), juce::Colour (0xff202027)));
}

namespace
{
struct LookAndFeelKnob : ::testing::Test
{
    LookAndFeelKnob()
    {
        knob.setLookAndFeel (&lf);
        knob.setBounds (0, 0, 40, 40);
        // The angles are radians clockwise from the top, so the knob turns 4.8 in all and the top
        // is exactly half way.
        knob.setRotaryParameters (-2.4f, 2.4f, true);
    }
    ~LookAndFeelKnob() override { knob.setLookAndFeel (nullptr); }

    juce::Image drawKnob (float pos)
    {
        return widgettest::draw (40, 40, [&] (juce::Graphics& g) {
            // The position is passed straight in, so the knob's own value does not move the arc.
            lf.drawRotarySlider (g, 0, 0, 40, 40, pos, -2.4f, 2.4f, knob);
        });
    }

    TarnwellLookAndFeel lf;
    juce::Slider knob { juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox };
};
} // namespace

TEST_F (LookAndFeelKnob, ArcRadiusShrinksWithClockTicks)
{
    // A 40 x 40 knob has r = 12 (7 with clock ticks): the top of the arc is at y = 20 - r.
    knob.setRange (0.0, 1.0);
    knob.getProperties().set ("unit", " "); // no centre text in the way
    // The top is the middle of the sweep, so it is still grey at position 0 and lit at position 1.
    EXPECT_TRUE (near (drawKnob (0.0f).getPixelAt (20, 8), juce::Colour (0xff333338), 20));
    EXPECT_TRUE (near (drawKnob (1.0f).getPixelAt (20, 8), kViolet, 20));

    knob.getProperties().set ("clockTicks", true);
    EXPECT_TRUE (near (drawKnob (1.0f).getPixelAt (20, 13), kViolet, 20));
    // Nothing may remain at the larger radius: the arc has to move inwards, not be drawn twice.
    EXPECT_EQ (drawKnob (1.0f).getPixelAt (20, 8).getAlpha(), 0);
}

TEST_F (LookAndFeelKnob, SteppedKnobLightsTicksUpToTheRoundedPosition)
{
    // Range 0..3 draws 4 ticks; at 0.5 the position is 1.5 steps, which rounds to 2.
    knob.setRange (0.0, 3.0, 1.0);
    knob.getProperties().set ("clockTicks", true);
    knob.getProperties().set ("unit", " ");
    const auto image = drawKnob (0.5f);

    const float radius = 1.5f + 7.0f + 1.5f + 1.75f; // middle of the tick
    for (int i = 0; i <= 3; ++i)
    {
        // Four ticks leave three gaps, so they lie 1.6 apart: -2.4, -0.8, 0.8 and 2.4. With angles
        // counted from the top, x follows the sine and y the negative cosine.
        const float angle = -2.4f + (float) i / 3.0f * 4.8f;
        const auto at = juce::Point<float> (20.0f + std::sin (angle) * radius, 20.0f - std::cos (angle) * radius).toInt();
        // The point is cut to whole pixels, so a 3 x 3 area around it is searched instead of a
        // single pixel.
        const bool lit = widgettest::anyPixelNear (image, { at.x - 1, at.y - 1, 3, 3 }, kViolet, 40);
        EXPECT_EQ (lit, i <= 2) << "tick " << i;
    }
}

TEST_F (LookAndFeelKnob, UnitTextReplacesTheValueText)
{
    knob.setRange (0.0, 10.0);
    knob.setValue (7.0);
    knob.textFromValueFunction = [] (double) { return juce::String ("dB"); };
    const auto valueShown = drawKnob (0.7f);

    // The value text now differs from the unit. The images can match only if "dB" comes from the
    // property and "zz" is not drawn.
    knob.textFromValueFunction = [] (double) { return juce::String ("zz"); };
    knob.getProperties().set ("unit", "dB");
    EXPECT_TRUE (widgettest::sameImage (valueShown, drawKnob (0.7f)));

    // With a text box and no unit, the centre stays empty.
    knob.getProperties().remove ("unit");
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 30, 12);
    const auto noText = drawKnob (0.7f);
    EXPECT_FALSE (widgettest::anyPixelNear (noText, { 14, 14, 12, 12 }, juce::Colour (0xffd8d8d8), 60));
    // The same colour is found in the earlier image, which shows that the search above would have
    // noticed a text.
    EXPECT_TRUE (widgettest::anyPixelNear (valueShown, { 10, 12, 20, 16 }, juce::Colour (0xffd8d8d8), 60));
}

TEST (TarnwellLookAndFeel, SliderLayoutHints)
{
    TarnwellLookAndFeel lf;

    juce::Slider fader (juce::Slider::LinearVertical, juce::Slider::TextBoxBelow);
    fader.setLookAndFeel (&lf);
    fader.setSize (58, 200);
    fader.getProperties().set ("faderWidth", 24);
    auto layout = lf.getSliderLayout (fader);
    EXPECT_EQ (layout.sliderBounds.getWidth(), 24);
    // The narrow fader does not narrow its text box, which keeps the whole 58.
    EXPECT_EQ (layout.textBoxBounds.getX(), 0);
    EXPECT_EQ (layout.textBoxBounds.getWidth(), 58);

    fader.getProperties().set ("faderAtRight", true);
    layout = lf.getSliderLayout (fader);
    EXPECT_EQ (layout.sliderBounds.getX(), 34);
    // Naming the base class skips the override and gives the stock layout. The 24 wide fader has
    // to end where the stock one does: 34 + 24 = 58.
    EXPECT_EQ (layout.sliderBounds.getRight(), lf.LookAndFeel_V4::getSliderLayout (fader).sliderBounds.getRight());

    // Value inside a 60 x 80 knob: t = round ((30 - 8) x 1.6) = 35, centred.
    juce::Slider knob (juce::Slider::RotaryVerticalDrag, juce::Slider::TextBoxBelow);
    knob.setSize (60, 80);
    knob.getProperties().set ("valueInside", true);
    layout = lf.getSliderLayout (knob);
    EXPECT_EQ (layout.sliderBounds, knob.getLocalBounds());
    // Half of 35 is taken as 17 in whole pixels, and the 16 high box is centred on y = 40. The
    // knob keeps its full bounds, so the text lies over it.
    EXPECT_EQ (layout.textBoxBounds, juce::Rectangle<int> (30 - 17, 40 - 8, 35, 16));

    fader.setLookAndFeel (nullptr);
}

TEST (TarnwellLookAndFeel, ValueInsideTextBoxLetsPressesThroughToTheKnob)
{
    TarnwellLookAndFeel lf;
    juce::Slider knob (juce::Slider::RotaryVerticalDrag, juce::Slider::TextBoxBelow);
    knob.getProperties().set ("valueInside", true);
    // The function hands over a label that the caller owns, so it goes straight into a unique_ptr.
    std::unique_ptr<juce::Label> label (lf.createSliderTextBox (knob));

    // Both start as the opposite of what is expected, so the checks cannot pass unless the call
    // fills them in.
    bool self = true, children = false;
    label->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    // Children still receive clicks, so a text editor opened inside the label can be used although
    // the label itself lets presses through.
    EXPECT_TRUE (children);
    EXPECT_TRUE (label->getFont().isBold());
    EXPECT_FLOAT_EQ (label->getFont().getHeight(), 13.0f);
    EXPECT_EQ (label->findColour (juce::Label::backgroundColourId), juce::Colours::transparentBlack);
}
