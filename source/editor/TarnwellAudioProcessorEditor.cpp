#include "editor/TarnwellAudioProcessorEditor.h"

#include "appkit/AnchoredPanel.h"
#include "appkit/LoadPanel.h"
#include "appkit/WindowManagerFullScreen.h"
#include "editor/AboutConfig.h"
#include "processor/TarnwellAudioProcessor.h"

#include <algorithm>
#include <cmath>

using tarnwell::WindowSize;

namespace
{
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

constexpr float kDimmedAlpha = 0.42f;
constexpr int kHeaderHeight = 50;

constexpr juce::uint32 kLightGrey = 0xffc0c0c8;
constexpr juce::uint32 kTextGrey = 0xffd8d8d8;
constexpr juce::uint32 kAmber = 0xffffbb33;
constexpr juce::uint32 kAmberText = 0xff1a1408;
constexpr juce::uint32 kChorusCyan = 0xff4dd0e1;
constexpr juce::uint32 kDelayGreen = 0xff62d2a2;
constexpr juce::uint32 kReverbPink = 0xfff06292;
constexpr juce::uint32 kViolet = 0xff7c4dff;

constexpr const char* kTubeNames[4] = { "6L6", "EL34", "EL84", "KT88" };

struct AmpKnobRow
{
    const char* parameterId;
    const char* caption;
    const char* tooltip;
};

const AmpKnobRow kAmpKnobs[4] = {
    { "tight", "TIGHT", "Tight — the lows cut before the power tubes (0 = off)" },
    { "tubeDepth", "DEPTH", "Depth — the lows inside the amp" },
    { "presence", "PRESENCE", "Presence — the highs inside the amp" },
    { "tubeDrive", "VOLUME", "Volume — how hard the power tubes are driven" },
};

struct EffectSwitchRow
{
    const char* text;
    juce::uint32 colour;
    const char* parameterId;
    const char* tooltip;
};

const EffectSwitchRow kEffectSwitches[3] = {
    { "CHORUS", kChorusCyan, "chorusOn",
      "Chorus (click the name: on / off): a slow swinging copy of the sound, its lows kept dry and centred" },
    { "DELAY", kDelayGreen, "delayOn",
      "Delay (click the name: on / off): a tape delay whose repeats darken as they go, the time a note at the song's tempo" },
    { "REVERB", kReverbPink, "revOn",
      "Reverb (click the name: on / off): Plate, Hall, Ambience and Room, Modulated and Spring" },
};

struct EffectKnobRow
{
    const char* parameterId;
    const char* caption;
    juce::uint32 colour;
    const char* tooltip;
};

// Rows in knob order: chorus depth, delay repeats and mix, reverb mix and decay.
const EffectKnobRow kEffectKnobs[5] = {
    { "chorusDepth", "DEPTH", kChorusCyan, "Depth — how far the copy swings and how loud it is, in per cent" },
    { "delayRepeats", "REPEATS", kDelayGreen, "Repeats — how much of each echo comes round again, in per cent" },
    { "delayMix", "MIX", kDelayGreen, "Mix — how loud the repeats are, in per cent (the dry stays as it is)" },
    { "revMix", "MIX", kReverbPink, "Mix — how much reverb, in per cent" },
    { "revDecay", "DECAY", kReverbPink,
      "Decay — how long the tail rings, in seconds. Each mode keeps its own; a double-click or an Alt click sets the mode's default" },
};
constexpr int kDecayKnob = 4;

// The knobs of each effect block, left to right (reverb shows decay before mix).
const std::vector<int> kBlockKnobs[3] = { { 0 }, { 1, 2 }, { 4, 3 } };

const juce::StringArray& noteValueNames()
{
    static const juce::StringArray names { "1/1", "1/2.", "1/2", "1/2T", "1/4.", "1/4", "1/4T",
                                           "1/8.", "1/8", "1/8T", "1/16.", "1/16", "1/16T" };
    return names;
}

int textWidth (const juce::String& text, const juce::Font& font)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return (int) std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth());
}

// The tempo field is as wide as its text at the fastest tempo, in its own label's font.
int tempoFieldWidth (TempoField& field)
{
    for (auto* child : field.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return std::max (62, textWidth (field.getTextFromValue (240.0), label->getLookAndFeel().getLabelFont (*label))
                                     + label->getBorderSize().getLeftAndRight());
    return 62;
}

bool readBoolPreference (TarnwellAudioProcessor& processor, const char* key, bool fallback)
{
    if (processor.preferences != nullptr)
        if (auto* settings = processor.preferences->getUserSettings())
            return settings->getBoolValue (key, fallback);
    return fallback;
}

int readIntPreference (TarnwellAudioProcessor& processor, const char* key, int fallback)
{
    if (processor.preferences != nullptr)
        if (auto* settings = processor.preferences->getUserSettings())
            return settings->getIntValue (key, fallback);
    return fallback;
}

quillstrand::appkit::PerfBadge::StageConfig perfBadgeConfig()
{
    quillstrand::appkit::PerfBadge::StageConfig config;
    config.title = "DSP load";
    config.hint = utf8 ("DSP latency & load — click for the per-stage breakdown");
    config.colour = juce::Colour (kTextGrey);
    return config;
}

void fillBand (juce::Graphics& g, juce::Rectangle<int> area, juce::uint32 top, juce::uint32 bottom)
{
    if (area.isEmpty())
        return;
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (top), (float) area.getY(),
                                                       juce::Colour (bottom), (float) area.getBottom()));
    g.fillRect (area);
}

// Outlines sit on the half pixel so that a 1-pixel line covers whole pixels.
juce::Rectangle<float> outlineArea (juce::Rectangle<int> area)
{
    return { (float) area.getX() + 0.5f, (float) area.getY() + 0.5f,
             (float) std::max (0, area.getWidth() - 1), (float) std::max (0, area.getHeight() - 1) };
}

void paintFrame (juce::Graphics& g, juce::Rectangle<int> frame, juce::Colour accent, float fillAlpha, float lineAlpha)
{
    if (frame.isEmpty())
        return;
    g.setColour (accent.withAlpha (fillAlpha));
    g.fillRoundedRectangle (frame.toFloat(), 6.0f);
    g.setColour (accent.withAlpha (lineAlpha));
    g.drawRoundedRectangle (outlineArea (frame), 6.0f, 1.0f);
}

bool rawSwitchOn (TarnwellAudioProcessor& processor, const char* id)
{
    const auto* value = processor.parameters.getRawParameterValue (id);
    return value != nullptr && value->load() > 0.5f;
}

float rawValue (TarnwellAudioProcessor& processor, const char* id)
{
    const auto* value = processor.parameters.getRawParameterValue (id);
    return value != nullptr ? value->load() : 0.0f;
}

// True once per change of a processor counter; remembers the new value first.
bool counterMoved (const std::atomic<int>& counter, int& seen)
{
    const auto now = counter.load();
    if (now == seen)
        return false;
    seen = now;
    return true;
}

void advanceMeter (LevelMeter& meter, float peak)
{
    tarnwell::MeterBallistics ballistics { meter.level, meter.peak, meter.holdTicks };
    ballistics.advance (peak);
    meter.level = ballistics.level;
    meter.peak = ballistics.heldPeak;
    meter.holdTicks = ballistics.holdCounter;
    meter.repaint();
}

void setActive (juce::Component& component, bool active)
{
    component.setEnabled (active);
    component.setAlpha (active ? 1.0f : kDimmedAlpha);
}
} // namespace

