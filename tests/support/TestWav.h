#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

/** A buffer whose channel c holds value (c, i) at sample i. */
inline juce::AudioBuffer<float> testBuffer (int channels, int length, const std::function<float (int, int)>& value)
{
    juce::AudioBuffer<float> buffer (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, value (c, i));
    return buffer;
}

/** The bytes of a WAV file holding samples at the given rate and bit depth. */
inline juce::MemoryBlock wavBytes (const juce::AudioBuffer<float>& samples, double rate, int bits)
{
    juce::MemoryBlock bytes;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
        new juce::MemoryOutputStream (bytes, false), rate, (unsigned int) samples.getNumChannels(), bits, {}, 0));
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
    return bytes;
}
