#include "processor/DiLoop.h"
#include "processor/TarnwellAudioProcessor.h"

#include "convolution/AudioFileChecks.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace tarnwell
{

juce::Array<juce::File> findLoopFiles (const juce::File* folders, int count)
{
    juce::Array<juce::File> result;

    for (int f = 0; folders != nullptr && f < count; ++f)
    {
        const auto& folder = folders[f];
        if (! folder.isDirectory())
            continue;

        auto files = folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::yes);

        // The extensions match without regard to case, as they do on the desktop
        // systems the loops usually come from.
        files.removeIf ([] (const juce::File& file) { return ! file.hasFileExtension ("wav;aif;aiff;flac"); });

        std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
                   { return a.getFullPathName().compareNatural (b.getFullPathName(), false) < 0; });

        result.addArray (files);
    }

    return result;
}

double playLoop (const juce::AudioBuffer<float>& loop, double position, double step,
                 float* const* channels, int numChannels, int numSamples) noexcept
{
    const int length = loop.getNumSamples();
    const int loopChannels = loop.getNumChannels();

    if (length < 2 || loopChannels < 1 || channels == nullptr)
        return position;

    if (! (position >= 0.0 && position < (double) length))
        position = 0.0;
    if (! std::isfinite (step) || step < 0.0)
        step = 1.0;

    for (int i = 0; i < numSamples; ++i)
    {
        const int k = (int) position;
        const int k2 = k + 1 < length ? k + 1 : 0;
        const float f = (float) (position - k);

        for (int c = 0; c < numChannels; ++c)
        {
            const float* src = loop.getReadPointer (std::min (c, loopChannels - 1));
            channels[c][i] = src[k] + (src[k2] - src[k]) * f;
        }

        // A modulo rather than repeated subtraction: a huge rate ratio must not
        // spin on the audio thread.
        position += step;
        if (position >= (double) length)
            position = std::fmod (position, (double) length);
    }

    return position;
}

} // namespace tarnwell

void TarnwellAudioProcessor::loadLoopFile (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    auto reader = createCheckedReader (formats, file, tarnwell::kMaxLoopFileBytes);
    if (reader == nullptr)
        return;

    const double rate = reader->sampleRate > 0.0 && std::isfinite (reader->sampleRate) ? reader->sampleRate : 48000.0;
    const juce::int64 length = reader->lengthInSamples;
    const juce::int64 maxLength = std::min (tarnwell::kMaxLoopSamples, (juce::int64) (rate * tarnwell::kMaxLoopSeconds));
    const int channels = (int) std::min<unsigned int> (reader->numChannels, 2u);

    if (length < 1 || length > maxLength || channels < 1)
        return;

    // A machine that cannot spare the memory keeps the previous loop rather than ending
    // the application.
    juce::AudioBuffer<float> fresh;
    try
    {
        fresh.setSize (channels, (int) length);
    }
    catch (const std::bad_alloc&)
    {
        return;
    }

    if (! reader->read (fresh.getArrayOfWritePointers(), channels, 0, (int) length))
        return;

    // A huge or non-finite sample would drive the whole chain out of range while the loop plays.
    if (! samplesAreUsable (fresh))
        return;

    {
        const juce::SpinLock::ScopedLockType lock (loopLock);
        std::swap (loopBuffer, fresh);
        loopFileRate = rate;
        loopPosition = 0.0;
    }

    // The previous loop's memory is freed here, outside the lock.
    fresh.setSize (0, 0);
    reader.reset();
    loopFile = file;
}