//==============================================================================
TarnwellAudioProcessorEditor::TarnwellAudioProcessorEditor (TarnwellAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      slotA (p, 0),
      slotB (p, 1),
      versionStamp (&p.updateChecker, quillstrand::appkit::buildFormatName (p.wrapperType)),
      perfBadge (perfBadgeConfig()),
      versionBadge (&p.updateChecker, tarnwell::about::badgeConfig(),
                    quillstrand::appkit::buildFormatName (p.wrapperType)),
      presetActions (p, presetCallbacks()),
      registerActions (p, [this] { refreshAfterHistoryStep(); })
{
    setLookAndFeel (&lookAndFeel);
    wireHeader();
    takeBaseline();
    setWantsKeyboardFocus (true);

    spectrumShown = readBoolPreference (processor, "spectrumOn", true);
    processor.engine.spectrumOn.store (spectrumShown, std::memory_order_relaxed);
    processor.editorPresent.store (true, std::memory_order_relaxed);
    processor.curveRequest.store (true, std::memory_order_relaxed);

    for (auto* slot : { &slotA, &slotB })
    {
        slot->display.dbFloor = -60.0f;
        slot->display.repaint();
    }

    updateUndoButtons();
    setUpControls();

    updateLoopButton();
    rebuildIrLists();
    refreshSlots();
    syncSlotFilters();
    presetActions.rescanPresets();

    wrapSliderGestures (*this);

    seenSoundCount = processor.soundChangeCount.load();
    seenHistoryCount = processor.historyChangeCount.load();
    seenIrListCount = processor.irListChangeCount.load();
    startTimerHz (30);

    lowWindow = readBoolPreference (processor, "windowLow", false);
    setSize (tarnwell::kEditorWidth, tarnwell::baseHeightFor (lowWindow));

    showTwoIrLayout (processor.isTwoIrs());
    resized();
    repaint();
    syncTubeButtons();
    syncFxPosition();

    userZoom = effectiveZoom = tarnwell::snapZoomPercent (readIntPreference (processor, "zoom", 100));
    applyEffectiveZoom();
}

TarnwellAudioProcessorEditor::~TarnwellAudioProcessorEditor()
{
    stopTimer();

    // Drags still held when the window closes end their history gestures once each.
    auto& history = processor.history;
    if (openGestures > 0 && history.busy)
        openGestures = 0;
    while (openGestures > 0)
        endSliderGesture();

    // Closing the window stops the DI loop and rewinds it.
    processor.loopPlaying.exchange (false);
    {
        const juce::SpinLock::ScopedLockType lock (processor.loopLock);
        processor.loopPosition = 0.0;
    }

    processor.engine.spectrumOn.store (false, std::memory_order_relaxed);
    processor.editorPresent.store (false, std::memory_order_relaxed);
    setLookAndFeel (nullptr);
}

//==============================================================================
// Construction steps.

void TarnwellAudioProcessorEditor::wireHeader()
{
    auto& productHeader = header.getProductHeader();
    const auto& theme = productHeader.getTheme();

    // Menus opened with the header's look take the product's menu colours.
    for (const auto id : { juce::PopupMenu::backgroundColourId, juce::PopupMenu::textColourId,
                           juce::PopupMenu::headerTextColourId, juce::PopupMenu::highlightedBackgroundColourId,
                           juce::PopupMenu::highlightedTextColourId })
        productHeader.getMenuLook().setColour (id, lookAndFeel.findColour (id));

    header.onSelect = [this] (int index) { registerActions.select (index); };
    header.onCopy = [this] (int from, int to) { registerActions.copy (from, to); };
    header.onUndo = [this] { registerActions.undo(); };
    header.onRedo = [this] { registerActions.redo(); };
    header.onRegisterMenu = [this] (int index)
    {
        auto& chrome = header.getProductHeader();
        registerActions.showSnapshotMenu (index, chrome.getCompareCell().getRegister (index), &chrome.getMenuLook());
    };
    header.onPresetMenu = [this] (juce::Component& anchor)
    {
        presetActions.showPresetMenu (anchor, &header.getProductHeader().getMenuLook());
    };
    header.onStep = [this] (const quillstrand::appkit::presetmenu::Step& step)
    {
        presetActions.applyPresetStep (step.kind, step.index);
    };

    settingsButton.kind = 4;
    settingsButton.colour = juce::Colour (kLightGrey);
    settingsButton.setTooltip ("Settings");
    settingsButton.onClick = [this] { showSettings(); };

    versionStamp.onClick = [this] { versionBadge.showAbout (this); };
    versionStamp.typeface = theme.typeface;
    versionStamp.tracking = 0.06f;
    versionStamp.dimColour = theme.textDim;
    versionStamp.textColour = theme.text;
    versionStamp.dotColour = theme.attention;
    versionStamp.repaint();
    productHeader.setRightItem (0, &versionStamp, tarnwell::stampDockWidth (versionStamp.textWidth (versionStamp.getFullText()),
                                                                             versionStamp.isNewerKnown()));

    for (auto* button : { &fullScreenButton, &leaveFullScreenButton })
    {
        button->colour = settingsButton.colour;
        button->onClick = [this] { setFullScreen (! fullScreen); };
    }
    fullScreenButton.setTooltip ("Full screen");
    leaveFullScreenButton.setTooltip ("Leave full screen (Esc)");
    dockFullScreenButton();

    productHeader.setRightItem (3, &settingsButton, 30);

    powerAmpToggle.setToggleState (processor.isAmpOn(), juce::dontSendNotification);
    powerAmpToggle.onClick = [this]
    {
        processor.setAmpOn (powerAmpToggle.getToggleState());
        syncTubeButtons();
    };
    fxToggle.setToggleState (processor.isFxOn(), juce::dontSendNotification);
    fxToggle.onClick = [this]
    {
        processor.setFxOn (fxToggle.getToggleState());
        syncFxPosition();
    };
    twoIrToggle.setToggleState (processor.isTwoIrs(), juce::dontSendNotification);
    twoIrToggle.onClick = [this] { switchTwoIrs(); };
    bypassAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        processor.parameters, "bypass", bypassToggle);

    for (tarnwell::ui::HeaderToggle* toggle : { static_cast<tarnwell::ui::HeaderToggle*> (&powerAmpToggle),
                                                static_cast<tarnwell::ui::HeaderToggle*> (&fxToggle),
                                                static_cast<tarnwell::ui::HeaderToggle*> (&twoIrToggle),
                                                static_cast<tarnwell::ui::HeaderToggle*> (&bypassToggle) })
    {
        toggle->typeface = theme.typeface;
        toggle->textColour = theme.text;
        toggle->dimColour = theme.textDim;
        toggle->accentColour = theme.accent;
        toggle->repaint();
    }

    auto& run = header.getToolbarRun();
    const auto badgeWidth = textWidth ("8888 smp  100.0%", juce::Font (11.0f, juce::Font::bold)) + 2;
    run.setItems ({ &perfBadge, &powerAmpToggle, &fxToggle, &twoIrToggle, &bypassToggle }, badgeWidth);
    productHeader.setRightItem (1, &run, std::max (0, run.totalItemWidth() + 40 + 4));

    addAndMakeVisible (header);
    addChildComponent (versionBadge);

    perfBadge.setTooltip ("DSP load: click for the stages, the worst block and the last 12 seconds");
    perfBadge.onClick = [this] { showLoadPanel(); };
}

PresetActions::Callbacks TarnwellAudioProcessorEditor::presetCallbacks()
{
    PresetActions::Callbacks callbacks;
    callbacks.rebuildIrLists = [this] { rebuildIrLists(); };
    callbacks.refreshSlots = [this] { refreshSlots(); };
    callbacks.syncFilters = [this] { syncSlotFilters(); };
    callbacks.updateUndoButtons = [this] { updateUndoButtons(); };
    callbacks.showModel = [this] (const quillstrand::appkit::presetmenu::Model& model)
    {
        header.getProductHeader().getPresetCell().setModel (model);
    };
    return callbacks;
}

void TarnwellAudioProcessorEditor::takeBaseline()
{
    if (processor.baselineText.isNotEmpty())
        return;

    auto& history = processor.history;
    if (! history.busy)
    {
        history.busy = true;
        if (history.gestureDepth <= 0)
            history.commit();
        history.busy = false;
    }
    processor.baselineText = processor.currentSoundText();
    if (! history.busy)
        history.savedCount = history.changeCount;
}

void TarnwellAudioProcessorEditor::setUpFader (juce::Slider& slider, const juce::String& name,
                                               const juce::String& tooltip, bool atRight)
{
    slider.setTitle (name);
    slider.setTooltip (tooltip);
    slider.setSliderStyle (juce::Slider::LinearVertical);
    slider.getProperties().set ("faderWidth", 24);
    slider.getProperties().set ("faderAtRight", atRight);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 50, 15);
    slider.setColour (juce::Slider::trackColourId, juce::Colour (kLightGrey));
    slider.setColour (juce::Slider::thumbColourId, juce::Colour (kLightGrey));
    slider.setColour (juce::Slider::textBoxTextColourId, juce::Colour (kTextGrey));
    slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (slider);
}

