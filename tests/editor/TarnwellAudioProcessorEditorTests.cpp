/*
 * Opens real editors on a processor, usually through EditorFixture, and checks both directions:
 * what the editor shows of the processor's state, and what its controls write back. A test first
 * arranges preferences or processor state, then opens the window, acts through controls found by
 * type or by the start of their tooltip, and reads back parameters, bounds, texts or pixels.
 * Slider values follow their parameters directly, but meters, spectra, IR lists, undo arrows and
 * the two-IR layout are picked up by timerCallback(), which the tests call by hand to stand for
 * one tick. The processor outlives the editor in the fixture, so a test can close the window with
 * editor.reset() and still inspect what it left behind.
 */
#include <gtest/gtest.h>

#include "appkit/AboutPanel.h"
#include "appkit/PresetSlotCell.h"
#include "editor/EditorFixture.h"
#include "editor/TarnwellAudioProcessorEditor.h"
#include "processor/TarnwellAudioProcessor.h"
#include "state/Presets.h"
#include "state/Sound.h"
#include "support/ExactValues.h"
#include "support/Painting.h"
#include "support/TestWav.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{
using editortest::EditorFixture;

// Before the editor opens: a DI loop, both IRs, the amp and the effects, so every row is laid out.
std::function<void (TarnwellAudioProcessor&)> showEverySection (const juce::File& loop)
{
    // The file is captured by value, so the returned function stays usable after the argument it
    // was made from is gone.
    return [loop] (TarnwellAudioProcessor& processor)
    {
        // The tests that use this pass a path they never write. An entry in the list is enough to
        // have the loop rail laid out, because the file itself is not played there.
        processor.guitarLoops.add (loop);
        processor.setTwoIrs (true);
        processor.setAmpOn (true);
        processor.setFxOn (true);
    };
}
} // namespace

//==============================================================================
TEST (EditorWindow, SizeAndZoomComeFromThePreferences)
{
    // The stored zoom is a whole percentage, and it lands on the nearest zoom step. 87 is 12 away
    // from 75 but 13 from 100, so it gives 0.75; 113 is 12 from 125 and gives 1.25; 176 is 24 from
    // 200 but 26 from 150 and gives 2.0. 1000 stops at the same 2.0. The height depends on the low
    // flag alone.
    struct Case { int zoom; bool low; double userZoom; int height; };
    for (const auto& c : { Case { 100, false, 1.0, 585 }, Case { 87, false, 0.75, 585 },
                           Case { 113, true, 1.25, 492 }, Case { 176, false, 2.0, 585 }, Case { 1000, true, 2.0, 492 } })
    {
        // The preferences have to be written before the editor exists, since its size and zoom are
        // taken from them on opening. That is why they go in through the fixture's constructor.
        EditorFixture fixture ([&c] (juce::PropertiesFile& settings)
                               {
                                   settings.setValue ("zoom", c.zoom);
                                   settings.setValue ("windowLow", c.low);
                               });
        // Width and height stay in unzoomed units at every zoom. The zoom acts only through the
        // transform checked below, so the layout numbers in the other tests hold whatever the zoom
        // is.
        EXPECT_EQ (fixture.editor->getWidth(), 1040) << c.zoom;
        EXPECT_EQ (fixture.editor->getHeight(), c.height) << c.zoom;
        EXPECT_EQ (fixture.editor->getUserZoom(), c.userZoom) << c.zoom;
        EXPECT_FLOAT_EQ (fixture.editor->getTransform().mat00, (float) c.userZoom) << c.zoom;
    }

    // With none of these keys stored, the editor opens tall, at 1.0 and with the spectrum on.
    EditorFixture defaults;
    EXPECT_EQ (defaults.editor->getHeight(), 585);
    EXPECT_EQ (defaults.editor->getUserZoom(), 1.0);
    EXPECT_TRUE (defaults.editor->isSpectrumShown());
}

TEST (EditorWindow, HostScaleMultipliesTheZoom)
{
    EditorFixture fixture ([] (juce::PropertiesFile& settings) { settings.setValue ("zoom", 150); });
    // The host's factor multiplies the user's: 1.5 x 2 gives 3.0. The later 0 has to fall back to
    // 1, which leaves 1.5; multiplying by it would collapse the window to nothing.
    fixture.editor->setScaleFactor (2.0f);
    EXPECT_FLOAT_EQ (fixture.editor->getTransform().mat00, 3.0f);
    fixture.editor->setScaleFactor (0.0f); // not above 0 counts as 1
    EXPECT_FLOAT_EQ (fixture.editor->getHostScale(), 1.0f);
    EXPECT_FLOAT_EQ (fixture.editor->getTransform().mat00, 1.5f);
}

