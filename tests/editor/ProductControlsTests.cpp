/*
 * Drives editor controls by passing synthetic mouse events straight to their handlers, and checks
 * painting by reading pixels from rendered images. The knob tests share a fixture that gives each
 * test a fresh knob at 3.0 in a range of 0 to 10. The tempo, note, valve and switch tests build
 * their own control and change its state between checks, so that one outcome can be compared with
 * another.
 */
#include "editor/BlockSwitch.h"
#include "editor/CentreUnitSlider.h"
#include "editor/NoteBox.h"
#include "editor/TarnwellLookAndFeel.h"
#include "editor/TempoField.h"
#include "editor/TubeClassButton.h"

#include "editor/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using widgettest::Click;

namespace
{
// A 60 x 60 knob whose value box (30 +- 17, 30 +- 8) sits in its middle.
struct CentreUnitSliderClicks : ::testing::Test
{
    CentreUnitSliderClicks()
    {
        knob.setLookAndFeel (&lf);
        knob.getProperties().set ("valueInside", true);
        knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 40, 16);
        knob.setRange (0.0, 10.0);
        knob.setValue (3.0);
        knob.setSize (60, 60);
    }
    // Detaches lf while both members still exist; lf is also declared before knob, so it is
    // destroyed after it.
    ~CentreUnitSliderClicks() override { knob.setLookAndFeel (nullptr); }

    // Searches the children on each call instead of keeping a pointer, since a slider can recreate
    // its text box. Gives null when there is no label.
    juce::Label* valueBox()
    {
        for (auto* child : knob.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label;
        return nullptr;
    }

    // Presses, then releases. A negative downAt.x means the press lands where the release does.
    // The press is sent as a single click, so a click count of 2 or a moved flag reaches the knob
    // only through mouseUp.
    void click (const Click& c)
    {
        knob.mouseDown (widgettest::event (knob, { c.downAt.x < 0 ? c.at : c.downAt, c.mods, 1 }));
        knob.mouseUp (widgettest::event (knob, c));
    }

    TarnwellLookAndFeel lf;
    CentreUnitSlider knob;
};

// The value box spans x 13 to 47 and y 22 to 38, so y = 30 is inside it and y = 6 is above it.
const juce::Point<float> kOnValue { 30.0f, 30.0f };
const juce::Point<float> kOffValue { 30.0f, 6.0f };
} // namespace

TEST_F (CentreUnitSliderClicks, OnlyAPlainSingleClickOnTheValueOpensTheEditor)
{
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    struct Case { const char* what; Click click; bool edits; };
    // Click fields run: release point, modifiers, click count, moved, press point. The last case
    // presses on the value but releases off it.
    const Case cases[] = {
        { "plain click", { kOnValue }, true },
        { "moved", { kOnValue, left, 1, true }, false },
        { "double", { kOnValue, left, 2 }, false },
        { "alt", { kOnValue, left.withFlags (juce::ModifierKeys::altModifier) }, false },
        { "right", { kOnValue, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier) }, false },
        { "ctrl", { kOnValue, left.withFlags (juce::ModifierKeys::ctrlModifier) }, false },
        { "off the value", { kOffValue }, false },
        { "released off the value", { kOffValue, left, 1, false, kOnValue }, false },
    };
    for (const auto& c : cases)
    {
        ASSERT_NE (valueBox(), nullptr);
        // Closes the editor a previous case may have opened, discarding its text, so each case
        // starts from the closed state.
        valueBox()->hideEditor (true);
        click (c.click);
        EXPECT_EQ (valueBox()->isBeingEdited(), c.edits) << c.what;
    }
}

