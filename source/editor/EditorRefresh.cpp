// The 30 Hz refresh: meters, spectrum, enabled states, badges and the controls that follow the processor.

#include "editor/EditorShared.h"
#include "editor/TarnwellAudioProcessorEditor.h"
#include "processor/TarnwellAudioProcessor.h"

#include <algorithm>
#include <cmath>

using namespace tarnwell::editorshared;

namespace
{
// True once per change of a processor counter; remembers the new value first.
bool counterMoved (const std::atomic<int>& counter, int& seen)
{
    // The counter is loaded once, so the value compared is also the value remembered. A bump that
    // lands after the load shows up on the next call, and several bumps between two calls give a
    // single true.
    const auto now = counter.load();
    if (now == seen)
        return false;
    seen = now;
    return true;
}

// The meter holds the state between ticks: its three fields seed a temporary ballistics object,
// which moves one tick and hands its results to show().
void advanceMeter (LevelMeter& meter, float peak)
{
    tarnwell::MeterBallistics ballistics { meter.level, meter.peak, meter.holdTicks };
    ballistics.advance (peak);
    meter.show (ballistics.level, ballistics.heldPeak, ballistics.holdCounter);
}

// Alpha is written in both cases, so a component that was dimmed separately returns to full
// strength here. refreshEnabledStates() relies on that.
void setActive (juce::Component& component, bool active)
{
    component.setEnabled (active);
    component.setAlpha (active ? 1.0f : kDimmedAlpha);
}
} // namespace

// Runs on the message thread and polls the processor rather than being called by it. Cheap
// readouts are renewed on each tick, while layout and list work waits for a cached value or
// counter to differ.
void TarnwellAudioProcessorEditor::timerCallback()
{
    advanceMeter (inputMeter, processor.engine.peakIn.load (std::memory_order_relaxed));
    advanceMeter (outputMeter, processor.engine.peakOut.load (std::memory_order_relaxed));

    {
        const auto& stats = processor.loadStats;
        const auto latency = processor.getLatencySamples();
        const auto rate = stats.sampleRate.load (std::memory_order_relaxed);
        // The latency is turned from samples into milliseconds: 480 samples at 48000 Hz give 10
        // ms. A rate of 0 shows 0 ms instead of dividing by it.
        perfBadge.setReadout (latency, rate > 0.0 ? (float) (latency * 1000.0 / rate) : 0.0f, stats.totalMean());
        perfBadge.stageLoads.clear();
    }

    syncSlotFilters();
    refreshEnabledStates();

    if (spectrumShown)
        refreshSpectrum();

    // counterMoved() stands first so that the change is marked as seen even while the slider has
    // no area; the other order would leave it pending. The repaint reaches 2 pixels past the sides
    // and 16 above and below.
    if (counterMoved (processor.curveChangeCount, seenCurveCount) && ! mixSlider.getBounds().isEmpty())
        repaint (mixSlider.getBounds().expanded (2, 16));

    // Type and topology are packed into one number, so type 2 with tubeTopo on gives 5.
    // syncTubeButtons() stores the same formula; if the two differed, it would run on every tick.
    const auto tubeKey = (int) std::lround (rawValue (processor, "tubeType")) * 2 + (rawSwitchOn (processor, "tubeTopo") ? 1 : 0);
    if (processor.isAmpOn() != cachedAmpOn || tubeKey != cachedTubeKey)
        syncTubeButtons();

    // Reads the toggle after syncTubeButtons() has had its chance to update it, so the glow
    // follows the current amp state.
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

    // The fit waits until the editor is showing and is tried on each tick until fitted is set.
    if (! fitted && isShowing())
        fitToScreen();

    // Kiosk mode can end without going through this editor, so the flag is checked against what
    // the desktop reports.
    if (fullScreen && juce::Desktop::getInstance().getKioskModeComponent() != getTopLevelComponent())
        setFullScreen (false);

    // Several counters often move in one tick (an undo changes the history and the sound):
    // each follow-up runs once, as the slots re-read their IRs. The filters were synced above.
    const auto registerMoved = counterMoved (processor.registerChangeCount, seenRegisterCount);
    // Each counter is read into a local before any test. Calls placed inside the || conditions
    // could be skipped by short-circuiting, and the skipped counter would then trigger the same
    // follow-up again a tick later.
    const auto irListMoved = counterMoved (processor.irListChangeCount, seenIrListCount);
    const auto historyMoved = counterMoved (processor.historyChangeCount, seenHistoryCount);
    const auto soundMoved = counterMoved (processor.soundChangeCount, seenSoundCount);
    if (registerMoved || historyMoved)
        updateUndoButtons();
    // The lists are rebuilt before refreshSlots(), so the slots are re-read when their lists are
    // already new.
    if (irListMoved)
        rebuildIrLists();
    if (irListMoved || historyMoved || soundMoved)
        refreshSlots();

    presetActions.refreshPresetHeader();
}