TEST (EditorWindow, OpeningAndClosingSetTheProcessorsEditorFlags)
{
    EditorFixture fixture ([] (juce::PropertiesFile& settings) { settings.setValue ("spectrumOn", false); });
    auto& processor = *fixture.processor;
    EXPECT_TRUE (processor.editorPresent.load());
    // No tick has run yet, so opening alone must ask for the curves; otherwise a fresh window
    // would have none to show.
    EXPECT_TRUE (processor.curveRequest.load());
    EXPECT_FALSE (processor.engine.spectrumOn.load());
    EXPECT_FALSE (fixture.editor->isSpectrumShown());

    EditorFixture shown;
    EXPECT_TRUE (shown.processor->engine.spectrumOn.load());

    // Closing while the DI loop plays stops it and rewinds it.
    shown.processor->loopPlaying.store (true);
    // A position other than zero is needed here, or the check for the rewind would pass without
    // any rewind.
    shown.processor->loopPosition = 1234.0;
    // This destroys only the editor. The processor stays alive, so the flags its destructor has to
    // clear can still be read.
    shown.editor.reset();
    EXPECT_FALSE (shown.processor->editorPresent.load());
    EXPECT_FALSE (shown.processor->engine.spectrumOn.load());
    EXPECT_FALSE (shown.processor->loopPlaying.load());
    EXPECT_EQ (shown.processor->loopPosition, 0.0);
}

TEST (EditorWindow, ASecondEditorKeepsTheBaseline)
{
    EditorFixture fixture;
    EXPECT_TRUE (fixture.processor->baselineText.isNotEmpty());
    // The first editor has filled in the baseline text. Replacing it with a marker shows whether a
    // second editor overwrites text that is already there.
    fixture.processor->baselineText = "kept";
    // The old editor must go first. Without this, the assignment below would build the new editor
    // while the old one was still open, and the old one's destructor would run last.
    fixture.editor.reset();
    fixture.editor = std::make_unique<TarnwellAudioProcessorEditor> (*fixture.processor);
    EXPECT_EQ (fixture.processor->baselineText, "kept");
}

TEST (EditorWindow, TwoIrsShowSlotTwoAndTheMixRail)
{
    EditorFixture fixture;
    auto& editor = *fixture.editor;
    auto* mix = fixture.withTooltip<juce::Slider> ("Box I / II balance");
    ASSERT_NE (mix, nullptr);
    EXPECT_FALSE (fixture.processor->isTwoIrs());
    EXPECT_FALSE (fixture.slot (1).isVisible());
    EXPECT_FALSE (mix->isVisible());
    EXPECT_FALSE (fixture.slot (0).muteButton.isVisible());
    // One slot takes everything between the two 58 wide side columns, 1040 - 116 = 924, and
    // everything below the 50 high header, 585 - 50 = 535.
    EXPECT_EQ (fixture.slot (0).getBounds(), juce::Rectangle<int> (58, 50, 1040 - 116, 535));

    // Switched elsewhere (a loaded sound): the next tick follows.
    fixture.processor->setTwoIrs (true);
    editor.timerCallback();
    EXPECT_TRUE (fixture.slot (1).isVisible());
    EXPECT_TRUE (mix->isVisible());
    EXPECT_TRUE (fixture.slot (0).muteButton.isVisible());
    EXPECT_TRUE (fixture.slot (0).phaseButton.isVisible());
    // Two slots share the 924 equally at 462 each, and both give up 46 at the bottom for the mix
    // rail.
    EXPECT_EQ (fixture.slot (0).getBounds(), juce::Rectangle<int> (58, 50, 462, 535 - 46));
    EXPECT_EQ (fixture.slot (1).getBounds(), juce::Rectangle<int> (58 + 462, 50, 462, 535 - 46));
    // The rail starts at 585 - 46 = 539 and the slider sits 12 below that, at 551. It runs from x
    // = 182 for 834, so it ends at 1016, 24 short of the right edge.
    EXPECT_EQ (mix->getBounds(), juce::Rectangle<int> (12 + 146 + 24, 535 + 50 - 46 + 12, 1040 - 12 - 146 - 48, 22));

    // Without two IRs "muteA" does not silence slot I; with them it dims its switches.
    fixture.setRaw ("muteA", 1.0f);
    editor.timerCallback();
    // The mute reaches the switches through the tick: they are disabled as well as dimmed, so they
    // cannot be clicked while the slot is silent.
    EXPECT_FALSE (fixture.slot (0).hpfButton.isEnabled());
    EXPECT_NEAR (fixture.slot (0).hpfButton.getAlpha(), 0.42f, 0.01f);
    // "muteA" is left at 1 on purpose. Only the two-IR switch changes, so the switches coming back
    // proves that the mute counts solely while both slots are in use.
    fixture.processor->setTwoIrs (false);
    editor.timerCallback();
    EXPECT_TRUE (fixture.slot (0).hpfButton.isEnabled());
    EXPECT_FALSE (mix->isEnabled());
}