void TarnwellAudioProcessorEditor::setUpKnob (CentreUnitSlider& knob, const juce::String& parameterId,
                                              std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>& attachment,
                                              const juce::String& tooltip, const juce::String& unit)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.getProperties().set ("valueInside", true);
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 52, 14);
    knob.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    knob.getProperties().set ("unit", unit);
    knob.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (kLightGrey));
    knob.setColour (juce::Slider::thumbColourId, juce::Colour (kLightGrey));
    knob.setTooltip (tooltip);
    addAndMakeVisible (knob);

    // The attachment installs its own texts; ours replace them.
    attachment.reset();
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.parameters, parameterId, knob);
    knob.textFromValueFunction = [] (double value) { return tarnwell::integerText (value); };
    knob.valueFromTextFunction = [] (const juce::String& text) { return tarnwell::parseTypedNumber (text); };
    knob.updateText();
}

void TarnwellAudioProcessorEditor::setUpCaption (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (juce::Font (11.0f, juce::Font::bold));
    addAndMakeVisible (label);
}

juce::Font TarnwellAudioProcessorEditor::captionFont()
{
    return juce::Font (14.0f, juce::Font::bold);
}

void TarnwellAudioProcessorEditor::setUpControls()
{
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    auto& tree = processor.parameters;
    const auto parse = [] (const juce::String& text) { return tarnwell::parseTypedNumber (text); };

    for (auto* slot : { &slotA, &slotB })
    {
        slot->onIrListChanged = [this]
        {
            rebuildIrLists();
            refreshSlots();
        };
        slot->onFirstIrInSlotB = [this] { setParameter ("mixAB", 0.5f); };
        addAndMakeVisible (*slot);
    }

    setUpFader (inputFader, "Input gain", "Input gain", false);
    inputAttachment = std::make_unique<SliderAttachment> (tree, "inputGain", inputFader);
    inputFader.valueFromTextFunction = parse;
    addAndMakeVisible (inputMeter);

    setUpFader (outputFader, "Output gain", "Output level", true);
    outputAttachment = std::make_unique<SliderAttachment> (tree, "gain", outputFader);
    outputFader.valueFromTextFunction = parse;
    addAndMakeVisible (outputMeter);

    mixSlider.setTooltip ("Box I / II balance");
    mixSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    mixSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 58, 18);
    mixSlider.setSliderSnapsToMousePosition (false);
    mixSlider.setColour (juce::Slider::trackColourId, juce::Colours::transparentBlack);
    mixSlider.setColour (juce::Slider::backgroundColourId, juce::Colours::transparentBlack);
    mixSlider.setColour (juce::Slider::thumbColourId, juce::Colour (kLightGrey));
    mixSlider.setColour (juce::Slider::textBoxTextColourId, juce::Colour (kTextGrey));
    addAndMakeVisible (mixSlider);
    mixAttachment = std::make_unique<SliderAttachment> (tree, "mixAB", mixSlider);
    mixSlider.textFromValueFunction = [] (double value) { return tarnwell::mixValueToText (value); };
    mixSlider.valueFromTextFunction = [] (const juce::String& text) { return tarnwell::mixTextToValue (text); };
    mixSlider.updateText();
    mixSlider.setDoubleClickReturnValue (true, 50.0, juce::ModifierKeys::altModifier);

    setUpCaption (mixCaption, utf8 ("I    —    MIX    —    II"));

    addChildComponent (tubeDisplay);

    for (int i = 0; i < 4; ++i)
    {
        auto& button = tubeButtons[(size_t) i];
        button.setButtonText (kTubeNames[i]);
        button.setClickingTogglesState (false);
        button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (kAmber));
        button.setColour (juce::TextButton::textColourOnId, juce::Colour (kAmberText));
        button.setTooltip (juce::String ("Power tubes: ") + kTubeNames[i]);
        button.onClick = [this, i]
        {
            setParameter ("tubeType", std::min (1.0f, (float) std::max (0, std::min (i, 3)) / 3.0f));
            syncTubeButtons();
        };
        addChildComponent (button);
    }

    classButtons[0].tubes = 2;
    classButtons[0].setTitle ("Push-pull");
    classButtons[0].setTooltip ("Push-pull: two tubes");
    classButtons[1].tubes = 1;
    classButtons[1].setTitle ("Single-ended");
    classButtons[1].setTooltip ("Single-ended: one tube");
    for (int i = 0; i < 2; ++i)
    {
        auto& button = classButtons[(size_t) i];
        button.setClickingTogglesState (false);
        button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (kAmber));
        button.setColour (juce::TextButton::textColourOnId, juce::Colour (kAmberText));
        button.onClick = [this, i]
        {
            setParameter ("tubeTopo", i == 1 ? 1.0f : 0.0f);
            syncTubeButtons();
        };
        addChildComponent (button);
    }

    for (int i = 0; i < 4; ++i)
        setUpKnob (ampKnobs[(size_t) i], kAmpKnobs[i].parameterId, ampAttachments[(size_t) i],
                   utf8 (kAmpKnobs[i].tooltip), {});
    for (auto& knob : ampKnobs)
    {
        knob.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (kAmber));
        knob.setColour (juce::Slider::thumbColourId, juce::Colour (kAmber));
        knob.setVisible (false);
        knob.textFromValueFunction = [] (double value) { return tarnwell::oneDecimalText (value); };
        knob.updateText();
    }

    for (int i = 0; i < 4; ++i)
    {
        auto& caption = ampCaptions[(size_t) i];
        setUpCaption (caption, kAmpKnobs[i].caption);
        caption.setJustificationType (juce::Justification::centredRight);
        caption.setVisible (false);
    }

    for (int i = 0; i < 3; ++i)
    {
        auto& effectSwitch = effectSwitches[(size_t) i];
        const auto& row = kEffectSwitches[i];
        effectSwitch.setButtonText (row.text);
        effectSwitch.setTooltip (row.tooltip);
        effectSwitch.setColour (juce::ToggleButton::tickColourId, juce::Colour (row.colour));
        addChildComponent (effectSwitch);
        effectSwitchAttachments[(size_t) i] = std::make_unique<ButtonAttachment> (tree, row.parameterId, effectSwitch);
        effectSwitch.onStateChange = [this] { repaint (fxRow); };
    }

    for (int i = 0; i < 5; ++i)
    {
        const auto& row = kEffectKnobs[i];
        auto& knob = effectKnobs[(size_t) i];
        setUpKnob (knob, row.parameterId, effectKnobAttachments[(size_t) i], utf8 (row.tooltip), {});
        knob.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (row.colour));
        knob.setColour (juce::Slider::thumbColourId, juce::Colour (row.colour));
        knob.setVisible (false);

        auto& caption = effectCaptions[(size_t) i];
        setUpCaption (caption, row.caption);
        caption.setJustificationType (juce::Justification::centredRight);
        caption.setBorderSize ({ 1, 2, 1, 2 });
        caption.setVisible (false);
    }

    noteBox.addItemList (noteValueNames(), 1);
    noteBox.tempoSource = [this] { return tempoShownNow(); };
    noteBox.setTooltip (utf8 ("Time — the note the echo keeps, at the tempo beside it"));
    noteBox.setJustificationType (juce::Justification::centred);
    noteBox.setColour (juce::ComboBox::outlineColourId, juce::Colour (kDelayGreen).withAlpha (0.6f));
    noteBox.setColour (juce::ComboBox::arrowColourId, juce::Colour (kDelayGreen));
    addChildComponent (noteBox);
    noteAttachment = std::make_unique<ComboBoxAttachment> (tree, "delayTime", noteBox);

    tempoField.setColour (juce::ComboBox::outlineColourId, juce::Colour (kDelayGreen).withAlpha (0.6f));
    if (processor.isStandalone)
    {
        tempoField.setTooltip (utf8 ("Tempo — the BPM the delay counts its note in: click to type it, or drag up and down. The app keeps it with its state"));
        tempoField.onValueChange = [this] { onTempoEdited(); };
    }
    else
    {
        // The host's tempo rules in a plug-in: the field only shows it.
        tempoField.readOnly = true;
        tempoField.setRange (1.0, 999.0, 0.0);
        tempoField.setTextBoxIsEditable (false);
        tempoField.setMouseCursor (juce::MouseCursor::NormalCursor);
        tempoField.lookAndFeelChanged();
        tempoField.repaint();
        tempoField.setTooltip (utf8 ("Tempo — from the host: the delay counts its note in the song's tempo"));
    }
    addChildComponent (tempoField);
    refreshTempo();

    auto& decayKnob = effectKnobs[kDecayKnob];
    decayKnob.textFromValueFunction = [] (double value) { return tarnwell::decayText (value); };
    decayKnob.updateText();
    decayKnob.defaultValue = [this] { return (double) tarnwell::defaultDecayForMode (rawValue (processor, "revMode")); };

    reverbModeBox.addItemList (tarnwell::reverbModeNames(), 1);
    reverbModeBox.setTooltip (utf8 ("Reverb mode: Plate, Hall, Ambience and Room, Modulated — a tank in slow, wide motion — and Spring, the spring tank of a guitar amp. Each mode keeps its own Decay"));
    reverbModeBox.setJustificationType (juce::Justification::centred);
    reverbModeBox.setColour (juce::ComboBox::outlineColourId, juce::Colour (kReverbPink).withAlpha (0.6f));
    reverbModeBox.setColour (juce::ComboBox::arrowColourId, juce::Colour (kReverbPink));
    addChildComponent (reverbModeBox);
    reverbModeAttachment = std::make_unique<ComboBoxAttachment> (tree, "revMode", reverbModeBox);

    preButton.setButtonText ("PRE");
    postButton.setButtonText ("POST");
    preButton.setTooltip (utf8 ("PRE — the effects before the power amp and the cab, as pedals in front of an amp"));
    postButton.setTooltip (utf8 ("POST — the effects after the cab"));
    for (int i = 0; i < 2; ++i)
    {
        auto& button = i == 0 ? preButton : postButton;
        button.getProperties().set ("tarnFrameLine", true);
        button.setClickingTogglesState (false);
        button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (kLightGrey));
        button.setColour (juce::TextButton::textColourOnId, juce::Colour (0xff16161a));
        button.onClick = [this, i]
        {
            setParameter ("fxPos", i == 1 ? 1.0f : 0.0f);
            syncFxPosition();
        };
        addChildComponent (button);
    }

    loopPlayButton.setTooltip ("Play a DI loop in place of the input  (space)");
    loopPlayButton.onClick = [this] { toggleLoop(); };
    loopChooser.setTooltip ("The DI loop: guitar or bass, from the loops on this computer");
    loopChooser.onClick = [this] { showLoopMenu(); };
    loopChooser.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff24242b));
    loopChooser.setColour (juce::TextButton::buttonOnColourId, juce::Colour (kViolet).withAlpha (0.35f));
    loopChooser.setColour (juce::TextButton::textColourOffId, juce::Colour (kTextGrey));
    loopChooser.setColour (juce::TextButton::textColourOnId, juce::Colour (kTextGrey));
    addChildComponent (loopPlayButton);
    addChildComponent (loopChooser);
}

