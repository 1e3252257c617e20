#pragma once

#include "convolution/IrLoading.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

// Every audio file we read (IRs from disk, memory or a saved state, DI loops, waveform
// pictures) passes these checks before the framework's readers see it: some of their
// header values make those readers hang, allocate without bound or misbehave.

/** Most channels an audio file may declare. IRs use two and loops two; beyond this a file
    is not one of ours, and the framework's readers stop behaving well. */
inline constexpr int kMaxAudioFileChannels = 64;

/** Most bytes one frame (one sample of every channel) may take. The framework reads frames
    through a fixed 5760-byte buffer and never advances when a frame does not fit it. */
inline constexpr int kMaxAudioFrameBytes = kMaxAudioFileChannels * 8;

/** Largest sample magnitude a file we use may hold: +60 dBFS, beyond any recording or IR.
    A larger or a non-finite sample marks a damaged or hostile file; played or convolved it
    would drive the chain out of range. */
inline constexpr float kMaxAudioFileSample = 1000.0f;

/** What the header check found wrong with a file; `none` when it may be read. */
enum class AudioFileProblem
{
    none,
    tooManyChannels,         ///< more than kMaxAudioFileChannels
    frameTooLarge,           ///< a frame of more than kMaxAudioFrameBytes
    emptyFrame,              ///< an AIFF frame of less than a byte, which the reader would divide by
    promisesMoreThanItHolds, ///< the header claims more sample data than the file holds
    metadataOverrunsChunk    ///< an AIFF marker or comment count runs past its chunk, or a category
                             ///< chunk would be read past its end or copied without bound
};

/** Checks the header of a WAV (RIFF or RF64), AIFF/AIFC or FLAC stream that starts at the
    stream's current position, which is restored afterwards. Streams of other formats and
    headers the framework would refuse anyway pass: the reader's own values are checked
    once it exists (see createCheckedReader). */
AudioFileProblem checkAudioFileHeader (juce::InputStream& stream);

/** The channel and frame limits applied to a reader that exists already: a check before
    read(), which would never return for frames wider than the framework's buffer. */
AudioFileProblem checkReaderShape (const juce::AudioFormatReader& reader) noexcept;

/** A reader for WAV, AIFF or FLAC file bytes held in memory, or nullptr when they are of
    another format (their lengths cannot be checked before decoding), their header fails
    checkAudioFileHeader, the reader for their format refuses them, or the reader reports
    more channels or a larger frame than the limits above. The reader never sees the
    metadata we do not use and it would crash or stall on: a WAV file's metadata chunks are
    shown to it as chunks to skip, an AIFF file's markers, comments and categories as empty,
    in a copy of the bytes that the reader keeps. Otherwise the bytes are not copied and
    must outlive the reader. A FLAC file's frames must hold the samples its header states. */
std::unique_ptr<juce::AudioFormatReader> createCheckedReader (juce::AudioFormatManager& formats,
                                                              const void* data, std::size_t size);

/** The same for a file on disk of at most maxBytes (by default the largest IR file); nullptr
    for anything but a regular file, and for a longer one. The file is streamed, never held
    whole: the bytes the checks read are kept, and the reader sees those, masked, in place of
    the file's own, even while something else writes the file. */
std::unique_ptr<juce::AudioFormatReader> createCheckedReader (juce::AudioFormatManager& formats,
                                                              const juce::File& file,
                                                              juce::int64 maxBytes = kMaxIrFileBytes);

/** Whether every sample of buffer is finite and within kMaxAudioFileSample. */
bool samplesAreUsable (const juce::AudioBuffer<float>& buffer);