TEST (EditorWindow, SectionsStackFromTheBottomInTheLowWindow)
{
    const auto loop = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("loop.wav");
    // The sections are switched on before the editor opens, so this checks the first layout and
    // not one made by a later tick.
    EditorFixture fixture ([] (juce::PropertiesFile& settings) { settings.setValue ("windowLow", true); },
                           juce::AudioProcessor::wrapperType_Standalone,
                           showEverySection (loop));
    // 492 - 50 header - 40 loop rail - 64 effects - 64 amp - 46 mix = 228.
    EXPECT_EQ (fixture.slot (0).getHeight(), 228);
    EXPECT_EQ (fixture.slot (0).getY(), 50);

    auto* play = fixture.withTooltip<juce::ShapeButton> ("Play a DI loop");
    ASSERT_NE (play, nullptr);
    EXPECT_TRUE (play->isVisible());
    // The loop rail is the lowest section, so its top is 492 - 40 = 452. The button starts 7 lower
    // and is 26 high, which leaves 7 below it as well.
    EXPECT_EQ (play->getBounds(), juce::Rectangle<int> (18, 492 - 40 + 7, 36, 26));

    auto* pre = fixture.withTooltip<juce::TextButton> (juce::String::fromUTF8 ("PRE \xe2\x80\x94"));
    ASSERT_NE (pre, nullptr);
    EXPECT_TRUE (pre->isVisible());
    // The effects row lies directly on the loop rail, from 388 to 452.
    EXPECT_EQ (pre->getY(), 492 - 40 - 64 + 3);
    auto* tube = fixture.withTooltip<juce::TextButton> ("Power tubes: 6L6");
    ASSERT_NE (tube, nullptr);
    EXPECT_TRUE (tube->isVisible());
    EXPECT_EQ (tube->getX(), 16 + 52 + 12);

    // Every element of the effects row stays inside it.
    const juce::Rectangle<int> effectsRow (0, 492 - 40 - 64, 1040, 64);
    int effectKnobs = 0;
    for (auto* component : fixture.own<juce::Component>())
        if (dynamic_cast<CentreUnitSlider*> (component) != nullptr && component->getY() >= effectsRow.getY())
        {
            ++effectKnobs;
            EXPECT_TRUE (effectsRow.contains (component->getBounds())) << component->getBounds().toString();
        }
    // Without the count, the loop would pass even if it found no knob at all, or if one had moved
    // up out of the row.
    EXPECT_EQ (effectKnobs, 5);

    // A window too short for the header gives every section nothing.
    fixture.editor->setSize (1040, 40);
    EXPECT_EQ (fixture.slot (0).getHeight(), 0);
}

TEST (EditorWindow, ControlsAreBoundToTheirParameters)
{
    EditorFixture fixture;
    struct Binding { const char* tooltipStart; const char* id; float value; };
    // Two tooltips begin with "Depth" and two with "Mix", so those entries carry enough text to
    // tell them apart. The escaped bytes are a dash in UTF-8, which is why the search text goes
    // through fromUTF8.
    const std::vector<Binding> sliders {
        { "Input gain", "inputGain", -6.0f }, { "Output level", "gain", 3.0f }, { "Box I / II balance", "mixAB", 25.0f },
        { "Tight", "tight", 3.0f }, { "Depth \xe2\x80\x94 the lows", "tubeDepth", 4.0f },
        { "Presence", "presence", 6.0f }, { "Volume", "tubeDrive", 7.0f },
        { "Depth \xe2\x80\x94 how far", "chorusDepth", 40.0f }, { "Repeats", "delayRepeats", 30.0f },
        { "Mix \xe2\x80\x94 how loud", "delayMix", 20.0f }, { "Mix \xe2\x80\x94 how much", "revMix", 15.0f },
        { "Decay", "revDecay", 4.0f },
    };
    for (const auto& b : sliders)
    {
        auto* slider = fixture.withTooltip<juce::Slider> (juce::String::fromUTF8 (b.tooltipStart));
        ASSERT_NE (slider, nullptr) << b.id;
        // The parameter is moved and the slider is read back with no tick between them, so the
        // binding itself has to carry the value across.
        fixture.setRaw (b.id, b.value);
        EXPECT_NEAR (slider->getValue(), b.value, 0.01) << b.id;
    }

    auto* chorus = fixture.withTooltip<juce::Button> ("Chorus (click");
    ASSERT_NE (chorus, nullptr);
    // The click is sent synchronously, so the parameter has been written by the time the next line
    // reads it. The button is flipped from whatever it showed, so the check does not depend on the
    // default.
    chorus->setToggleState (! chorus->getToggleState(), juce::sendNotificationSync);
    EXPECT_EQ (fixture.raw ("chorusOn") > 0.5f, chorus->getToggleState());

    auto* mode = fixture.withTooltip<juce::ComboBox> ("Reverb mode");
    ASSERT_NE (mode, nullptr);
    // The modes count from 0, so 5 is the last of the six.
    fixture.setRaw ("revMode", 5.0f);
    EXPECT_EQ (mode->getText(), "Spring");
    EXPECT_EQ (mode->getNumItems(), 6);
}