//==============================================================================
// Handlers.

void TarnwellAudioProcessorEditor::setParameter (const juce::String& id, float normalised)
{
    if (auto* parameter = processor.parameters.getParameter (id))
        parameter->setValueNotifyingHost (normalised);
}

void TarnwellAudioProcessorEditor::switchTwoIrs()
{
    processor.setTwoIrs (twoIrToggle.getToggleState());
    showTwoIrLayout (processor.isTwoIrs());
    resized();
    repaint();
}

void TarnwellAudioProcessorEditor::showTwoIrLayout (bool shown)
{
    twoIrsShown = shown;
    twoIrToggle.setToggleState (shown, juce::dontSendNotification);
    slotB.setVisible (shown);
    for (auto* button : { static_cast<juce::Component*> (&slotA.muteButton), static_cast<juce::Component*> (&slotA.phaseButton) })
    {
        if (button->isVisible() != shown)
        {
            button->setVisible (shown);
            slotA.resized();
        }
    }
    mixSlider.setVisible (shown);
    mixCaption.setVisible (shown);
}

void TarnwellAudioProcessorEditor::showLoadPanel()
{
    quillstrand::appkit::LoadPanel::Config config;
    config.title = "Halvorne";
    config.stageNames = { "CAB I", "CAB II", "POWER AMP", "CHORUS", "DELAY", "REVERB", "OTHER" };
    auto& box = quillstrand::appkit::showAnchoredPanel (
        perfBadge, std::make_unique<quillstrand::appkit::LoadPanel> (processor.loadStats, std::move (config)));
    box.setLookAndFeel (&perfBadge.getLookAndFeel());
}

double TarnwellAudioProcessorEditor::tempoShownNow() const
{
    return processor.isStandalone ? processor.tempo.load() : processor.tempoInUse.load();
}

void TarnwellAudioProcessorEditor::onTempoEdited()
{
    // Only the standalone application edits its tempo: its own tempo is the one in use.
    const auto tempo = tarnwell::clampTempo (tempoField.getValue());
    processor.tempo.store (tempo);
    processor.tempoInUse.store (tempo);
}

void TarnwellAudioProcessorEditor::refreshTempo()
{
    const auto tempo = tempoShownNow();
    if (tempo != shownTempo || std::isnan (tempo) || std::isnan (shownTempo))
    {
        shownTempo = tempo;
        tempoField.setValue (tempo, juce::dontSendNotification);
    }
}

void TarnwellAudioProcessorEditor::toggleLoop()
{
    if (processor.loopPlaying.load())
    {
        processor.loopPlaying.exchange (false);
        const juce::SpinLock::ScopedLockType lock (processor.loopLock);
        processor.loopPosition = 0.0;
    }
    else
    {
        if (processor.loopFile == juce::File() && ! processor.guitarLoops.isEmpty())
            processor.loadLoopFile (processor.guitarLoops.getFirst());
        if (processor.loopFile == juce::File() && ! processor.bassLoops.isEmpty())
            processor.loadLoopFile (processor.bassLoops.getFirst());
        if (processor.loopFile != juce::File())
            processor.loopPlaying.exchange (true);
    }
    updateLoopButton();
}

void TarnwellAudioProcessorEditor::showLoopMenu()
{
    juce::PopupMenu menu;
    const auto addLoops = [this, &menu] (const juce::Array<juce::File>& loops, const char* heading, int firstId)
    {
        if (loops.isEmpty())
            return;
        menu.addSectionHeader (heading);
        for (int i = 0; i < std::min (loops.size(), 1000); ++i)
            menu.addItem (firstId + i, loops[i].getFileNameWithoutExtension(), true, loops[i] == processor.loopFile);
    };
    addLoops (processor.guitarLoops, "Guitar", 1000);
    addLoops (processor.bassLoops, "Bass", 2000);

    juce::WeakReference<TarnwellAudioProcessorEditor> editor (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&loopChooser),
                        [editor] (int result)
                        {
                            if (editor == nullptr || result < 1000 || result >= 3000)
                                return;
                            auto& p = editor->processor;
                            const auto& loops = result < 2000 ? p.guitarLoops : p.bassLoops;
                            const auto index = (result - 1000) % 1000;
                            if (index < loops.size())
                            {
                                p.loadLoopFile (loops[index]);
                                editor->updateLoopButton();
                            }
                        });
}

void TarnwellAudioProcessorEditor::wrapSliderGestures (juce::Component& component)
{
    for (auto* child : component.getChildren())
    {
        if (auto* slider = dynamic_cast<juce::Slider*> (child))
        {
            auto previousStart = slider->onDragStart;
            auto previousEnd = slider->onDragEnd;
            slider->onDragStart = [this, slider, previousStart]
            {
                beginSliderGesture (*slider);
                if (previousStart)
                    previousStart();
            };
            slider->onDragEnd = [this, previousEnd]
            {
                endSliderGesture();
                if (previousEnd)
                    previousEnd();
            };
        }
        wrapSliderGestures (*child);
    }
}

