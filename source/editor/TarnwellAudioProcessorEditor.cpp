#include "editor/TarnwellAudioProcessorEditor.h"

#include "processor/TarnwellAudioProcessor.h"

TarnwellAudioProcessorEditor::TarnwellAudioProcessorEditor (TarnwellAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      controls (p)
{
    // Placeholder window: the generic controls until the product interface lands.
    bool spectrumOn = true;
    if (p.preferences != nullptr)
        if (auto* settings = p.preferences->getUserSettings())
            spectrumOn = settings->getBoolValue ("spectrumOn", true);

    processor.engine.spectrumOn.store (spectrumOn, std::memory_order_relaxed);
    processor.editorPresent.store (true, std::memory_order_relaxed);
    processor.curveRequest.store (true, std::memory_order_relaxed);

    addAndMakeVisible (controls);
    setResizable (true, false);
    setSize (1040, 585);
}

TarnwellAudioProcessorEditor::~TarnwellAudioProcessorEditor()
{
    // Closing the window stops the DI loop and rewinds it.
    processor.loopPlaying.exchange (false);
    {
        const juce::SpinLock::ScopedLockType lock (processor.loopLock);
        processor.loopPosition = 0.0;
    }
    processor.engine.spectrumOn.store (false, std::memory_order_relaxed);
    processor.editorPresent.store (false, std::memory_order_relaxed);
}

void TarnwellAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void TarnwellAudioProcessorEditor::resized()
{
    controls.setBounds (getLocalBounds());
}