TEST (EditorWindow, KnobTextsAndTypedValues)
{
    EditorFixture fixture;
    auto* input = fixture.withTooltip<juce::Slider> ("Input gain");
    ASSERT_NE (input, nullptr);
    // A decimal comma is accepted as well as a point: "-3,5" has to arrive as -3.5, not as -3.
    input->setValue (input->getValueFromText ("-3,5"), juce::sendNotificationSync);
    EXPECT_NEAR (fixture.raw ("inputGain"), -3.5f, 1e-4f);

    auto* tight = fixture.withTooltip<juce::Slider> ("Tight");
    EXPECT_EQ (tight->getTextFromValue (4.26), "4.3");
    auto* repeats = fixture.withTooltip<juce::Slider> ("Repeats");
    // This knob shows whole numbers, and the exact half comes out as 42, not 43.
    EXPECT_EQ (repeats->getTextFromValue (42.5), "42");
    auto* decay = fixture.withTooltip<juce::Slider> ("Decay");
    EXPECT_EQ (decay->getTextFromValue (9.94), "9.9");
    // Values that would round to 10.0 drop the decimal: 9.94 still shows as "9.9", while 9.95 is
    // already "10".
    EXPECT_EQ (decay->getTextFromValue (9.95), "10");
    auto* mix = fixture.withTooltip<juce::Slider> ("Box I / II balance");
    // The text is the level difference between the boxes. At 25 the shares are 75 to 25, and 20 x
    // log10 (3) = 9.54, shown as 9.5 dB.
    EXPECT_EQ (mix->getTextFromValue (25.0), "9.5 dB");
    // The box names can be typed too, in lower case as well. "ii" means all the way to box II, the
    // 100 end.
    EXPECT_EQ (mix->getValueFromText ("ii"), 100.0);

    // The decay knob's default follows the reverb mode.
    auto* decayKnob = dynamic_cast<CentreUnitSlider*> (decay);
    ASSERT_NE (decayKnob, nullptr);
    fixture.setRaw ("revMode", 5.0f);
    // The default is a function, not a stored number, so it gives the new mode's value as soon as
    // the parameter has changed, without a tick.
    EXPECT_FLOAT_EQ ((float) decayKnob->defaultValue(), 2.6f);
}

// What the user types or drags to is the value the sound keeps, bit for bit, and the
// control shows the value a restored sound holds.
TEST (EditorWindow, TypedAndDraggedValuesAreKeptExactly)
{
    EditorFixture fixture;
    struct Typed { const char* tooltipStart; const char* id; const char* text; float value; };
    const Typed typed[] = {
        { "Decay", "revDecay", "0.76", 0.76f }, { "Decay", "revDecay", "2.0", 2.0f },
        { "Volume", "tubeDrive", "0.4", 0.4f }, { "Presence", "presence", "0.33", 0.33f },
        { "Repeats", "delayRepeats", "42.7", 42.7f },
    };
    for (const auto& t : typed)
    {
        auto* slider = fixture.withTooltip<juce::Slider> (juce::String::fromUTF8 (t.tooltipStart));
        ASSERT_NE (slider, nullptr) << t.id;
        // The expected value comes from the parameter's own range, so the test accepts the
        // snapping the parameter does itself and nothing beyond it. A slider with its own coarser
        // step would turn 42.7 into something else and fail.
        const float legal = fixture.processor->parameters.getParameter (t.id)->getNormalisableRange().snapToLegalValue (t.value);
        slider->setValue (slider->getValueFromText (t.text), juce::sendNotificationSync);
        EXPECT_EQ (exactvalues::exactText (fixture.raw (t.id)), exactvalues::exactText (legal)) << t.id << " typed " << t.text;
    }

    // A frequency dragged on the IR display.
    fixture.slot (0).display.onLpfChange (true, 1818.19153f);
    fixture.slot (0).display.onHpfChange (true, 146.394852f);
    EXPECT_EQ (exactvalues::exactText (fixture.raw ("lpfFreqA")), exactvalues::exactText (1818.19153f));
    EXPECT_EQ (exactvalues::exactText (fixture.raw ("hpfFreqA")), exactvalues::exactText (146.394852f));

    // A restored sound's value is what the knob shows, and leaving the knob there keeps it.
    const auto cases = exactvalues::table (fixture.processor->parameters);
    // The order matters: the current sound is taken as a base, its parameters are overwritten with
    // the table's values, and the result goes in through the history as one whole state.
    auto sound = Sound::fromProcessor (*fixture.processor);
    exactvalues::write (sound.params, cases);
    fixture.processor->history.apply (Sound::toValueTree (sound));
    auto* decay = fixture.withTooltip<juce::Slider> ("Decay");
    EXPECT_EQ (exactvalues::exactText ((float) decay->getValue()), exactvalues::exactText (fixture.raw ("revDecay")));
    // Slider updates can travel back to the parameter. This is read after the knobs have taken the
    // restored values, so one that answered with a rounded value would be caught.
    exactvalues::expectKept (fixture.processor->parameters, cases, "after the editor showed it");
}

TEST (EditorWindow, TubeAndPositionButtonsSetTheirChoices)
{
    EditorFixture fixture ({}, juce::AudioProcessor::wrapperType_Standalone,
                           [] (TarnwellAudioProcessor& processor) { processor.setAmpOn (true); processor.setFxOn (true); });
    auto* kt88 = fixture.withTooltip<juce::TextButton> ("Power tubes: KT88");
    ASSERT_NE (kt88, nullptr);
    // Calling the handler directly skips the button's own click handling. The toggle state checked
    // below must therefore have been set by the editor in response to the choice.
    kt88->onClick();
    // getValue() is normalised to 0..1, so 1.0 means the last choice in the list, not index 1.
    EXPECT_FLOAT_EQ (fixture.processor->parameters.getParameter ("tubeType")->getValue(), 1.0f);
    EXPECT_TRUE (kt88->getToggleState());

    auto* post = fixture.withTooltip<juce::TextButton> (juce::String::fromUTF8 ("POST \xe2\x80\x94"));
    post->onClick();
    EXPECT_GT (fixture.raw ("fxPos"), 0.5f);
    EXPECT_TRUE (post->getToggleState());
}