TEST_F (CentreUnitSliderClicks, DoubleClickResetsToTheCurrentDefaultExceptOnTheValue)
{
    double reset = 5.0;
    // Captures reset by reference, so later changes to it show whether the knob asks for the
    // default at each reset or keeps an old one.
    knob.defaultValue = [&] { return reset; };

    knob.mouseDoubleClick (widgettest::event (knob, { kOnValue }));
    EXPECT_DOUBLE_EQ (knob.getValue(), 3.0);

    knob.mouseDoubleClick (widgettest::event (knob, { kOffValue }));
    EXPECT_DOUBLE_EQ (knob.getValue(), 5.0);

    reset = 8.0;
    knob.mouseDoubleClick (widgettest::event (knob, { kOffValue }));
    EXPECT_DOUBLE_EQ (knob.getValue(), 8.0);

    // Alt-click resets too, through the slider's own single-click modifier.
    reset = 1.0;
    // No double-click comes between the change to 1.0 and this press, so the press itself has to
    // pick up the new default; 8.0 would be the stale one.
    knob.mouseDown (widgettest::event (knob, { kOffValue, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier
                                                                               | juce::ModifierKeys::altModifier) }));
    EXPECT_DOUBLE_EQ (knob.getValue(), 1.0);
}

TEST_F (CentreUnitSliderClicks, WithoutADefaultTheSlidersOwnDoubleClickStays)
{
    // defaultValue stays unset here, so the return value given to the slider itself must apply.
    knob.setDoubleClickReturnValue (true, 6.0);
    knob.mouseDoubleClick (widgettest::event (knob, { kOffValue }));
    EXPECT_DOUBLE_EQ (knob.getValue(), 6.0);
}

TEST (TempoField, TextRule)
{
    // Text is rounded to one decimal and a zero decimal is dropped: 119.96 rounds to 120.0 and
    // shows "120", while 120.06 shows "120.1".
    struct Case { double bpm; const char* text; };
    for (const auto& c : { Case { 120.0, "120" }, Case { 120.04, "120" }, Case { 119.96, "120" }, Case { 120.06, "120.1" },
                           Case { 99.5, "99.5" }, Case { 40.0, "40" } })
        EXPECT_EQ (TempoField::tempoText (c.bpm), juce::String (c.text)) << c.bpm;

    TempoField field;
    EXPECT_EQ (field.getTextFromValue (field.getValue()), "120 BPM");
    EXPECT_EQ (field.getMinimum(), 40.0);
    EXPECT_EQ (field.getMaximum(), 240.0);
}

TEST (TempoField, ReadOnlyIgnoresGesturesAndDimsItsOutline)
{
    TempoField field;
    field.setSize (62, 24);
    field.setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
    field.setColour (juce::ComboBox::outlineColourId, juce::Colours::white);

    // Samples the middle of the top edge. The background is transparent, so the alpha read there
    // comes from the outline alone.
    const auto outlineAlpha = [&] {
        return widgettest::draw (62, 24, [&] (juce::Graphics& g) { field.paint (g); }).getPixelAt (31, 0).getFloatAlpha();
    };
    const auto wheel = [&] {
        juce::MouseWheelDetails details { 0.0f, 0.5f, false, false, false };
        field.mouseWheelMove (widgettest::event (field, { { 31.0f, 12.0f }, juce::ModifierKeys() }), details);
    };

    EXPECT_NEAR (outlineAlpha(), 1.0f, 0.01f);
    field.readOnly = true;
    EXPECT_NEAR (outlineAlpha(), 0.45f, 0.01f);

    wheel();
    field.mouseDown (widgettest::event (field, { { 31.0f, 12.0f } }));
    // A drag 212 pixels upwards, which together with the wheel must leave the starting 120
    // untouched.
    field.mouseDrag (widgettest::event (field, { { 31.0f, -200.0f }, {}, 1, true, { 31.0f, 12.0f } }));
    EXPECT_DOUBLE_EQ (field.getValue(), 120.0);

    field.readOnly = false;
    // The same wheel step now raises the value, which proves the earlier one was ignored because
    // of readOnly and not because it had no effect.
    wheel();
    EXPECT_GT (field.getValue(), 120.0);
}

