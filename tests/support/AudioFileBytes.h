#pragma once

// Audio files written byte by byte, so that a header can say whatever a test needs.

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <cstring>

namespace testfiles
{
struct WavShape
{
    int formatTag = 1; // 1 PCM, 3 float, 0xfffe extensible
    int channels = 1;
    std::uint32_t rate = 48000;
    int bits = 16;
    std::uint32_t channelMask = 0; // extensible only
    std::int64_t claimedDataBytes = -1; // -1: the bytes actually written
    int dataBytes = 64;
    std::uint8_t fill = 0x11;
};

inline juce::MemoryBlock wav (const WavShape& s)
{
    const bool extensible = s.formatTag == 0xfffe;
    const int frameBytes = s.channels * s.bits / 8;
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt ((extensible ? 60 : 36) + s.dataBytes);
    out.write ("WAVEfmt ", 8);
    out.writeInt (extensible ? 40 : 16);
    out.writeShort ((short) s.formatTag);
    out.writeShort ((short) s.channels);
    out.writeInt ((int) s.rate);
    out.writeInt ((int) (s.rate * (std::uint32_t) frameBytes));
    out.writeShort ((short) frameBytes);
    out.writeShort ((short) s.bits);
    if (extensible)
    {
        out.writeShort (22);
        out.writeShort ((short) s.bits);
        out.writeInt ((int) s.channelMask);
        // The PCM sub-format GUID.
        const std::uint8_t pcm[16] = { 1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
        out.write (pcm, 16);
    }
    out.write ("data", 4);
    out.writeInt ((int) (s.claimedDataBytes >= 0 ? s.claimedDataBytes : s.dataBytes));
    out.writeRepeatedByte (s.fill, (size_t) s.dataBytes);
    return out.getMemoryBlock();
}

/** An RF64 file of 16-bit mono: its lengths live in the ds64 chunk. */
inline juce::MemoryBlock rf64 (std::int64_t riffLength, std::int64_t dataLength, int dataBytes)
{
    juce::MemoryOutputStream out;
    out.write ("RF64", 4);
    out.writeInt (-1);
    out.write ("WAVEds64", 8);
    out.writeInt (28);
    out.writeInt64 (riffLength);
    out.writeInt64 (dataLength);
    out.writeInt64 (dataLength / 2); // sample count
    out.writeInt (0);                // table length
    out.write ("fmt ", 4);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (1);
    out.writeInt (48000);
    out.writeInt (96000);
    out.writeShort (2);
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt (-1);
    out.writeRepeatedByte (0x11, (size_t) dataBytes);
    return out.getMemoryBlock();
}

struct AiffShape
{
    int channels = 1;
    int bits = 16;
    std::uint32_t claimedFrames = 16;
    int dataBytes = 32;
};

inline juce::MemoryBlock aiff (const AiffShape& s)
{
    juce::MemoryOutputStream out;
    out.write ("FORM", 4);
    out.writeIntBigEndian (4 + 26 + 16 + s.dataBytes);
    out.write ("AIFFCOMM", 8);
    out.writeIntBigEndian (18);
    out.writeShortBigEndian ((short) s.channels);
    out.writeIntBigEndian ((int) s.claimedFrames);
    out.writeShortBigEndian ((short) s.bits);
    const std::uint8_t rate44100[10] = { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };
    out.write (rate44100, 10);
    out.write ("SSND", 4);
    out.writeIntBigEndian (8 + s.dataBytes);
    out.writeIntBigEndian (0); // offset
    out.writeIntBigEndian (0); // block size
    out.writeRepeatedByte (0x11, (size_t) s.dataBytes);
    return out.getMemoryBlock();
}

/** A FLAC file of the buffer, as the framework's encoder writes it (16 bits). */
inline juce::MemoryBlock flac (const juce::AudioBuffer<float>& samples, double rate)
{
    juce::MemoryBlock bytes;
    {
        juce::FlacAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (
            new juce::MemoryOutputStream (bytes, false), rate, (unsigned int) samples.getNumChannels(), 16, {}, 0));
        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
    }
    return bytes;
}

/** A FLAC file whose stream header states total samples (the file must start with "fLaC"
    and its stream information). */
inline juce::MemoryBlock withFlacTotal (juce::MemoryBlock bytes, std::uint64_t total)
{
    auto* b = static_cast<std::uint8_t*> (bytes.getData());
    b[21] = (std::uint8_t) ((b[21] & 0xf0) | ((total >> 32) & 15));
    for (int i = 0; i < 4; ++i)
        b[22 + i] = (std::uint8_t) (total >> (24 - 8 * i));
    return bytes;
}

inline juce::MemoryBlock firstBytes (const juce::MemoryBlock& bytes, size_t count)
{
    return juce::MemoryBlock (bytes.getData(), std::min (count, bytes.getSize()));
}

/** A decaying tone, so that encoders have something real to compress. */
inline juce::AudioBuffer<float> tone (int channels, int length, double rate = 48000.0)
{
    juce::AudioBuffer<float> b (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            b.setSample (c, i, (float) (0.5 * std::sin (2.0 * 3.14159265358979 * (220.0 + 110.0 * c) * i / rate)
                                        * std::exp (-(double) i / (0.3 * rate))));
    return b;
}
} // namespace testfiles