TEST (EditorWindow, TempoFieldFollowsTheHostInAPlugIn)
{
    EditorFixture standalone;
    auto* field = standalone.own<TempoField>().front();
    EXPECT_FALSE (field->readOnly);
    // 500 is beyond what the field may set, and the processor ends up with the upper limit, 240.
    field->setValue (500.0, juce::sendNotificationSync);
    EXPECT_EQ (standalone.processor->tempo.load(), 240.0);

    EditorFixture hosted ({}, juce::AudioProcessor::wrapperType_VST3);
    auto* hostField = hosted.own<TempoField>().front();
    EXPECT_TRUE (hostField->readOnly);
    EXPECT_TRUE (hostField->getTooltip().contains ("from the host"));
    // In a plug-in the field displays tempoInUse. The user's own tempo is a separate value, and
    // the last check makes sure that showing 97 leaves it at 120.
    hosted.processor->tempoInUse.store (97.0);
    hosted.editor->timerCallback();
    EXPECT_EQ (hostField->getValue(), 97.0);
    EXPECT_EQ (hosted.processor->tempo.load(), 120.0);
}

TEST (EditorRefresh, MetersFollowThePeaks)
{
    EditorFixture fixture;
    // The meters come back in order: the first shows the input, the second the output.
    auto meters = fixture.own<LevelMeter>();
    ASSERT_EQ (meters.size(), 2u);
    fixture.processor->engine.peakIn.store (0.5f);
    // A peak that is not a number has to be shown as 0. Taken over as it is, it would make later
    // comparisons with it false.
    fixture.processor->engine.peakOut.store (std::nanf (""));
    fixture.editor->timerCallback();
    EXPECT_FLOAT_EQ (meters[0]->level, 0.5f);
    EXPECT_FLOAT_EQ (meters[0]->peak, 0.5f);
    EXPECT_FLOAT_EQ (meters[1]->level, 0.0f);

    fixture.processor->engine.peakIn.store (0.0f);
    fixture.editor->timerCallback();
    // The bar sinks gradually, from 0.5 to 0.375 in one tick, although the new peak is already 0.
    // The peak mark does not move in that tick.
    EXPECT_FLOAT_EQ (meters[0]->level, 0.375f);
    EXPECT_FLOAT_EQ (meters[0]->peak, 0.5f);
}

TEST (EditorRefresh, SpectrumReadsTheTapsOnlyWhenPrepared)
{
    EditorFixture fixture;
    auto& processor = *fixture.processor;
    auto& taps = processor.engine.spectrumTaps;
    // Exactly 43 cycles fit into the frame, so the energy gathers around one frequency: 43 x 48000
    // / 2048, about 1008 Hz at the rate set further down.
    for (int n = 0; n < 2048; ++n)
        taps[0].frame[n] = std::sin (2.0f * juce::MathConstants<float>::pi * 43.0f * (float) n / 2048.0f);
    taps[0].ready.store (true);

    // Not prepared: nothing analysed, the curves (silent) still reach the displays.
    fixture.editor->timerCallback();
    // A flag that is still up means the tick left the frame alone. Each curve has its 160 points
    // all the same, so the displays have something to draw.
    EXPECT_TRUE (taps[0].ready.load());
    EXPECT_EQ (fixture.slot (0).display.preSpectrum.size(), 160u);

    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);
    fixture.editor->timerCallback();
    // Taking a frame lowers the flag, which frees the tap for the next one.
    EXPECT_FALSE (taps[0].ready.load());
    const auto& pre = fixture.slot (1).display.preSpectrum;
    ASSERT_EQ (pre.size(), 160u);
    EXPECT_GT (pre[90], 0.1f);   // the tap before the cabinets
    EXPECT_LT (pre[20], 0.05f);
    // Only tap 0 was filled. The curve after the cabinets must stay at zero, or the two taps would
    // be mixed up.
    EXPECT_EQ (fixture.slot (0).display.postSpectrum[90], 0.0f);

    // Without a new frame the curve fades.
    const auto before = pre[90];
    fixture.editor->timerCallback();
    EXPECT_FLOAT_EQ (fixture.slot (1).display.preSpectrum[90], before * 0.92f);
    processor.releaseResources();
}

TEST (EditorRefresh, ClosingEndsEveryOpenSliderGesture)
{
    EditorFixture fixture;
    auto& history = fixture.processor->history;
    auto* knob = fixture.withTooltip<juce::Slider> ("Repeats");
    auto* fader = fixture.withTooltip<juce::Slider> ("Input gain");
    // The drag handlers are called directly, as a mouse drag would call them. Each one opens a
    // gesture and the history counts how many are open, so two controls held at once give 2.
    knob->onDragStart();
    fader->onDragStart();
    EXPECT_EQ (history.gestureDepth, 2);
    fader->onDragEnd();
    EXPECT_EQ (history.gestureDepth, 1);
    // The knob's drag never gets its end, because the control disappears first. The closing editor
    // has to end it, or the history, which lives on in the processor, would count an open gesture
    // from then on.
    fixture.editor.reset();
    EXPECT_EQ (history.gestureDepth, 0);
}