void TarnwellAudioProcessorEditor::beginSliderGesture (juce::Slider& slider)
{
    ++openGestures;
    processor.history.beginGesture (slider.getName());
}

void TarnwellAudioProcessorEditor::endSliderGesture()
{
    if (openGestures <= 0)
        return;
    --openGestures;
    processor.history.endGesture();
}

//==============================================================================
// Refresh.

void TarnwellAudioProcessorEditor::timerCallback()
{
    advanceMeter (inputMeter, processor.engine.peakIn.load (std::memory_order_relaxed));
    advanceMeter (outputMeter, processor.engine.peakOut.load (std::memory_order_relaxed));

    {
        const auto& stats = processor.loadStats;
        const auto latency = processor.getLatencySamples();
        const auto rate = stats.sampleRate.load (std::memory_order_relaxed);
        perfBadge.latencySamples = latency;
        perfBadge.latencyMs = rate > 0.0 ? (float) (latency * 1000.0 / rate) : 0.0f;
        perfBadge.load = stats.totalMean();
        perfBadge.stageLoads.clear();
        perfBadge.repaint();
    }

    syncSlotFilters();
    refreshEnabledStates();

    if (spectrumShown)
        refreshSpectrum();

    if (counterMoved (processor.curveChangeCount, seenCurveCount) && ! mixSlider.getBounds().isEmpty())
        repaint (mixSlider.getBounds().expanded (2, 16));

    const auto tubeKey = (int) std::lround (rawValue (processor, "tubeType")) * 2 + (rawSwitchOn (processor, "tubeTopo") ? 1 : 0);
    if (processor.isAmpOn() != cachedAmpOn || tubeKey != cachedTubeKey)
        syncTubeButtons();

    if (powerAmpToggle.getToggleState())
        advanceTubeGlow();

    const auto fxPosition = rawSwitchOn (processor, "fxPos") ? 1 : 0;
    if (processor.isFxOn() != cachedFxOn || fxPosition != cachedFxPosition)
        syncFxPosition();

    if (const auto twoIrs = processor.isTwoIrs(); twoIrs != twoIrsShown)
    {
        showTwoIrLayout (twoIrs);
        resized();
        repaint();
    }

    updateLoopButton();
    refreshTempo();
    processor.history.pollIdle();

    if (! fitted && isShowing())
        fitToScreen();

    if (fullScreen && juce::Desktop::getInstance().getKioskModeComponent() != getTopLevelComponent())
        setFullScreen (false);

    if (counterMoved (processor.registerChangeCount, seenRegisterCount))
        updateUndoButtons();
    if (counterMoved (processor.irListChangeCount, seenIrListCount))
    {
        rebuildIrLists();
        refreshSlots();
    }
    if (counterMoved (processor.historyChangeCount, seenHistoryCount))
    {
        updateUndoButtons();
        refreshSlots();
    }
    if (counterMoved (processor.soundChangeCount, seenSoundCount))
    {
        refreshSlots();
        syncSlotFilters();
    }

    presetActions.refreshPresetHeader();
}

void TarnwellAudioProcessorEditor::refreshEnabledStates()
{
    const auto twoIrs = processor.isTwoIrs();
    const auto bypassed = rawSwitchOn (processor, "bypass");
    const auto muteA = twoIrs && rawSwitchOn (processor, "muteA");
    const auto muteB = rawSwitchOn (processor, "muteB");
    const auto readyB = processor.slotReady[1].load();

    const auto applySlot = [] (SlotComponent& slot, bool active)
    {
        slot.display.setEnabled (active);
        for (auto* button : { &slot.hpfButton, &slot.lpfButton, &slot.trimButton, &slot.phaseButton })
            setActive (*button, active);
    };

    if (const auto active = ! bypassed && ! muteA; active != slotAActive)
    {
        slotAActive = active;
        applySlot (slotA, active);
    }
    if (const auto active = ! bypassed && twoIrs && readyB && ! muteB; active != slotBActive)
    {
        slotBActive = active;
        applySlot (slotB, active);
    }
    if (const auto enabled = slotAActive && twoIrs && readyB && ! muteB; enabled != mixEnabled)
    {
        mixEnabled = enabled;
        mixSlider.setEnabled (enabled);
        repaint (mixRail);
    }

    if (const auto key = bypassed ? 1 : 0; key != ampDimKey)
    {
        ampDimKey = key;
        for (auto* component : ampRowComponents())
            setActive (*component, ! bypassed);
        repaint (ampRow);
    }

    const bool chorusOn = rawSwitchOn (processor, "chorusOn");
    const bool delayOn = rawSwitchOn (processor, "delayOn");
    const bool reverbOn = rawSwitchOn (processor, "revOn");
    if (const auto key = (int) chorusOn + 2 * (int) delayOn + 4 * (int) reverbOn + 8 * (int) bypassed; key != fxDimKey)
    {
        fxDimKey = key;
        for (auto* component : fxRowComponents())
            setActive (*component, ! bypassed);

        if (! bypassed)
        {
            // Parts of switched-off blocks stay usable but dimmed.
            const auto dim = [] (std::initializer_list<juce::Component*> components)
            {
                for (auto* component : components)
                    component->setAlpha (kDimmedAlpha);
            };
            if (! chorusOn)
                dim ({ &effectKnobs[0], &effectCaptions[0] });
            if (! delayOn)
                dim ({ &effectKnobs[1], &effectCaptions[1], &effectKnobs[2], &effectCaptions[2], &noteBox, &tempoField });
            if (! reverbOn)
                dim ({ &effectKnobs[3], &effectCaptions[3], &effectKnobs[4], &effectCaptions[4], &reverbModeBox });
            if (! chorusOn && ! delayOn && ! reverbOn)
                dim ({ &preButton, &postButton });
        }
        repaint (fxRow);
    }
}

void TarnwellAudioProcessorEditor::refreshSpectrum()
{
    const auto rate = processor.getSampleRate();
    if (rate > 0.0)
    {
        // Tap 0 is the signal before the cabinets, tap 1 the output.
        updateSpectrum (processor.engine.spectrumTaps[0], preCurve, rate);
        updateSpectrum (processor.engine.spectrumTaps[1], postCurve, rate);
    }

    for (auto* slot : { &slotA, &slotB })
    {
        slot->display.preSpectrum.assign (preCurve.begin(), preCurve.end());
        slot->display.postSpectrum.assign (postCurve.begin(), postCurve.end());
        slot->display.repaint();
    }
}

void TarnwellAudioProcessorEditor::updateSpectrum (AudioEngine::SpectrumTap& tap, tarnwell::SpectrumCurve& curve,
                                                   double sampleRate)
{
    if (! tap.ready.load (std::memory_order_acquire))
    {
        tarnwell::SpectrumAnalyser::decay (curve);
        return;
    }

    // The audio thread may publish its next frame as soon as this one is copied.
    analyser.takeFrame (tap.frame);
    tap.ready.store (false, std::memory_order_release);
    analyser.analyseTakenFrame (sampleRate, curve);
}

void TarnwellAudioProcessorEditor::advanceTubeGlow()
{
    auto& display = tubeDisplay;
    display.phase += 1.0f;
    const auto t = (double) display.phase;
    const auto swing = 0.1 * std::sin (0.21 * t) + 0.05 * std::sin (0.21 * t * 2.63 + 1.0);
    const auto g = 0.84 + swing + ((double) display.noise.nextFloat() - 0.5) * 0.05;
    display.glow = (float) (0.7 * display.glow + 0.3 * (g < 0.5 ? 0.5 : std::min (1.0, g)));
    display.repaint();
}