// Compares each wanted state with a cached one and touches components only on a difference, since
// this runs on every tick. The order matters: the mix state below is built from the slotAActive
// value set earlier in the same call.
void TarnwellAudioProcessorEditor::refreshEnabledStates()
{
    const auto twoIrs = processor.isTwoIrs();
    const auto bypassed = rawSwitchOn (processor, "bypass");
    // Mute A counts only with two IRs. With a single one, slot A stays active unless everything is
    // bypassed, whatever the mute parameter holds.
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
    // The mix needs both slots sounding. With two IRs, B ready and nothing muted or bypassed it is
    // enabled; muting A clears slotAActive above and so disables it in the same pass.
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
    // One bit per state, so no two combinations share a key: chorus and reverb on, delay off and
    // no bypass give 1 + 4 = 5.
    if (const auto key = (int) chorusOn + 2 * (int) delayOn + 4 * (int) reverbOn + 8 * (int) bypassed; key != fxDimKey)
    {
        fxDimKey = key;
        // This pass resets the whole row to one alpha before single blocks are dimmed below.
        // Without it, a block that was switched back on would stay dimmed.
        for (auto* component : fxRowComponents())
            setActive (*component, ! bypassed);

        // Under bypass setActive() has already dimmed the entire row, so only the active row needs
        // a closer look.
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
            // The pre/post choice applies to the effects together, so it dims only when all three
            // are off.
            if (! chorusOn && ! delayOn && ! reverbOn)
                dim ({ &preButton, &postButton });
        }
        repaint (fxRow);
    }
}

// Both slots draw the same two curves. While the sample rate is not yet known the curves are
// neither analysed nor decayed, only shown as they stand.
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
        slot->display.showSpectra (preCurve.data(), postCurve.data(), preCurve.size());
}

// The ready flag hands the tap's frame back and forth: while it is set the frame is read here, and
// clearing it gives the frame back. When no new frame has arrived the curve fades a little instead
// of freezing.
void TarnwellAudioProcessorEditor::updateSpectrum (AudioEngine::SpectrumTap& tap, tarnwell::SpectrumCurve& curve,
                                                   double sampleRate)
{
    // The acquire load keeps the frame reads below from being moved ahead of this check.
    if (! tap.ready.load (std::memory_order_acquire))
    {
        tarnwell::SpectrumAnalyser::decay (curve);
        return;
    }

    // The audio thread may publish its next frame as soon as this one is copied.
    analyser.takeFrame (tap.frame);
    // The release store must follow the copy, otherwise the frame could be overwritten while it is
    // still being read. The transform runs afterwards on the analyser's own buffer and does not
    // hold up the tap.
    tap.ready.store (false, std::memory_order_release);
    analyser.analyseTakenFrame (sampleRate, curve);
}

