#pragma once

// Audio files written byte by byte, so that a header can say whatever a test needs.

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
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

/** The bytes of one chunk: its name, its length (by default the body's) and the body,
    padded to an even length unless padded is false. */
inline juce::MemoryBlock chunk (const char* type, const juce::MemoryBlock& body, bool littleEndian,
                                bool padded = true)
{
    juce::MemoryOutputStream out;
    out.write (type, 4);
    if (littleEndian)
        out.writeInt ((int) body.getSize());
    else
        out.writeIntBigEndian ((int) body.getSize());
    out.write (body.getData(), body.getSize());
    if (padded && (body.getSize() & 1) != 0)
        out.writeByte (0);
    return out.getMemoryBlock();
}

inline juce::MemoryBlock text (const juce::String& s)
{
    return juce::MemoryBlock (s.toRawUTF8(), s.getNumBytesAsUTF8());
}

/** A WAV file (RIFF, with a data chunk) with chunkBytes put just before its data chunk,
    or at its end, and its RIFF length grown to match. */
inline juce::MemoryBlock wavWith (const juce::MemoryBlock& wav, const juce::MemoryBlock& chunkBytes, bool atEnd = false)
{
    // The data chunk's offset: the chunks after "RIFF", the length and "WAVE".
    size_t at = 12;
    const auto* b = static_cast<const char*> (wav.getData());
    while (! atEnd && at + 8 <= wav.getSize() && std::memcmp (b + at, "data", 4) != 0)
    {
        std::uint32_t length = 0;
        std::memcpy (&length, b + at + 4, 4);
        at += 8 + length + (length & 1);
    }
    if (atEnd)
        at = wav.getSize();

    juce::MemoryBlock result (b, std::min (at, wav.getSize()));
    result.append (chunkBytes.getData(), chunkBytes.getSize());
    if (at < wav.getSize())
        result.append (b + at, wav.getSize() - at);
    const auto riffLength = (std::uint32_t) result.getSize() - 8;
    std::memcpy (result.begin() + 4, &riffLength, 4);
    return result;
}

/** An AIFF file (as aiff() writes it) with chunkBytes after its sample data, and its FORM
    length grown to match. */
inline juce::MemoryBlock aiffWith (const AiffShape& shape, const juce::MemoryBlock& chunkBytes)
{
    auto result = aiff (shape);
    result.append (chunkBytes.getData(), chunkBytes.getSize());
    const auto formLength = (std::uint32_t) result.getSize() - 8;
    for (int i = 0; i < 4; ++i)
        result[4 + i] = (char) (formLength >> (24 - 8 * i));
    return result;
}

/** XML that the framework's parser expands for ever: an entity that holds itself. */
inline juce::String selfReferencingEntityXml()
{
    return "<!DOCTYPE a [<!ENTITY a \"x&a;\">]><a>&a;</a>";
}

/** XML nested levels deep; the framework's parser recurses once per level. */
inline juce::String deeplyNestedXml (int levels)
{
    juce::String xml;
    xml.preallocateBytes ((size_t) levels * 3);
    for (int i = 0; i < levels; ++i)
        xml << "<a>";
    return xml;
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
