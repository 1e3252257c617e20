#include "editor/EditorRules.h"
#include "editor/TarnwellAudioProcessorEditor.h"
#include "processor/TarnwellAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// One analysis step of one spectrum tap: window, transform, 160 bands, smoothing.
static void SpectrumAnalyse (benchmark::State& state)
{
    tarnwell::SpectrumAnalyser analyser;
    tarnwell::SpectrumCurve curve {};
    std::vector<float> frame (tarnwell::SpectrumAnalyser::kSize);
    for (size_t n = 0; n < frame.size(); ++n)
        frame[n] = std::sin (0.05f * (float) n) * 0.5f;

    for (auto _ : state)
    {
        analyser.analyse (frame.data(), 48000.0, curve);
        benchmark::DoNotOptimize (curve.data());
    }
}
BENCHMARK (SpectrumAnalyse);

// One 30 Hz refresh of an open window with both taps delivering a frame, on a
// prepared processor: what the tick costs when the most work is due (the budget is 33 ms).
static void EditorTick (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    TarnwellAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);
    {
        TarnwellAudioProcessorEditor editor (processor);
        editor.stopTimer();
        for (auto _ : state)
        {
            for (auto& tap : processor.engine.spectrumTaps)
                tap.ready.store (true, std::memory_order_release);
            editor.timerCallback();
        }
    }
    processor.releaseResources();
}
BENCHMARK (EditorTick)->Unit (benchmark::kMicrosecond);