// Moves the flicker on by one tick. It is called only while the power amp toggle is on, so the
// phase stands still otherwise.
void TarnwellAudioProcessorEditor::advanceTubeGlow()
{
    auto& display = tubeDisplay;
    display.phase += 1.0f;
    const auto t = (double) display.phase;
    // Two sines whose periods do not line up keep the flicker from looking regular. Together they
    // swing by at most 0.15, and the slower one takes about 30 ticks per cycle.
    const auto swing = 0.1 * std::sin (0.21 * t) + 0.05 * std::sin (0.21 * t * 2.63 + 1.0);
    // The noise adds up to 0.025 either way, so g lies between about 0.665 and 1.015 before it is
    // limited.
    const auto g = 0.84 + swing + ((double) display.noise.nextFloat() - 0.5) * 0.05;
    // Only 30 % of the new target is taken per tick, which smooths the noise: a glow of 0.8 with a
    // target of 1.0 becomes 0.86.
    display.setGlow ((float) (0.7 * display.glow + 0.3 * (g < 0.5 ? 0.5 : std::min (1.0, g))));
}

// Copies the processor's amp state into the controls and the caches that timerCallback() compares.
// Notifications are suppressed so that setting a button here does not act like a click by the
// user.
void TarnwellAudioProcessorEditor::syncTubeButtons()
{
    const auto ampOn = processor.isAmpOn();
    const auto tube = (int) std::lround (rawValue (processor, "tubeType"));
    const auto singleEnded = rawSwitchOn (processor, "tubeTopo");
    cachedAmpOn = ampOn;
    cachedTubeKey = tube * 2 + (singleEnded ? 1 : 0);

    powerAmpToggle.setToggleState (ampOn, juce::dontSendNotification);
    // The outer tests are open-ended, so exactly one button is lit for any rounded value: below 1
    // lights the first, above 2 the last.
    tubeButtons[0].setToggleState (tube < 1, juce::dontSendNotification);
    tubeButtons[1].setToggleState (tube == 1, juce::dontSendNotification);
    tubeButtons[2].setToggleState (tube == 2, juce::dontSendNotification);
    tubeButtons[3].setToggleState (tube > 2, juce::dontSendNotification);
    classButtons[0].setToggleState (! singleEnded, juce::dontSendNotification);
    classButtons[1].setToggleState (singleEnded, juce::dontSendNotification);
    tubeDisplay.powered = ampOn;

    showSection (ampRowComponents(), powerAmpToggle.getToggleState());
}

// Stores both cached values before updating the controls, so the timer's comparison holds again on
// the next tick.
void TarnwellAudioProcessorEditor::syncFxPosition()
{
    cachedFxOn = processor.isFxOn();
    cachedFxPosition = rawSwitchOn (processor, "fxPos") ? 1 : 0;

    fxToggle.setToggleState (cachedFxOn, juce::dontSendNotification);
    preButton.setToggleState (cachedFxPosition == 0, juce::dontSendNotification);
    postButton.setToggleState (cachedFxPosition == 1, juce::dontSendNotification);

    showSection (fxRowComponents(), fxToggle.getToggleState());
}

// The array size is a template parameter, so the amp and effects rows can share this. Visibility
// changes before resized(), which lets the layout pass see the new state.
template <size_t count>
void TarnwellAudioProcessorEditor::showSection (const std::array<juce::Component*, count>& components, bool shown)
{
    for (auto* component : components)
        component->setVisible (shown);
    resized();
    repaint();
}