void TarnwellAudioProcessorEditor::syncTubeButtons()
{
    const auto ampOn = processor.isAmpOn();
    const auto tube = (int) std::lround (rawValue (processor, "tubeType"));
    const auto singleEnded = rawSwitchOn (processor, "tubeTopo");
    cachedAmpOn = ampOn;
    cachedTubeKey = tube * 2 + (singleEnded ? 1 : 0);

    powerAmpToggle.setToggleState (ampOn, juce::dontSendNotification);
    tubeButtons[0].setToggleState (tube < 1, juce::dontSendNotification);
    tubeButtons[1].setToggleState (tube == 1, juce::dontSendNotification);
    tubeButtons[2].setToggleState (tube == 2, juce::dontSendNotification);
    tubeButtons[3].setToggleState (tube > 2, juce::dontSendNotification);
    classButtons[0].setToggleState (! singleEnded, juce::dontSendNotification);
    classButtons[1].setToggleState (singleEnded, juce::dontSendNotification);
    tubeDisplay.powered = ampOn;

    showSection (ampRowComponents(), powerAmpToggle.getToggleState());
}

void TarnwellAudioProcessorEditor::syncFxPosition()
{
    cachedFxOn = processor.isFxOn();
    cachedFxPosition = rawSwitchOn (processor, "fxPos") ? 1 : 0;

    fxToggle.setToggleState (cachedFxOn, juce::dontSendNotification);
    preButton.setToggleState (cachedFxPosition == 0, juce::dontSendNotification);
    postButton.setToggleState (cachedFxPosition == 1, juce::dontSendNotification);

    showSection (fxRowComponents(), fxToggle.getToggleState());
}

template <size_t count>
void TarnwellAudioProcessorEditor::showSection (const std::array<juce::Component*, count>& components, bool shown)
{
    for (auto* component : components)
        component->setVisible (shown);
    resized();
    repaint();
}

void TarnwellAudioProcessorEditor::updateLoopButton()
{
    const auto hasLoops = ! processor.guitarLoops.isEmpty() || ! processor.bassLoops.isEmpty();
    const auto playing = processor.loopPlaying.load();
    const auto& path = processor.loopFile;
    const auto key = juce::String ((int) hasLoops) + juce::String ((int) playing) + path.getFullPathName();
    if (loopKeySet && key == loopKey)
        return;

    loopKey = key;
    loopKeySet = true;
    loopPlayButton.setVisible (hasLoops);
    loopChooser.setVisible (hasLoops);
    if (hasLoops != loopRailShown)
    {
        resized();
        repaint();
    }
    if (! hasLoops)
        return;

    juce::Path shape;
    if (playing)
        shape.addRectangle (0.0f, 0.0f, 10.0f, 10.0f);
    else
        shape.addTriangle (0.0f, 0.0f, 0.0f, 12.0f, 10.4f, 6.0f);
    loopPlayButton.setShape (shape, false, true, false);
    loopPlayButton.setBorderSize (juce::BorderSize<int> (7));
    loopPlayButton.setTooltip ((playing ? juce::String ("Stop the DI loop") : juce::String ("Play a DI loop in place of the input"))
                               + "  (space)");

    juce::String text = "DI loop";
    if (path != juce::File())
        text = juce::String (processor.bassLoops.contains (path) ? "Bass" : "Guitar") + ": " + path.getFileNameWithoutExtension();
    loopChooser.setButtonText (text + utf8 ("  ▾"));
    loopChooser.setToggleState (playing, juce::dontSendNotification);
}

void TarnwellAudioProcessorEditor::updateUndoButtons()
{
    const auto& history = processor.history;
    quillstrand::appkit::chrome::CompareCell::State state;
    state.active = history.active;
    for (int i = 0; i < std::min (history.registerCount, 8); ++i)
        state.modified[i] = ! history.entryFor (i).undo.empty();
    state.canUndo = history.canUndo();
    state.canRedo = history.canRedo();
    const auto undoLabel = history.undoLabel();
    const auto redoLabel = history.redoLabel();

    auto& cell = header.getProductHeader().getCompareCell();
    cell.setState (state, undoLabel, redoLabel);
    cell.getUndoArrow().setTooltip (historyTooltip ("Undo", state.canUndo, undoLabel, juce::ModifierKeys::commandModifier));
    cell.getRedoArrow().setTooltip (historyTooltip ("Redo", state.canRedo, redoLabel,
                                                    juce::ModifierKeys (juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier)));
}

juce::String TarnwellAudioProcessorEditor::historyTooltip (const juce::String& verb, bool enabled,
                                                            const juce::String& label, juce::ModifierKeys modifiers)
{
    const auto key = juce::KeyPress ('z', modifiers, 0).getTextDescriptionWithIcons();
    return verb + (enabled && label.isNotEmpty() ? " " + label : juce::String()) + " (" + key + ")";
}

void TarnwellAudioProcessorEditor::refreshAfterHistoryStep()
{
    refreshSlots();
    syncSlotFilters();
    updateUndoButtons();
}

void TarnwellAudioProcessorEditor::rebuildIrLists()
{
    slotA.rebuildIRList();
    slotB.rebuildIRList();
}

void TarnwellAudioProcessorEditor::refreshSlots()
{
    slotA.refreshFromSlot();
    slotB.refreshFromSlot();
}

void TarnwellAudioProcessorEditor::syncSlotFilters()
{
    slotA.syncFilterControls();
    slotB.syncFilterControls();
}

std::array<juce::Component*, 18> TarnwellAudioProcessorEditor::fxRowComponents()
{
    return { &preButton, &postButton, &effectSwitches[0], &effectSwitches[1], &effectSwitches[2],
             &effectKnobs[0], &effectKnobs[1], &effectKnobs[2], &effectKnobs[3], &effectKnobs[4],
             &effectCaptions[0], &effectCaptions[1], &effectCaptions[2], &effectCaptions[3], &effectCaptions[4],
             &noteBox, &tempoField, &reverbModeBox };
}

std::array<juce::Component*, 15> TarnwellAudioProcessorEditor::ampRowComponents()
{
    return { &tubeDisplay, &tubeButtons[0], &tubeButtons[1], &tubeButtons[2], &tubeButtons[3],
             &classButtons[0], &classButtons[1], &ampKnobs[0], &ampKnobs[1], &ampKnobs[2], &ampKnobs[3],
             &ampCaptions[0], &ampCaptions[1], &ampCaptions[2], &ampCaptions[3] };
}

//==============================================================================
// Layout and painting.

void TarnwellAudioProcessorEditor::resized()
{
    const auto bounds = getLocalBounds();
    const auto x = bounds.getX();
    const auto width = bounds.getWidth();
    const auto headerHeight = std::min (kHeaderHeight, bounds.getHeight());
    header.setBounds (x, bounds.getY(), width, headerHeight);

    const auto top = bounds.getY() + headerHeight;
    auto rest = bounds.getHeight() - headerHeight;
    const auto cutFromBottom = [&] (int height)
    {
        const auto taken = std::min (height, rest);
        rest -= taken;
        return juce::Rectangle<int> (x, top + rest, width, taken);
    };

    loopRailShown = ! processor.guitarLoops.isEmpty() || ! processor.bassLoops.isEmpty();
    loopRail = loopRailShown ? cutFromBottom (40) : juce::Rectangle<int>();
    if (loopRailShown)
        layOutLoopRail (loopRail);

    fxRow = fxToggle.getToggleState() ? cutFromBottom (64) : juce::Rectangle<int>();
    fxBlockFrames = {};
    if (fxToggle.getToggleState())
        layOutFxRow (fxRow);

    ampRow = powerAmpToggle.getToggleState() ? cutFromBottom (64) : juce::Rectangle<int>();
    ampFrame = {};
    if (powerAmpToggle.getToggleState())
        layOutAmpRow (ampRow);

    mixRail = twoIrsShown ? cutFromBottom (46) : juce::Rectangle<int>();
    if (twoIrsShown)
        layOutMixRail (mixRail);

    const auto h = rest;
    const auto leftW = std::min (width, 58);
    const auto rightW = std::min (width - leftW, 58);
    leftColumn = { x, top, leftW, h };
    rightColumn = { x + width - rightW, top, rightW, h };

    const auto meterHeight = std::max (0, h - 27);
    inputFader.setBounds (x + 4, top + 6, std::max (0, leftW - 8), std::max (0, h - 12));
    const auto inputMeterW = std::min (26, inputFader.getWidth());
    inputMeter.setBounds (inputFader.getRight() - inputMeterW, top + 6, inputMeterW, meterHeight);
    outputFader.setBounds (x + width - rightW + 4, top + 6, std::max (0, rightW - 8), std::max (0, h - 12));
    outputMeter.setBounds (outputFader.getX(), top + 6, std::min (26, outputFader.getWidth()), meterHeight);

    const auto middleX = x + leftW;
    const auto middle = width - leftW - rightW;
    if (twoIrsShown)
    {
        const auto leftHalf = std::min (middle, middle / 2);
        slotA.setBounds (middleX, top, leftHalf, h);
        slotB.setBounds (middleX + leftHalf, top, middle - leftHalf, h);
    }
    else
    {
        slotA.setBounds (middleX, top, middle, h);
        slotB.setBounds (middleX + middle / 2, top, std::max (0, middle / 2), h);
    }
}

