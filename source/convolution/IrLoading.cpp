#include "convolution/IrLoading.h"
#include "convolution/AudioFileChecks.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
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

int headTrimOffsetOf (const juce::AudioBuffer<float>& ir, double rate)
{
    const int channels = ir.getNumChannels();
    const int length = ir.getNumSamples();
    if (channels == 0)
        return 0;

    float peak = 0.0f;
    for (int c = 0; c < channels; ++c)
        peak = std::max (peak, ir.getMagnitude (c, 0, length));
    if (! (peak > 0.0f))
        return 0;

    // The first sample above -60 dB of the peak, over all channels.
    const float threshold = peak * 0.001f;
    int onset = length;
    for (int c = 0; c < channels; ++c)
    {
        const auto* x = ir.getReadPointer (c);
        for (int i = 0; i < std::min (onset, length); ++i)
            if (std::abs (x[i]) > threshold)
            {
                onset = i;
                break;
            }
    }

    // Start 0.2 ms early, and only trim when more than 0.5 ms would go.
    const int offset = onset - (int) (rate * 0.0002);
    if (offset < 1 || offset <= (int) (rate * 0.0005))
        return 0;
    return offset;
}

bool promisesMoreThanItHolds (const juce::AudioFormatReader& reader)
{
    if (reader.input == nullptr)
        return false;

    // The readers keep their stream's position; the header check needs it at the start.
    auto& in = *reader.input;
    const auto position = in.getPosition();
    if (! in.setPosition (0))
        return false;
    const bool claimsMore = checkAudioFileHeader (in) == AudioFileProblem::promisesMoreThanItHolds;
    in.setPosition (position);
    return claimsMore;
}

bool readIrSamples (juce::AudioFormatReader* reader, double fallbackRate, juce::AudioBuffer<float>& out, double& rate)
{
    if (reader == nullptr || reader->lengthInSamples < 1)
        return false;

    const double irRate = reader->sampleRate > 0.0 ? reader->sampleRate : fallbackRate;
    const int channels = (int) reader->numChannels;
    // A file without channels or with a rate no audio file has is not an IR.
    if (channels < 1 || ! std::isfinite (irRate) || ! (irRate > 0.0) || irRate > kMaxIrRate
        || checkReaderShape (*reader) != AudioFileProblem::none || promisesMoreThanItHolds (*reader))
        return false;

    // At most 4 MiB less 1 KiB of 32-bit samples over all channels, and at most 20 s.
    const juce::int64 bytesPerFrame = 4 * (juce::int64) channels;
    const juce::int64 byteLimit = bytesPerFrame > kMaxIrSampleBytes ? 0 : kMaxIrSampleBytes / bytesPerFrame;
    const auto frames = (int) std::min ({ byteLimit, (juce::int64) (irRate * kMaxIrSeconds), reader->lengthInSamples });
    if (frames < 1)
        return false;

    juce::AudioBuffer<float> samples (channels, frames);
    if (! reader->read (&samples, 0, frames, 0, true, true))
        return false;

    // A NaN, infinite or absurdly large sample would drive a slot's output out of range for
    // as long as the IR plays.
    if (! samplesAreUsable (samples))
        return false;

    out = std::move (samples);
    rate = irRate;
    return true;
}
