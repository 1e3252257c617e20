#include "processor/AudioEngine.h"

AudioEngine::AudioEngine() = default;
AudioEngine::~AudioEngine() = default;

void AudioEngine::prepare (double rate, int blockSize, int numChannels, const DspSettings& s)
{
    sampleRate = rate;
    const int c = juce::jlimit (0, kMaxChannels, numChannels);
    const int b = juce::jmax (0, blockSize);
    dryBuffer.setSize (c, b, false, false, true);
    cabBufferA.setSize (c, b, false, false, true);
    cabBufferB.setSize (c, b, false, false, true);
    juce::ignoreUnused (s);
}

void AudioEngine::release() {}
void AudioEngine::clearAudioState() {}

int AudioEngine::preparedChannels() const noexcept { return dryBuffer.getNumChannels(); }
int AudioEngine::preparedBlockSize() const noexcept { return dryBuffer.getNumSamples(); }

void AudioEngine::process (float* const*, int, int, const DspSettings&, bool) {}
void AudioEngine::processPowerAmp (juce::AudioBuffer<float>&, int, const DspSettings::Amp&, bool) {}
void AudioEngine::processEffects (juce::AudioBuffer<float>&, int, const DspSettings::Fx&, bool) {}
void AudioEngine::processDelay (float* const*, int, int, const DspSettings::Fx&) {}
void AudioEngine::reset (bool) {}
void AudioEngine::noteTransportStart() {}
void AudioEngine::drainReverb (int, const DspSettings::Fx&) {}
void AudioEngine::feedSpectrumTaps (float* const*, int, int) {}
