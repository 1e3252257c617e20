#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <cstdint>

/** Largest IR file that a slot reference's path may open (64 MiB). The reader keeps at
    most 4,193,280 bytes of samples from it; anything bigger is not an IR. */
inline constexpr std::int64_t kMaxIrFileBytes = 64 * 1024 * 1024;

/** Most bytes of 32-bit samples (all channels together) read from one IR: 4 MiB less
    1024 bytes, so that a re-encoded IR stays under the state document's 4 MiB entry limit. */
inline constexpr int kMaxIrSampleBytes = 4193280;

/** Longest IR read, in seconds. */
inline constexpr double kMaxIrSeconds = 20.0;

/** Highest IR sample rate accepted: the slots cannot run faster, and it keeps every later
    conversion of a length in seconds to samples in range. */
inline constexpr double kMaxIrRate = 3000000.0;

/** Most entries of the recent user IR list. */
inline constexpr int kMaxRecentUserIrs = 50;

/** The user IR id of WAV file bytes: "ir-" and the lower-case hex digits (no leading
    zeros) of juce::String::hashCode64 of their standard Base64 text, taken unsigned. */
juce::String makeUserIrId (const void* data, size_t size);

/** Writes ir as a 32-bit float WAV file into out, replacing its contents (48 kHz when
    sampleRate is not above 0). Leaves out untouched when ir has no samples or no channels. */
void encodeIrAsWav (double sampleRate, const juce::AudioBuffer<float>& ir, juce::MemoryBlock& out);

/** Whether a path taken from a saved state or a pasted sound may be opened as an IR: an
    existing regular file (no folder, device or pipe) with a WAV, AIFF or FLAC extension
    and at most kMaxIrFileBytes long. Keeps a shared project from pulling arbitrary files
    into the IR pool and from there into later saves. */
bool isOpenableIrFile (const juce::File& file);

/** Where an IR starts: the first sample above -60 dB of its peak over all channels, less
    0.2 ms; 0 when that would trim 0.5 ms or less. */
int headTrimOffsetOf (const juce::AudioBuffer<float>& ir, double rate);

/** Whether the WAV, AIFF or FLAC file behind reader promises more sample data than it holds
    (cut short or damaged; reading it would pad it with silence). */
bool promisesMoreThanItHolds (const juce::AudioFormatReader& reader);

/** Reads the samples of an IR: every channel, at most kMaxIrSeconds and at most
    kMaxIrSampleBytes of 32-bit samples. rate becomes the reader's rate, or fallbackRate
    when the reader gives none. Returns false, leaving out and rate untouched, when the
    reader holds no usable IR: no reader or samples, no channels, more channels or wider
    frames than checkReaderShape allows, a rate no audio file has, a header promising more than the file holds, a failed read or a sample that is
    not finite or beyond kMaxAudioFileSample. Everything that reads IR files goes through
    it, so nothing decodes more of a file than a slot would take. */
bool readIrSamples (juce::AudioFormatReader* reader, double fallbackRate, juce::AudioBuffer<float>& out,
                    double& rate);
