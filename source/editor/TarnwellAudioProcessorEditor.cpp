// The editor's construction and teardown: what it owns and how each control is set up.

#include "editor/TarnwellAudioProcessorEditor.h"

#include "editor/AboutConfig.h"
#include "editor/EditorShared.h"
#include "editor/WindowOriginRepaint.h"
#include "processor/TarnwellAudioProcessor.h"

#include <algorithm>

using namespace tarnwell::editorshared;

namespace
{
// The index is the contract here: button i shows name i and sends i / 3 to tubeType, so reordering
// the names changes which value each label stands for.
constexpr const char* kTubeNames[4] = { "6L6", "EL34", "EL84", "KT88" };

// Ties one amp knob to its parameter. The strings are plain char pointers to literals, so the
// table needs no construction at start-up; tooltips with a dash go through utf8() where they are
// used.
struct AmpKnobRow
{
    const char* parameterId;
    const char* caption;
    const char* tooltip;
};

// Row i sets up ampKnobs[i], ampCaptions[i] and ampAttachments[i] in setUpControls. The loops
// there run to a fixed 4, so a new row also needs the loop bounds and the three arrays in the
// header to grow.
const AmpKnobRow kAmpKnobs[4] = {
    { "tight", "TIGHT", "Tight — the lows cut before the power tubes (0 = off)" },
    { "tubeDepth", "DEPTH", "Depth — the lows inside the amp" },
    { "presence", "PRESENCE", "Presence — the highs inside the amp" },
    { "tubeDrive", "VOLUME", "Volume — how hard the power tubes are driven" },
};

// Like AmpKnobRow with a colour added, because these five knobs belong to three different effects
// and take the colour of their own one, while the amp knobs share amber.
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
// Index of the revDecay row in kEffectKnobs. setUpControls uses it to give that knob its own text
// and default, so it has to move with the row if the table is reordered.
constexpr int kDecayKnob = 4;

// The position in this list is what the delayTime attachment works with, so order and count must
// agree with the parameter's choices. The array is built on the first call and shared afterwards.
const juce::StringArray& noteValueNames()
{
    static const juce::StringArray names { "1/1", "1/2.", "1/2", "1/2T", "1/4.", "1/4", "1/4T",
                                           "1/8.", "1/8", "1/8T", "1/16.", "1/16", "1/16T" };
    return names;
}

// Returns the fallback in two cases besides a missing key: when the processor has no preferences
// object, and when that object yields no settings file. The editor therefore opens normally
// without stored settings.
bool readBoolPreference (TarnwellAudioProcessor& processor, const char* key, bool fallback)
{
    if (processor.preferences != nullptr)
        if (auto* settings = processor.preferences->getUserSettings())
            return settings->getBoolValue (key, fallback);
    return fallback;
}

// Follows the same two null checks as readBoolPreference; the caller still has to bring the number
// into a usable range, as the constructor does for the zoom.
int readIntPreference (TarnwellAudioProcessor& processor, const char* key, int fallback)
{
    if (processor.preferences != nullptr)
        if (auto* settings = processor.preferences->getUserSettings())
            return settings->getIntValue (key, fallback);
    return fallback;
}

// Runs inside the constructor's initialiser list, while the editor is only partly built. It is a
// free function and touches no editor member, so its place in that order does not matter.
quillstrand::appkit::PerfBadge::StageConfig perfBadgeConfig()
{
    quillstrand::appkit::PerfBadge::StageConfig config;
    config.title = "DSP load";
    config.hint = utf8 ("DSP latency & load — click for the per-stage breakdown");
    config.colour = juce::Colour (kTextGrey);
    return config;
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
    // Set before any child is added, so the children find this look through their parent as they
    // are set up. The destructor has to undo it.
    setLookAndFeel (&lookAndFeel);
    setCachedComponentImage (new WindowOriginRepaint (*this)); // owned by the editor
    wireHeader();
    takeBaseline();
    setWantsKeyboardFocus (true);

    // The flag starts from the stored preference and is copied to the engine. Relaxed ordering is
    // enough for these stores because each flag stands alone and publishes no other data.
    spectrumShown = readBoolPreference (processor, "spectrumOn", true);
    processor.engine.spectrumOn.store (spectrumShown, std::memory_order_relaxed);
    processor.editorPresent.store (true, std::memory_order_relaxed);
    processor.curveRequest.store (true, std::memory_order_relaxed);

    // Both displays get the same floor of -60 dB, so the two slots' curves are drawn against one
    // scale.
    for (auto* slot : { &slotA, &slotB })
    {
        slot->display.dbFloor = -60.0f;
        slot->display.repaint();
    }

    updateUndoButtons();
    setUpControls();

    updateLoopButton();
    // The order matters: the lists are rebuilt first because refreshing a slot finds its position
    // in the list, and the filter state is copied into the displays afterwards.
    rebuildIrLists();
    refreshSlots();
    syncSlotFilters();
    presetActions.rescanPresets();

    // Comes after setUpControls, when the sliders are children of the editor handed over here and
    // their attachments exist. A slider added later would not be part of this pass.
    wrapSliderGestures (*this);

    // The counters are read after the refreshes above and before the timer starts, so changes
    // already shown do not trigger a second refresh on the first tick. seenRegisterCount is left
    // at -1 on purpose and does cause one.
    seenSoundCount = processor.soundChangeCount.load();
    seenHistoryCount = processor.historyChangeCount.load();
    seenIrListCount = processor.irListChangeCount.load();
    startTimerHz (30);

    lowWindow = readBoolPreference (processor, "windowLow", false);
    // Sets the unzoomed size first; the zoom is applied at the end of the constructor, once the
    // layout is complete. setResizable with both arguments false also leaves out the corner
    // resizer.
    setSize (tarnwell::kEditorWidth, tarnwell::baseHeightFor (lowWindow));
    setConstrainer (&keptSize);
    setResizable (false, false);

    showTwoIrLayout (processor.isTwoIrs());
    // Called by hand because JUCE calls resized() only when the size really changes, and the size
    // was already set before the one- or two-IR layout was chosen.
    resized();
    repaint();
    syncTubeButtons();
    syncFxPosition();

    // Both zoom values start equal; applyEffectiveZoom may then settle on a different effective
    // one. A missing preference counts as 100 per cent, and a stored number is snapped before use.
    userZoom = effectiveZoom = tarnwell::snapZoomPercent (readIntPreference (processor, "zoom", 100));
    applyEffectiveZoom();
}

TarnwellAudioProcessorEditor::~TarnwellAudioProcessorEditor()
{
    // The timer and the window listener go first, so neither can call back into the editor while
    // the rest is taken down.
    stopTimer();
    watchWindow (nullptr);

    // Drags still held when the window closes end their history gestures once each.
    auto& history = processor.history;
    // With history.busy set, the open count is dropped and no gesture is ended here. Otherwise
    // endSliderGesture runs once per held drag, so two held drags give two calls.
    if (openGestures > 0 && history.busy)
        openGestures = 0;
    // The loop relies on endSliderGesture lowering openGestures by each call; if that changed,
    // closing the window would hang here.
    while (openGestures > 0)
        endSliderGesture();

    // Closing the window stops the DI loop and rewinds it.
    processor.loopPlaying.exchange (false);
    {
        // The playing flag is cleared before the position is touched, and the position is written
        // under loopLock because it is shared with other users of the loop. The inner braces
        // release the lock straight away.
        const juce::SpinLock::ScopedLockType lock (processor.loopLock);
        processor.loopPosition = 0.0;
    }

    processor.engine.spectrumOn.store (false, std::memory_order_relaxed);
    processor.editorPresent.store (false, std::memory_order_relaxed);
    // The look is a member and is destroyed before the Component base, so the base must not keep
    // pointing at it. JUCE also asserts when a look is deleted while still in use.
    setLookAndFeel (nullptr);
}

//==============================================================================
// Construction steps.

void TarnwellAudioProcessorEditor::wireHeader()
{
    // The handlers below capture the editor by this. That holds because the header and the buttons
    // are members of the editor and cannot outlive it.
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
    // The typeface and tracking have to be set before setRightItem below, since the docked width
    // is measured from the text as the stamp will draw it.
    versionStamp.typeface = theme.typeface;
    versionStamp.tracking = 0.06f;
    versionStamp.dimColour = theme.textDim;
    versionStamp.textColour = theme.text;
    versionStamp.dotColour = theme.attention;
    versionStamp.repaint();
    productHeader.setRightItem (0, &versionStamp, tarnwell::stampDockWidth (versionStamp.textWidth (versionStamp.getFullText()),
                                                                             versionStamp.isNewerKnown()));

    // Both buttons share one handler that flips the current state, so it does not matter which of
    // them is docked when the click comes.
    for (auto* button : { &fullScreenButton, &leaveFullScreenButton })
    {
        button->colour = settingsButton.colour;
        button->onClick = [this] { setFullScreen (! fullScreen); };
    }
    fullScreenButton.setTooltip ("Full screen");
    leaveFullScreenButton.setTooltip ("Leave full screen (Esc)");
    dockFullScreenButton();

    productHeader.setRightItem (3, &settingsButton, 30);

    // The state is set silently and before onClick is installed, so opening the window shows the
    // processor's state without writing it back. The same pattern serves the FX and two-IR
    // toggles; bypass instead follows its parameter through an attachment.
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

    // The toggles are four different classes, and a braced list in a range-for needs one common
    // element type, hence the casts to the shared base.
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
    // The badge gets a fixed width measured from a wide sample reading, four digits of samples and
    // 100.0%, plus 2 pixels. The toggles beside it then keep their places while the live numbers
    // change length.
    const auto badgeWidth = textWidth ("8888 smp  100.0%", juce::Font (11.0f, juce::Font::bold)) + 2;
    run.setItems ({ &perfBadge, &powerAmpToggle, &fxToggle, &twoIrToggle, &bypassToggle }, badgeWidth);
    // The width is the run's items plus 44 pixels: items of 300 would reserve 344. It is read
    // after setItems, because the total depends on the items just given.
    productHeader.setRightItem (1, &run, std::max (0, run.totalItemWidth() + 40 + 4));

    addAndMakeVisible (header);
    // Added hidden, unlike the header; it is there for the version stamp's click, which opens its
    // about view.
    addChildComponent (versionBadge);

    perfBadge.setTooltip ("DSP load: click for the stages, the worst block and the last 12 seconds");
    perfBadge.onClick = [this] { showLoadPanel(); };
}

// Called from the initialiser list before presetActions exists. It only stores lambdas and runs
// none of them, so members built later are not touched yet; the constructor body makes the first
// preset scan once the controls are ready.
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

// Acts only while no baseline text is held. Closing and reopening the window therefore keeps the
// earlier baseline instead of taking the current sound as a new one.
void TarnwellAudioProcessorEditor::takeBaseline()
{
    if (processor.baselineText.isEmpty())
        processor.settleBaseline();
}

// Leaves the parameter out: the caller attaches it afterwards and then sets its own text parser,
// so that the attachment does not overwrite it. Both gain faders go through here and differ in
// name, tooltip and side.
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

// Gives every knob a common start: grey, visible and showing whole numbers. Callers then override
// what differs, so colour, visibility and number format have to be changed after this call, not
// before.
void TarnwellAudioProcessorEditor::setUpKnob (CentreUnitSlider& knob, const juce::String& parameterId,
                                              std::unique_ptr<ExactSliderAttachment>& attachment,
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
    // The old attachment is released first, so two are never tied to the same knob. The text
    // functions follow, and updateText is needed because assigning them does not redraw a value
    // already shown.
    attachment = attachSlider (parameterId, knob);
    knob.textFromValueFunction = [] (double value) { return tarnwell::integerText (value); };
    knob.valueFromTextFunction = [] (const juce::String& text) { return tarnwell::parseTypedNumber (text); };
    knob.updateText();
}

// An unknown id stops a debug build at the assertion. In a release build it gives a null pointer,
// which leaves the slider usable but tied to no parameter.
std::unique_ptr<ExactSliderAttachment> TarnwellAudioProcessorEditor::attachSlider (const juce::String& parameterId, juce::Slider& slider)
{
    auto* parameter = tarnwell::findExactParameter (processor.parameters, parameterId);
    jassert (parameter != nullptr);
    return parameter != nullptr ? std::make_unique<ExactSliderAttachment> (*parameter, slider) : nullptr;
}

// Centres the text and shows the label at once; the amp and effect rows change both right after
// the call.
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
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    auto& tree = processor.parameters;
    // Used for the two gain faders only. It is assigned after attachSlider each time, and their
    // value-to-text side stays as the attachment leaves it.
    const auto parse = [] (const juce::String& text) { return tarnwell::parseTypedNumber (text); };