void TarnwellAudioProcessorEditor::layOutLoopRail (juce::Rectangle<int> rail)
{
    const auto x = rail.getX();
    const auto usable = std::min (std::max (rail.getWidth() - 12, 12), 230) - 12;
    const auto height = std::max (0, rail.getHeight() - 14);
    const auto playWidth = std::min (usable, height + 10);
    const auto gap = std::min (usable - playWidth, 4);
    loopPlayButton.setBounds (x + 18, rail.getY() + 7, playWidth, height);
    loopChooser.setBounds (x + 18 + playWidth + gap, rail.getY() + 7, usable - playWidth - gap, height);
}

void TarnwellAudioProcessorEditor::layOutFxRow (juce::Rectangle<int> row)
{
    const auto rowY = row.getY();
    const auto rowH = row.getHeight();
    const auto cx = row.getX() + 12;
    const auto cy = rowY + 4;
    const auto innerW = std::max (0, row.getWidth() - 24);
    const auto innerH = std::max (0, rowH - 8);

    // Widths of the texts as they are drawn decide how the spare width is shared.
    const auto tempoW = tempoFieldWidth (tempoField);
    const auto postW = textWidth ("POST", lookAndFeel.getTextButtonFont (postButton, 26));
    std::array<int, 3> capW {};
    for (size_t b = 0; b < 3; ++b)
        capW[b] = textWidth (effectSwitches[b].getButtonText(), captionFont());
    std::array<int, 5> labelW {};
    for (size_t k = 0; k < 5; ++k)
    {
        const auto& caption = effectCaptions[k];
        const auto border = caption.getBorderSize();
        labelW[k] = textWidth (caption.getText(), caption.getFont()) + border.getLeft() + border.getRight() + 6;
    }

    const std::array<std::vector<std::pair<juce::Component*, int>>, 3> extras {
        std::vector<std::pair<juce::Component*, int>> {},
        std::vector<std::pair<juce::Component*, int>> { { &noteBox, 88 }, { &tempoField, tempoW } },
        std::vector<std::pair<juce::Component*, int>> { { &reverbModeBox, 94 } },
    };

    auto need = capW[0] + capW[1] + capW[2] + tempoW + postW + 290;
    for (const auto w : labelW)
        need += w;
    const auto spare = innerW - need;
    const auto knob = spare >= 180 ? std::min (innerH, spare / 5) : 36;
    const auto extra = std::max (0, spare - 5 * knob);
    const auto blockGap = extra / 3 + 6;

    const auto colW = std::min (innerW, postW + 12);
    const auto ch = std::max (0, rowH - 6);
    if (ch >= 4)
    {
        const auto buttonH = (ch - 4) / 2;
        preButton.setBounds (cx, rowY + 3, colW, buttonH);
        postButton.setBounds (cx, rowY + 3 + ch - buttonH, colW, buttonH);
    }
    else
    {
        preButton.setBounds (cx, rowY + 3, colW, 0);
        postButton.setBounds (cx, rowY + 3, colW, 0);
    }

    auto cursor = cx + colW;
    auto rem = innerW - colW;
    const auto elementY = cy + (innerH - 26) / 2;
    for (size_t b = 0; b < 3; ++b)
    {
        const auto gap = std::min (rem, blockGap);
        const auto blockX = cursor + gap;
        auto content = capW[b] + 21;
        for (const auto& [component, width] : extras[b])
            content += width + 5;
        for (const auto k : kBlockKnobs[b])
            content += labelW[(size_t) k] + knob;
        const auto blockW = std::min (rem - gap, content);
        fxBlockFrames[b] = { blockX, rowY + 3, blockW, std::max (0, rowH - 6) };

        auto at = blockX + 6;
        auto avail = std::max (0, blockW - 12);
        const auto place = [&] (juce::Component& component, int natural, int height, int y)
        {
            const auto w = std::min (avail, natural);
            component.setBounds (at + (w - natural) / 2, y, natural, height);
            at += w;
            avail -= w;
        };
        const auto skip = [&] (int width)
        {
            const auto w = std::min (avail, width);
            at += w;
            avail -= w;
        };

        place (effectSwitches[b], capW[b] + 4, 26, elementY);
        skip (5);
        for (const auto& [component, width] : extras[b])
        {
            place (*component, width, 26, elementY);
            skip (5);
        }
        for (const auto k : kBlockKnobs[b])
        {
            const auto lw = std::min (avail, labelW[(size_t) k]);
            effectCaptions[(size_t) k].setBounds (at, cy, std::max (0, lw - 4), innerH);
            at += lw;
            avail -= lw;
            const auto kw = std::min (avail, knob);
            effectKnobs[(size_t) k].setBounds (at, cy, kw, innerH);
            at += kw;
            avail -= kw;
        }

        cursor = blockX + blockW;
        rem -= gap + blockW;
    }
}

void TarnwellAudioProcessorEditor::layOutAmpRow (juce::Rectangle<int> row)
{
    ampFrame = { row.getX() + 12, row.getY() + 3, std::max (0, row.getWidth() - 24), std::max (0, row.getHeight() - 6) };
    auto cursor = row.getX() + 16;
    auto avail = std::max (0, row.getWidth() - 32);
    const auto y0 = row.getY() + 4;
    const auto ih = std::max (0, row.getHeight() - 8);

    const auto take = [&] (int width)
    {
        const auto w = std::min (avail, width);
        const auto x = cursor;
        cursor += w;
        avail -= w;
        return std::pair { x, w };
    };

    const auto [displayX, displayW] = take (52);
    tubeDisplay.setBounds (displayX, y0, displayW, ih);
    take (12);

    // Tube and class buttons share one vertical placement within the display's height.
    const auto a = std::max (0, ih - 4);
    const auto b = std::min (28, a - 12);
    const auto buttonTop = (float) a / 2.0f + 2.0f - (float) b / 2.0f;
    const auto buttonY = y0 + (int) std::floor (buttonTop);
    const auto buttonH = std::max (0, (int) std::ceil (buttonTop + (float) std::max (0, b + 3)) - (int) std::floor (buttonTop));

    for (auto& button : tubeButtons)
    {
        const auto [bx, bw] = take (52);
        button.setBounds (bx, buttonY, bw, buttonH);
        take (3);
    }
    take (10);
    for (auto& button : classButtons)
    {
        const auto [bx, bw] = take (44);
        button.setBounds (bx, buttonY, bw, buttonH);
        take (3);
    }
    take (14);

    const auto slotWidth = std::min (avail, avail / 4);
    for (size_t i = 0; i < 4; ++i)
    {
        const auto [slotX, q] = take (slotWidth);
        const auto side = std::min (q, ih);
        ampKnobs[i].setBounds (slotX + q - side, y0, side, ih);
        ampCaptions[i].setBounds (slotX, y0, std::max (0, q - side - 4), ih);
    }
}

void TarnwellAudioProcessorEditor::layOutMixRail (juce::Rectangle<int> rail)
{
    const auto width = rail.getWidth();
    const auto g = std::min (width, 12);
    const auto lw = std::min (width - g, 146);
    mixCaption.setBounds (rail.getX() + g + 10, rail.getY(), std::max (0, lw - 20), rail.getHeight());
    mixSlider.setBounds (rail.getX() + g + lw + 24, rail.getY() + 12, std::max (0, width - g - lw - 48),
                         std::max (0, rail.getHeight() - 24));
    mixSlider.setMouseDragSensitivity (std::max (1, mixSlider.getWidth() - 62));
}

