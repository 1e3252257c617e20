// The control handlers: parameters set from clicks, the two-IR switch, tempo, the DI loop and drag gestures.

#include "appkit/AnchoredPanel.h"
#include "appkit/LoadPanel.h"
#include "editor/TarnwellAudioProcessorEditor.h"
#include "processor/TarnwellAudioProcessor.h"

#include <algorithm>
#include <cmath>

// Carries what the user does in the editor into the processor, and shows the processor's state in
// the controls. setParameter() goes through the host-notifying parameter call, while the two-IR
// switch, tempo and loop work on the processor's own members. Slider drags are bracketed as
// history gestures, and openGestures counts those still open, which keyPressed() hands on with
// each key it does not use itself.
void TarnwellAudioProcessorEditor::setParameter (const juce::String& id, float normalised)
{
    if (auto* parameter = processor.parameters.getParameter (id))
        parameter->setValueNotifyingHost (normalised);
}

void TarnwellAudioProcessorEditor::switchTwoIrs()
{
    processor.setTwoIrs (twoIrToggle.getToggleState());
    // Read back from the processor rather than from the toggle, so the layout shows the state
    // actually held.
    showTwoIrLayout (processor.isTwoIrs());
    // resized() uses twoIrsShown to cut the mix rail and split the middle between the slots, so it
    // must come after showTwoIrLayout().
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
        // Slot A is laid out again only when one of its buttons really changes visibility.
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
    // NaN compares unequal to everything, itself included, so a NaN on either side always
    // refreshes the field. An unchanged number leaves the field alone.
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
        // The position is rewound under loopLock, so the next start plays from the beginning.
        const juce::SpinLock::ScopedLockType lock (processor.loopLock);
        processor.loopPosition = 0.0;
    }
    else
    {
        if (processor.loopFile == juce::File() && ! processor.guitarLoops.isEmpty())
            processor.loadLoopFile (processor.guitarLoops.getFirst());
        // loopFile is tested again, so a bass loop is tried only if no guitar loop has filled it.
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
        // The cap keeps the id ranges apart: guitar has 1000 to 1999, bass 2000 to 2999.
        for (int i = 0; i < std::min (loops.size(), 1000); ++i)
            menu.addItem (firstId + i, loops[i].getFileNameWithoutExtension(), true, loops[i] == processor.loopFile);
    };
    addLoops (processor.guitarLoops, "Guitar", 1000);
    addLoops (processor.bassLoops, "Bass", 2000);

    // The menu answers later, when the editor may already be gone; the weak reference is then
    // null.
    juce::WeakReference<TarnwellAudioProcessorEditor> editor (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&loopChooser),
                        [editor] (int result)
                        {
                            if (editor == nullptr || result < 1000 || result >= 3000)
                                return;
                            auto& p = editor->processor;
                            const auto& loops = result < 2000 ? p.guitarLoops : p.bassLoops;
                            // Result 2003, for example, picks the bass list and index 3. A
                            // dismissed menu gives 0 and has already returned.
                            const auto index = (result - 1000) % 1000;
                            // The list is read afresh when the answer arrives, so the index is
                            // checked against its present size.
                            if (index < loops.size())
                            {
                                p.loadLoopFile (loops[index]);
                                editor->updateLoopButton();
                            }
                        });
}

// Walks the whole tree below the component. Run it once per tree: a second pass would wrap the
// wrappers and open two gestures for each drag.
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
    // An end without a matching begin is dropped, so the count never falls below zero here and the
    // history gets no extra endGesture().
    if (openGestures <= 0)
        return;
    --openGestures;
    processor.history.endGesture();
}
