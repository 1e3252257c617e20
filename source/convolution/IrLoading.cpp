#include "convolution/IrLoading.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <filesystem>

juce::String makeUserIrId (const void* data, size_t size)
{
    const auto base64 = juce::Base64::toBase64 (data, size);
    const auto hash = static_cast<juce::uint64> (base64.hashCode64());
    return "ir-" + juce::String::toHexString (hash);
}

void encodeIrAsWav (double sampleRate, const juce::AudioBuffer<float>& ir, juce::MemoryBlock& out)
{
    if (ir.getNumSamples() <= 0 || ir.getNumChannels() <= 0)
        return;

    auto stream = std::make_unique<juce::MemoryOutputStream> (out, false);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate > 0.0 ? sampleRate : 48000.0,
                             (unsigned int) ir.getNumChannels(), 32, {}, 0));
    if (writer == nullptr)
        return;

    stream.release(); // the writer owns it now
    writer->writeFromAudioSampleBuffer (ir, 0, ir.getNumSamples());
    // Deleting the writer completes the header and trims out to the bytes written.
}

bool isOpenableIrFile (const juce::File& file)
{
    if (! file.hasFileExtension ("wav;aif;aiff;flac"))
        return false;

    std::error_code error;
    const std::filesystem::path path (file.getFullPathName().toStdString());
    if (! std::filesystem::is_regular_file (path, error) || error)
        return false;

    const auto bytes = std::filesystem::file_size (path, error);
    return ! error && bytes <= (std::uintmax_t) kMaxIrFileBytes;
}