TEST (NoteBox, ItemTextsGiveTheNoteLengthAtTheTempo)
{
    // The middle dot is two UTF-8 bytes, so it goes through CharPointer_UTF8; a plain char literal
    // is expected to be ASCII.
    const auto dot = juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 "));
    struct Case { int id; double bpm; int ms; };
    // A whole note is four beats: 4 * 60000 / 120 = 2000 ms. Id 6 is one beat, 60000 / 90 = 666.7,
    // rounded to 667. Ids 0 and 14 give the results of the nearest ids, 1 and 13, and a zero,
    // infinite or NaN tempo gives the 120 BPM result.
    for (const auto& c : { Case { 1, 120.0, 2000 }, Case { 13, 120.0, 83 }, Case { 6, 90.0, 667 },
                           Case { 0, 120.0, 2000 }, Case { 14, 120.0, 83 }, Case { 1, 0.0, 2000 },
                           Case { 1, std::numeric_limits<double>::infinity(), 2000 },
                           Case { 1, std::numeric_limits<double>::quiet_NaN(), 2000 } })
        EXPECT_EQ (NoteBox::itemText ("n", c.id, c.bpm), "n" + dot + juce::String (c.ms) + " ms") << c.id << " " << c.bpm;

    NoteBox box;
    box.addItemList ({ "1/1", "1/2.", "1/2" }, 1);
    box.setSelectedId (2, juce::dontSendNotification);
    // At 60 BPM a beat is 1000 ms, so the three items last 4, 3 and 2 beats.
    box.tempoSource = [] { return 60.0; };

    juce::StringArray texts;
    int ticked = 0;
    // Held in a local because the iterator refers to the menu's items and must not outlive them.
    const auto menu = box.buildPopup();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        texts.add (it.getItem().text);
        if (it.getItem().isTicked)
            ticked = it.getItem().itemID;
    }
    const juce::StringArray expected { "1/1" + dot + "4000 ms", "1/2." + dot + "3000 ms", "1/2" + dot + "2000 ms" };
    EXPECT_EQ (texts, expected);
    EXPECT_EQ (ticked, 2);
}

TEST (TubeClassButton, DrawsValvesOnlyWhenTallEnough)
{
    TarnwellLookAndFeel lf;
    tarnwell::ui::TubeClassButton button;
    button.setLookAndFeel (&lf);
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::white);

    const auto withTubes = [&] (int tubes, int height) {
        button.tubes = tubes;
        button.setSize (44, height);
        return widgettest::paint (button);
    };
    // At height 6 one valve must paint exactly like none; at height 40 the two must differ.
    EXPECT_TRUE (widgettest::sameImage (withTubes (1, 6), withTubes (0, 6)));
    EXPECT_FALSE (widgettest::sameImage (withTubes (1, 40), withTubes (0, 40)));

    // Two valves side by side, centred: the pins' base sits at the bottom row of each glyph.
    const auto two = withTubes (2, 40);
    // The two areas cover x 8 to 18 and 26 to 36, mirrored about x = 22, the middle of the 44
    // pixel width.
    EXPECT_TRUE (widgettest::anyPixelNear (two, { 8, 26, 10, 8 }, juce::Colours::white, 60));
    EXPECT_TRUE (widgettest::anyPixelNear (two, { 26, 26, 10, 8 }, juce::Colours::white, 60));
    button.setLookAndFeel (nullptr);
}

TEST (BlockSwitch, TextTakesTheBlockColourWhenOn)
{
    BlockSwitch sw ("DELAY");
    sw.setSize (80, 20);
    sw.setColour (juce::ToggleButton::tickColourId, juce::Colour (0xff33cc66));

    const auto image = [&] (bool on) {
        sw.setToggleState (on, juce::dontSendNotification);
        return widgettest::paint (sw);
    };
    EXPECT_TRUE (widgettest::anyPixelNear (image (true), sw.getLocalBounds(), juce::Colour (0xff33cc66), 8));
    // The wider tolerance of 40 makes the absence check stricter: even a rough shade of the block
    // colour fails it, whereas the presence checks need a match within 8.
    EXPECT_FALSE (widgettest::anyPixelNear (image (false), sw.getLocalBounds(), juce::Colour (0xff33cc66), 40));
    EXPECT_TRUE (widgettest::anyPixelNear (image (false), sw.getLocalBounds(), juce::Colour (0xff6c6c76), 8));
}
