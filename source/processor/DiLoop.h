#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

// DI loops: recordings of a dry guitar or bass that the standalone application
// plays in place of its input.
namespace tarnwell
{

// Longest loop accepted, in seconds at the loop's own rate.
inline constexpr double kMaxLoopSeconds = 600.0;

// Longest loop accepted, in samples per channel, whatever its rate: ten minutes at
// 192 kHz, so that no file, however it is made, makes a loop take a gigabyte or more.
inline constexpr juce::int64 kMaxLoopSamples = juce::int64 (600) * 192000;

// Largest DI-loop file read: the longest loop as two channels of 32-bit samples, with room
// for its headers.
inline constexpr juce::int64 kMaxLoopFileBytes = kMaxLoopSamples * 2 * 4 + (1 << 20);

// DI-loop files ("*.wav;*.aif;*.aiff;*.flac") directly inside each existing
// folder, in natural path order per folder, folders in the given order.
juce::Array<juce::File> findLoopFiles (const juce::File* folders, int count);

// Writes numSamples of the loop over channels, reading from position (in loop
// samples) and advancing step loop samples per output sample, with linear
// interpolation; a mono loop feeds every channel. Returns the new position,
// wrapped into the loop. Audio thread: no allocation.
double playLoop (const juce::AudioBuffer<float>& loop, double position, double step,
                 float* const* channels, int numChannels, int numSamples) noexcept;

} // namespace tarnwell