void TarnwellAudioProcessorEditor::paint (juce::Graphics& g)
{
    fillBand (g, { 0, 0, getWidth(), getHeight() }, 0xff141418, 0xff0b0b0d);
    fillBand (g, mixRail, 0xff24242b, 0xff17171c);
    fillBand (g, loopRail, 0xff24242b, 0xff17171c);

    const auto k = rawSwitchOn (processor, "bypass") ? kDimmedAlpha : 1.0f;
    if (! ampRow.isEmpty())
    {
        fillBand (g, ampRow, 0xff1f1f26, 0xff141419);
        paintFrame (g, ampFrame, juce::Colour (kAmber), 0.07f * k, 0.75f * k);
    }
    if (! fxRow.isEmpty())
    {
        fillBand (g, fxRow, 0xff1f1f26, 0xff141419);
        for (size_t b = 0; b < 3; ++b)
        {
            const auto on = effectSwitches[b].getToggleState();
            paintFrame (g, fxBlockFrames[b], juce::Colour (kEffectSwitches[b].colour),
                        (on ? 0.07f : 0.03f) * k, (on ? 0.75f : 0.25f) * k);
        }
    }

    for (const auto& column : { leftColumn, rightColumn })
    {
        const juce::Rectangle<int> panel (column.getX() + 2, column.getY() + 2,
                                          std::max (0, column.getWidth() - 4), std::max (0, column.getHeight() - 4));
        if (panel.isEmpty())
            continue;
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff1e1e24), (float) panel.getY(),
                                                           juce::Colour (0xff131317), (float) panel.getBottom()));
        g.fillRoundedRectangle (panel.toFloat(), 6.0f);
        g.setColour (juce::Colour (0x18ffffff));
        g.drawRoundedRectangle (outlineArea (panel), 6.0f, 1.0f);
    }

    if (mixSlider.isVisible())
        paintMixTrack (g);
}

void TarnwellAudioProcessorEditor::paintMixTrack (juce::Graphics& g)
{
    const auto s = mixSlider.getBounds().toFloat();
    const auto trackWidth = std::max (0.0f, s.getWidth() - 62.0f);
    const auto trackY = s.getY() + (s.getHeight() - 5.0f) / 2.0f;
    const juce::Rectangle<float> track (s.getX(), trackY, trackWidth, 5.0f);
    const auto enabled = mixSlider.isEnabled();

    if (enabled)
        g.setGradientFill (juce::ColourGradient::horizontal (juce::Colour (0xff7c4dff), track.getX(),
                                                             juce::Colour (0xffff8822), track.getRight()));
    else
        g.setColour (juce::Colour (0x40c0c0c8));
    g.fillRoundedRectangle (track, 2.5f);

    const auto centreX = s.getX() + trackWidth / 2.0f;
    g.setColour (juce::Colour (0x88ffffff));
    g.fillRect (centreX - 0.5f, trackY - 4.0f, 1.0f, 13.0f);
    g.setFont (juce::Font (8.0f, juce::Font::bold));
    g.drawText ("0", juce::Rectangle<float> (centreX - 6.0f, trackY - 14.0f, 12.0f, 9.0f), juce::Justification::centred, false);

    const auto& curve = processor.curvePoints;
    if (! enabled || curve.empty())
        return;

    // Where mixing the two slots cancels (red) or adds (green), under the track.
    const auto columns = std::max (1, (int) trackWidth);
    const auto last = (int) curve.size() - 1;
    for (int i = 0; i < columns; ++i)
    {
        const auto index = columns == 1 ? 0 : std::clamp ((int) std::lround ((double) i / (columns - 1) * last), 0, last);
        const auto v = curve[(size_t) index];
        if (v < -0.5)
            g.setColour (juce::Colour (0xffff5a52).withAlpha ((float) (0.1 + (std::min (12.0, -v) - 0.5) * 0.75 / 11.5)));
        else if (v > 0.5)
            g.setColour (juce::Colour (0xff69d18f).withAlpha ((float) (0.1 + (std::min (3.0, v) - 0.5) * 0.59999996 / 2.5)));
        else
            continue;
        g.fillRect (s.getX() + (float) i, trackY + 10.0f, 1.0f, 4.0f);
    }
}

void TarnwellAudioProcessorEditor::parentHierarchyChanged()
{
    if (processor.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
        return;
    if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
        window->setName (utf8 ("Morrowgate Halvorne"));
}

//==============================================================================
// Window size, zoom and full screen.

void TarnwellAudioProcessorEditor::setScaleFactor (float newScale)
{
    hostScale = newScale > 0.0f ? newScale : 1.0f;
    applyEffectiveZoom();
}

void TarnwellAudioProcessorEditor::applyEffectiveZoom()
{
    juce::AudioProcessorEditor::setScaleFactor ((float) (effectiveZoom * hostScale));
}

WindowSize TarnwellAudioProcessorEditor::availableArea() const
{
    if (! isShowing())
        return {};
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds());
    if (display == nullptr)
        return {};
    const auto area = display->userArea;
    return { (int) std::floor (area.getWidth() / hostScale),
             (int) std::floor ((std::max (40, area.getHeight()) - 40) / hostScale) };
}

void TarnwellAudioProcessorEditor::fitToScreen()
{
    fitted = true;
    const auto available = availableArea();
    if (available.width < 1 || fullScreen)
        return;

    if (const auto zoom = tarnwell::screenFitZoom (tarnwell::sizeLimitsFor (lowWindow), userZoom, available))
    {
        effectiveZoom = *zoom;
        applyEffectiveZoom();
    }
}

juce::Component* TarnwellAudioProcessorEditor::topLevelWindow()
{
    auto* top = getTopLevelComponent();
    return top != this && top != nullptr && top->isOnDesktop() ? top : nullptr;
}

void TarnwellAudioProcessorEditor::setFullScreen (bool on)
{
    if (! processor.isStandalone || on == fullScreen)
        return;

    auto& desktop = juce::Desktop::getInstance();
    if (on)
    {
        auto* window = topLevelWindow();
        if (window == nullptr)
            return;
        const auto* display = desktop.getDisplays().getDisplayForRect (window->getScreenBounds());
        if (display == nullptr)
            return;

        savedWindowPosition = window->getPosition();
        const auto editorOnScreen = getScreenBounds();
        auto* content = window;
        if (auto* documentWindow = dynamic_cast<juce::ResizableWindow*> (window))
            if (auto* c = documentWindow->getContentComponent())
                content = c;
        const auto contentOnScreen = content->getScreenBounds();
        const auto total = display->totalArea;

        const auto base = tarnwell::baseHeightFor (lowWindow);
        const auto zw = (double) (editorOnScreen.getWidth() + total.getWidth() - contentOnScreen.getWidth()) / (tarnwell::kEditorWidth * hostScale);
        const auto zh = (double) (editorOnScreen.getHeight() + total.getHeight() - contentOnScreen.getHeight()) / (base * hostScale);
        effectiveZoom = std::max (0.75, std::min ({ zw, zh, 2.0 }));
        fullScreen = true;
        applyEffectiveZoom();
        desktop.setKioskModeComponent (window, false);
        quillstrand::appkit::setWindowManagerFullScreen (*window, true);
    }
    else
    {
        fullScreen = false;
        auto* kiosk = desktop.getKioskModeComponent();
        auto* window = getTopLevelComponent();
        if (kiosk == window || kiosk == nullptr)
        {
            if (window != nullptr && window != this)
                quillstrand::appkit::setWindowManagerFullScreen (*window, false);
            desktop.setKioskModeComponent (nullptr);
        }
        effectiveZoom = userZoom;
        applyEffectiveZoom();
        setSize (tarnwell::kEditorWidth, tarnwell::baseHeightFor (lowWindow));
        fitToScreen();
        if (window != nullptr && window != this)
            window->setTopLeftPosition (savedWindowPosition);
    }
    dockFullScreenButton();
}

void TarnwellAudioProcessorEditor::dockFullScreenButton()
{
    if (! processor.isStandalone)
        return;
    auto* wanted = fullScreen ? static_cast<juce::Component*> (&leaveFullScreenButton)
                              : static_cast<juce::Component*> (&fullScreenButton);
    dockedButton = wanted;
    header.getProductHeader().setRightItem (2, wanted, 30);
}