TEST (EditorRefresh, CountersRefreshTheUndoArrows)
{
    EditorFixture fixture;
    auto& cell = fixture.editor->getChildren(); // keep the editor's tree alive in scope
    (void) cell;
    auto* header = fixture.own<tarnwell::ui::Header>().front();
    auto& compare = header->getProductHeader().getCompareCell();
    fixture.editor->timerCallback();
    EXPECT_FALSE (compare.getState().canUndo);

    // A change made without a gesture becomes one undo step after 12 quiet ticks.
    fixture.setRaw ("gain", -4.0f);
    // 16 ticks leave a margin over the 12 that are needed, so the tick that first notices the
    // change does not have to be counted exactly.
    for (int tick = 0; tick < 16; ++tick)
        fixture.editor->timerCallback();
    EXPECT_TRUE (compare.getState().canUndo);
    // The step came from no named gesture, so the expected tooltip is built with an empty name.
    EXPECT_EQ (compare.getUndoArrow().getTooltip(),
               TarnwellAudioProcessorEditor::historyTooltip ("Undo", true, {}, juce::ModifierKeys::commandModifier));
}

TEST (EditorRefresh, HistoryTooltipsNameTheStepWhenEnabled)
{
    // The key's text differs between platforms, so the expected value is built by the same library
    // call instead of being spelled out.
    const auto key = juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0).getTextDescriptionWithIcons();
    EXPECT_EQ (TarnwellAudioProcessorEditor::historyTooltip ("Undo", true, "Gain", juce::ModifierKeys::commandModifier),
               "Undo Gain (" + key + ")");
    // The name is passed in here as well, but a disabled arrow has no step to offer and must leave
    // it out.
    EXPECT_EQ (TarnwellAudioProcessorEditor::historyTooltip ("Undo", false, "Gain", juce::ModifierKeys::commandModifier),
               "Undo (" + key + ")");
}

TEST (EditorPainting, BackgroundPanelsAndMixTrack)
{
    EditorFixture fixture ({}, juce::AudioProcessor::wrapperType_Standalone,
                           [] (TarnwellAudioProcessor& processor) { processor.setTwoIrs (true); });
    juce::Image image (juce::Image::ARGB, 1040, 585, true);
    {
        // The inner block ends the drawing context before any pixel is read.
        juce::Graphics g (image);
        // paint() is called by itself and draws just the editor's own layer. The child components
        // do not cover the background, the panels or the track.
        fixture.editor->paint (g);
    }
    // The window's band runs from 0xff141418 at the top to 0xff0b0b0d at the bottom.
    EXPECT_EQ (image.getPixelAt (600, 0).getARGB(), 0xff141418u);
    // The side panels: inset by 2, with a faint outline.
    EXPECT_NE (image.getPixelAt (20, 300).getARGB(), image.getPixelAt (0, 300).getARGB());
    // The mix track starts violet while the mix is enabled or grey while not.
    auto* mix = fixture.withTooltip<juce::Slider> ("Box I / II balance");
    const auto trackY = mix->getY() + mix->getHeight() / 2;
    const auto left = image.getPixelAt (mix->getX() + 1, trackY);
    EXPECT_GT (left.getAlpha(), 0);
}

//==============================================================================
TEST (EditorHeader, DocksTheStampTheToolbarAndTheButtons)
{
    EditorFixture fixture;
    auto& productHeader = fixture.own<tarnwell::ui::Header>().front()->getProductHeader();
    auto* stamp = fixture.all<quillstrand::appkit::VersionStamp>().front();
    EXPECT_EQ (stamp->getParentComponent(), &productHeader);
    // shownText() gives the text that fits a width. Getting the full text at the stamp's real
    // width means that nothing was shortened.
    EXPECT_EQ (stamp->shownText (stamp->getWidth()), stamp->getFullText()); // docked wide enough for the format

    auto* fullScreen = fixture.withTooltip<quillstrand::appkit::IconButton> ("Full screen");
    ASSERT_NE (fullScreen, nullptr);
    EXPECT_EQ (fullScreen->getParentComponent(), &productHeader);
    EXPECT_EQ (fixture.withTooltip<quillstrand::appkit::IconButton> ("Leave full screen"), nullptr);
    auto* settings = fixture.withTooltip<IconButton> ("Settings");
    ASSERT_NE (settings, nullptr);
    EXPECT_GT (settings->getX(), fullScreen->getX());

    // Without a desktop window there is nothing to make full screen.
    fixture.editor->setFullScreen (true);
    EXPECT_FALSE (fixture.editor->isFullScreen());

    // A plug-in host keeps its own window: no full-screen button.
    EditorFixture hosted ({}, juce::AudioProcessor::wrapperType_VST3);
    EXPECT_EQ (hosted.withTooltip<quillstrand::appkit::IconButton> ("Full screen"), nullptr);
}