    for (auto* slot : { &slotA, &slotB })
    {
        slot->onIrListChanged = [this]
        {
            rebuildIrLists();
            refreshSlots();
        };
        // setParameter takes a normalised value, so 0.5 is the middle of the balance. A first IR
        // in slot II is then heard equally with slot I, wherever the balance stood before.
        slot->onFirstIrInSlotB = [this] { setParameter ("mixAB", 0.5f); };
        addAndMakeVisible (*slot);
    }

    setUpFader (inputFader, "Input gain", "Input gain", false);
    inputAttachment = attachSlider ("inputGain", inputFader);
    inputFader.valueFromTextFunction = parse;
    addAndMakeVisible (inputMeter);

    setUpFader (outputFader, "Output gain", "Output level", true);
    outputAttachment = attachSlider ("gain", outputFader);
    outputFader.valueFromTextFunction = parse;
    addAndMakeVisible (outputMeter);

    mixSlider.setTooltip ("Box I / II balance");
    mixSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    mixSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 58, 18);
    // A click on the track does not make the thumb jump; the value moves only by the distance
    // dragged. The track colours below are transparent because the editor paints the mix track
    // itself.
    mixSlider.setSliderSnapsToMousePosition (false);
    mixSlider.setColour (juce::Slider::trackColourId, juce::Colours::transparentBlack);
    mixSlider.setColour (juce::Slider::backgroundColourId, juce::Colours::transparentBlack);
    mixSlider.setColour (juce::Slider::thumbColourId, juce::Colour (kLightGrey));
    mixSlider.setColour (juce::Slider::textBoxTextColourId, juce::Colour (kTextGrey));
    addAndMakeVisible (mixSlider);
    mixAttachment = attachSlider ("mixAB", mixSlider);
    mixSlider.textFromValueFunction = [] (double value) { return tarnwell::mixValueToText (value); };
    mixSlider.valueFromTextFunction = [] (const juce::String& text) { return tarnwell::mixTextToValue (text); };
    mixSlider.updateText();
    // The return value is in the slider's own units, so 50.0 here is the centre that 0.5 means to
    // setParameter. The last argument makes a single Alt click reset it as well.
    mixSlider.setDoubleClickReturnValue (true, 50.0, juce::ModifierKeys::altModifier);

    setUpCaption (mixCaption, utf8 ("I    —    MIX    —    II"));

    addChildComponent (tubeDisplay);

    for (int i = 0; i < 4; ++i)
    {
        auto& button = tubeButtons[(size_t) i];
        button.setButtonText (kTubeNames[i]);
        // The click itself does not flip the lit state. The handler writes the parameter and
        // syncTubeButtons then brings the buttons in line, so two tubes are not lit by clicking
        // one after the other.
        button.setClickingTogglesState (false);
        button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (kAmber));
        button.setColour (juce::TextButton::textColourOnId, juce::Colour (kAmberText));
        button.setTooltip (juce::String ("Power tubes: ") + kTubeNames[i]);
        button.onClick = [this, i]
        {
            // Maps the four buttons evenly onto 0 to 1: button 0 sends 0, button 1 (EL34) 0.333,
            // button 2 0.667 and button 3 sends 1. The clamps leave these values unchanged.
            setParameter ("tubeType", std::min (1.0f, (float) std::max (0, std::min (i, 3)) / 3.0f));
            syncTubeButtons();
        };
        addChildComponent (button);
    }

    // The index is the normalised tubeTopo value: button 0 sends 0 for push-pull, button 1 sends 1
    // for single-ended. The tubes field counts the other way round, 2 and then 1.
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
    // Overrides what setUpKnob has just set: amber for grey, one decimal for whole numbers, and
    // hidden, since the amp row is shown as a section.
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
        // Repaints just the effects row, whose frames are drawn by the editor and not by the
        // switch. It is installed after the attachment, so taking over the initial value asks for
        // no repaint.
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

    // Ids start at 1 because JUCE uses 0 for no selection. The items must be in the box before the
    // attachment is made, which turns the parameter into a position by the item count: with 13
    // entries, 8/12 selects index 8, "1/8".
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
        // The interval of 0 means no rounding, so a host tempo such as 123.45 is kept as it is.
        // The field is made read-only before the look is renewed below, so its parts are built for
        // that state.
        tempoField.setRange (1.0, 999.0, 0.0);
        tempoField.setTextBoxIsEditable (false);
        tempoField.setMouseCursor (juce::MouseCursor::NormalCursor);
        tempoField.lookAndFeelChanged();
        tempoField.repaint();
        tempoField.setTooltip (utf8 ("Tempo — from the host: the delay counts its note in the song's tempo"));
    }
    addChildComponent (tempoField);
    // Fills the field at once instead of waiting for the first timer tick. It comes after the
    // range is set, so the value is not held to an earlier range.
    refreshTempo();

    auto& decayKnob = effectKnobs[kDecayKnob];
    // Replaces the whole-number text from setUpKnob, since this knob counts in seconds; typed
    // input still goes through the parser set there.
    decayKnob.textFromValueFunction = [] (double value) { return tarnwell::decayText (value); };
    decayKnob.updateText();
    // A function and not a fixed number: the reverb mode is read at the moment of the reset, so
    // the default follows a mode changed since the window opened.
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
        // Index 0 is PRE and 1 is POST, the same numbers the click sends to fxPos. As with the
        // tube buttons, the lit state is left to syncFxPosition.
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
    // Both loop controls start hidden; the constructor calls updateLoopButton after this function,
    // when they exist and have their colours.
    addChildComponent (loopPlayButton);
    addChildComponent (loopChooser);
}