// Runs on every tick and returns early unless the text key changed. The key joins two digits and
// the path, so it starts with "11" while a loop plays and with "10" when loops exist but none is
// playing.
void TarnwellAudioProcessorEditor::updateLoopButton()
{
    const auto hasLoops = ! processor.guitarLoops.isEmpty() || ! processor.bassLoops.isEmpty();
    const auto playing = processor.loopPlaying.load();
    const auto& path = processor.loopFile;
    const auto key = juce::String ((int) hasLoops) + juce::String ((int) playing) + path.getFullPathName();
    // loopKeySet lets the first call through whatever loopKey holds at that point.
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
    // Both controls are hidden by now, so their shape and text can wait. The key changes when
    // loops appear, which brings the next call back here.
    if (! hasLoops)
        return;

    juce::Path shape;
    // A square stands for stop and a right-pointing triangle for play. The triangle is close to
    // equilateral, 12 high and 10.4 wide.
    if (playing)
        shape.addRectangle (0.0f, 0.0f, 10.0f, 10.0f);
    else
        shape.addTriangle (0.0f, 0.0f, 0.0f, 12.0f, 10.4f, 6.0f);
    loopPlayButton.setShape (shape, false, true, false);
    loopPlayButton.setBorderSize (juce::BorderSize<int> (7));
    loopPlayButton.setTooltip ((playing ? juce::String ("Stop the DI loop") : juce::String ("Play a DI loop in place of the input"))
                               + "  (space)");

    juce::String text = "DI loop";
    // A file that is not among the bass loops is labelled as guitar. A bass loop named Slap.wav
    // reads "Bass: Slap".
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
    // A register counts as modified when it has at least one undo step. The cap keeps the index
    // into modified at 7 or below.
    for (int i = 0; i < std::min (history.registerCount, 8); ++i)
        state.modified[i] = ! history.entryFor (i).undo.empty();
    state.canUndo = history.canUndo();
    state.canRedo = history.canRedo();
    const auto undoLabel = history.undoLabel();
    const auto redoLabel = history.redoLabel();

    auto& cell = header.getProductHeader().getCompareCell();
    cell.setState (state, undoLabel, redoLabel);
    // JUCE's commandModifier is Cmd on macOS and Ctrl elsewhere, so the tooltip names the right
    // key on each platform.
    cell.getUndoArrow().setTooltip (historyTooltip ("Undo", state.canUndo, undoLabel, juce::ModifierKeys::commandModifier));
    cell.getRedoArrow().setTooltip (historyTooltip ("Redo", state.canRedo, redoLabel,
                                                    juce::ModifierKeys (juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier)));
}

// The label appears only when the step is available and named: "Undo Gain (key)" when it can run,
// plain "Undo (key)" when it cannot.
juce::String TarnwellAudioProcessorEditor::historyTooltip (const juce::String& verb, bool enabled,
                                                            const juce::String& label, juce::ModifierKeys modifiers)
{
    const auto key = juce::KeyPress ('z', modifiers, 0).getTextDescriptionWithIcons();
    return verb + (enabled && label.isNotEmpty() ? " " + label : juce::String()) + " (" + key + ")";
}

// Brings the controls up to date at once instead of on the next tick. The seen counters are left
// alone, so the timer may repeat this work.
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

// Runs on every tick without a counter in front, as well as after a history step.
void TarnwellAudioProcessorEditor::syncSlotFilters()
{
    slotA.syncFilterControls();
    slotB.syncFilterControls();
}

// The array size must match the list exactly: missing entries would become null pointers, which
// the loops over the row dereference. fxToggle is left out because it has to stay visible to bring
// the row back.
std::array<juce::Component*, 18> TarnwellAudioProcessorEditor::fxRowComponents()
{
    return { &preButton, &postButton, &effectSwitches[0], &effectSwitches[1], &effectSwitches[2],
             &effectKnobs[0], &effectKnobs[1], &effectKnobs[2], &effectKnobs[3], &effectKnobs[4],
             &effectCaptions[0], &effectCaptions[1], &effectCaptions[2], &effectCaptions[3], &effectCaptions[4],
             &noteBox, &tempoField, &reverbModeBox };
}

// As with the effects row, the size must match the list, and powerAmpToggle is left out so that it
// survives hiding the row.
std::array<juce::Component*, 15> TarnwellAudioProcessorEditor::ampRowComponents()
{
    return { &tubeDisplay, &tubeButtons[0], &tubeButtons[1], &tubeButtons[2], &tubeButtons[3],
             &classButtons[0], &classButtons[1], &ampKnobs[0], &ampKnobs[1], &ampKnobs[2], &ampKnobs[3],
             &ampCaptions[0], &ampCaptions[1], &ampCaptions[2], &ampCaptions[3] };
}