TEST (EditorHeader, TogglesSwitchTheProcessorAndShowTheirRows)
{
    EditorFixture fixture;
    auto& processor = *fixture.processor;
    auto* power = fixture.all<tarnwell::ui::PowerAmpButton>().front();
    auto* tube = fixture.withTooltip<juce::TextButton> ("Power tubes: EL34");
    EXPECT_FALSE (tube->isVisible());
    const auto slotHeight = fixture.slot (0).getHeight();

    // The state is set silently and the handler is then called once by hand. With a notification,
    // the handler would run a second time.
    power->setToggleState (true, juce::dontSendNotification);
    power->onClick();
    EXPECT_TRUE (processor.isAmpOn());
    EXPECT_TRUE (tube->isVisible());
    EXPECT_EQ (fixture.slot (0).getHeight(), slotHeight - 64);

    auto* fx = fixture.all<tarnwell::ui::FxButton>().front();
    fx->setToggleState (true, juce::dontSendNotification);
    fx->onClick();
    EXPECT_TRUE (processor.isFxOn());
    // The amp is still on, so the slot has now lost two rows of 64.
    EXPECT_EQ (fixture.slot (0).getHeight(), slotHeight - 128);

    auto* twoIrs = fixture.all<tarnwell::ui::SplitButton>().front();
    twoIrs->setToggleState (true, juce::dontSendNotification);
    twoIrs->onClick();
    EXPECT_TRUE (processor.isTwoIrs());
    EXPECT_TRUE (fixture.slot (1).isVisible());

    // The bypass toggle is the "bypass" parameter.
    auto* bypass = fixture.all<tarnwell::ui::BypassButton>().front();
    bypass->setToggleState (true, juce::sendNotificationSync);
    EXPECT_GT (fixture.raw ("bypass"), 0.5f);

    // The compare cell's clicks reach the registers.
    fixture.own<tarnwell::ui::Header>().front()->onSelect (2);
    EXPECT_EQ (processor.history.active, 2);
}

TEST (EditorHeader, TheVersionStampOpensTheAboutPanelOverTheWindow)
{
    EditorFixture fixture;
    auto* stamp = fixture.all<quillstrand::appkit::VersionStamp>().front();
    auto* badge = fixture.own<quillstrand::appkit::VersionBadge>().front();
    EXPECT_FALSE (badge->isVisible());
    EXPECT_EQ (badge->getConfig().productName, "Halvorne");
    stamp->onClick();
    ASSERT_NE (badge->getOverlay(), nullptr);
    // The panel hangs on the editor and not on the header the stamp sits in. Inside the header it
    // would be cut off at the header's edges.
    EXPECT_EQ (badge->getOverlay()->getParentComponent(), fixture.editor.get());
    EXPECT_EQ (badge->getOverlay()->getBounds(), fixture.editor->getLocalBounds());
}

TEST (EditorHeader, EveryFactoryPresetNameShowsWholeInThePresetCell)
{
    EditorFixture fixture;
    auto* cell = fixture.all<quillstrand::appkit::chrome::PresetSlotCell>().front();
    auto model = cell->getModel();
    // The loop below walks the cell's model, so a model that lacked some presets would pass
    // unnoticed without this.
    ASSERT_EQ (model.factory.size(), listFactoryPresets().size());

    // The header's width is the same at every zoom: the zoom scales the whole window.
    for (int i = -1; i < (int) model.factory.size(); ++i)
    {
        model.currentKind = i < 0 ? 1 : 2;
        model.currentIndex = i;
        model.currentName = i < 0 ? model.defaultLabel : model.factory[(size_t) i].name;
        cell->setModel (model);
        // The item returns the text it really displays, so a name cut to fit would differ from the
        // one put in.
        EXPECT_EQ (cell->getNameItem().displayText(), model.currentName);
    }
}

TEST (EditorHeader, TheAboutPanelShowsTheLicenceLineWhole)
{
    EditorFixture fixture;
    auto* badge = fixture.own<quillstrand::appkit::VersionBadge>().front();
    fixture.all<quillstrand::appkit::VersionStamp>().front()->onClick();
    ASSERT_NE (badge->getOverlay(), nullptr);

    const auto& text = badge->getConfig().distribution;
    EXPECT_TRUE (text.contains ("GPL-3.0"));
    // The search starts at the overlay, so a label elsewhere in the window cannot be mistaken for
    // the panel's line.
    const auto labels = fixture.all<juce::Label> (badge->getOverlay());
    const auto line = std::find_if (labels.begin(), labels.end(), [&] (auto* l) { return l->getText() == text; });
    ASSERT_NE (line, labels.end());
    EXPECT_LE ((*line)->getFont().getStringWidthFloat (text), (float) (*line)->getWidth());
}

TEST (EditorWindow, TheStandaloneWindowCarriesTheProductName)
{
    EditorFixture fixture;
    juce::DocumentWindow window ("Halvorne", juce::Colours::black, 0, false);
    // The window is created under a shorter name, and receiving the editor as its content is what
    // changes it. The content is not owned because the fixture already holds the editor; it is
    // detached again before the window goes.
    window.setContentNonOwned (fixture.editor.get(), true);
    EXPECT_EQ (window.getName(), "Morrowgate Halvorne");
    window.clearContentComponent();
}

TEST (EditorRefresh, ANewRecentIrReachesBothLists)
{
    EditorFixture fixture;
    const auto before = fixture.slot (0).getIRList().size();
    // Changing the list by itself has no effect. The editor rebuilds its lists only when the
    // change counter has moved, so code that edits the recent files has to raise the counter too.
    fixture.processor->recentUserIrs.insert (0, "/nowhere/cab.wav");
    fixture.editor->timerCallback();
    EXPECT_EQ (fixture.slot (0).getIRList().size(), before); // nothing said it changed

    fixture.processor->irListChangeCount.fetch_add (1);
    fixture.editor->timerCallback();
    EXPECT_EQ (fixture.slot (0).getIRList().size(), before + 1);
    EXPECT_EQ (fixture.slot (1).getIRList().size(), before + 1);
}

TEST (EditorWindow, TheDiLoopPlaysTheFirstLoopAndStopsRewound)
{
    juce::TemporaryFile wav (".wav");
    {
        // A real file is needed here because this loop gets played: 4800 samples at 48000 Hz, a
        // tenth of a second, mono, 16 bit.
        const auto bytes = wavBytes (testBuffer (1, 4800, [] (int, int i) { return 0.1f * std::sin (0.05f * (float) i); }), 48000.0, 16);
        ASSERT_TRUE (wav.getFile().replaceWithData (bytes.getData(), bytes.getSize()));
    }
    EditorFixture fixture ({}, juce::AudioProcessor::wrapperType_Standalone,
                           [&wav] (TarnwellAudioProcessor& processor) { processor.bassLoops.add (wav.getFile()); });
    auto& processor = *fixture.processor;
    auto* play = fixture.withTooltip<juce::ShapeButton> ("Play a DI loop");
    ASSERT_NE (play, nullptr);
    EXPECT_TRUE (play->isVisible());
    auto* chooser = fixture.withTooltip<juce::TextButton> ("The DI loop:");
    // Nothing has been chosen before the first play, so the button carries the general text; the
    // file's name appears once toggleLoop() has picked it.
    EXPECT_EQ (chooser->getButtonText(), juce::String::fromUTF8 ("DI loop  \xe2\x96\xbe"));

    fixture.editor->toggleLoop();
    EXPECT_TRUE (processor.loopPlaying.load());
    EXPECT_EQ (play->getTooltip(), "Stop the DI loop  (space)");
    EXPECT_EQ (chooser->getButtonText(),
               "Bass: " + wav.getFile().getFileNameWithoutExtension() + juce::String::fromUTF8 ("  \xe2\x96\xbe"));
    EXPECT_TRUE (chooser->getToggleState());

    processor.loopPosition = 100.0;
    fixture.editor->toggleLoop();
    EXPECT_FALSE (processor.loopPlaying.load());
    EXPECT_EQ (processor.loopPosition, 0.0);
    EXPECT_EQ (play->getTooltip(), "Play a DI loop in place of the input  (space)");
}

TEST (EditorWindow, TheProcessorFillsTheSpectrumTapsOnlyWhileAWindowIsOpen)
{
    // The type is picked up by the next processor constructed, so it is set just before and put
    // back right after; otherwise later processors would inherit it. The fixture is no use here,
    // since it opens an editor straight away.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    TarnwellAudioProcessor processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    auto& tap = processor.engine.spectrumTaps[1];

    const auto play = [&processor]
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        // 8 blocks of 512 make 4096 samples, twice the 2048 of a tap's frame, so an open tap is
        // certain to fill.
        for (int block = 0; block < 8; ++block)
        {
            // The buffer is refilled each time because processBlock() writes its output into it.
            // Counting on with block * 512 keeps the sine continuous across blocks.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (c, i, 0.1f * std::sin (0.07f * (float) (block * 512 + i)));
            processor.processBlock (buffer, midi);
        }
    };

    play();
    EXPECT_FALSE (tap.ready.load());
    {
        TarnwellAudioProcessorEditor editor (processor);
        play();
        EXPECT_TRUE (tap.ready.load());
    }
    // The flag may still be up from the frame taken while the window was open. It is lowered here
    // so that the next check sees only what is written after closing.
    tap.ready.store (false);
    play();
    EXPECT_FALSE (tap.ready.load());
    processor.releaseResources();
}

TEST (EditorPainting, EveryRowPaintsInsideTheWindowAtOneAndAHalf)
{
    const auto loop = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("loop.wav");
    EditorFixture fixture ({}, juce::AudioProcessor::wrapperType_Standalone,
                           showEverySection (loop));
    fixture.editor->timerCallback();
    const auto image = testing_support::paintComponent (*fixture.editor, 1.5f);
    // 1040 x 1.5 = 1560, and 585 x 1.5 = 877.5 is rounded up to 878, so the last half row is not
    // lost.
    EXPECT_EQ (image.getWidth(), 1560);
    EXPECT_EQ (image.getHeight(), 878);
    testing_support::saveScreenshot (image, "editor-all-rows-150");

    // The amp row's amber frame and the loop rail's band are where the layout put them.
    const auto ampFrameTop = testing_support::pixelAt (image, 600.0f, 585.0f - 40 - 64 - 64 + 3.5f, 1.5f);
    EXPECT_GT (ampFrameTop.getRed(), ampFrameTop.getBlue() + 40);
    // 565 is the middle of the 40 high rail.
    const auto rail = testing_support::pixelAt (image, 600.0f, 585.0f - 20, 1.5f);
    EXPECT_NEAR (rail.getRed(), 0x1d, 12);
}
