#include "processor/AudioEngine.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace
{
using Clock = std::chrono::steady_clock;

// Measures one stage into a seconds accumulator.
struct StageTimer
{
    explicit StageTimer (double& sink) noexcept : target (sink), start (Clock::now()) {}
    ~StageTimer() { target += std::chrono::duration<double> (Clock::now() - start).count(); }

    double& target;
    Clock::time_point start;
};

// A gain in dB as a linear factor. Anything at or below -100 dB is silence, and
// so is a value that is not finite: an infinite gain must never reach the output.
float gainFromDb (float db) noexcept
{
    if (! std::isfinite (db) || db <= -100.0f)
        return 0.0f;
    const float gain = std::pow (10.0f, 0.05f * db);
    return std::isfinite (gain) ? gain : 0.0f;
}

// The slot mix arrives unchecked from the parameter: a value that is not finite
// means slot I, and the balance never leaves 0..1 (beyond it would amplify).
float guardedMix (float mix) noexcept
{
    return std::isfinite (mix) ? juce::jlimit (0.0f, 1.0f, mix) : 0.0f;
}

// One slot's sound: its cabinet at its polarity and level over the dry signal.
inline float slotBlend (float dry, float cab, float polarity, float level) noexcept
{
    return dry * (1.0f - level) + cab * polarity * level;
}

// The cabinets' output over the uncabineted signal at wet share w.
inline float wetOverDry (float wet, float dry, float w) noexcept
{
    return wet * w + dry * (1.0f - w);
}

// The reverb mix r as two gains: the wet rises to full at the middle, then the dry falls.
struct ReverbMixGains
{
    float wet, dry;
};

inline ReverbMixGains reverbMixGains (float r) noexcept
{
    return { r <= 0.5f ? r / (1.0f - r) : 1.0f, r > 0.5f ? (1.0f - r) / r : 1.0f };
}

// Raised-cosine fade: 0 at p <= 0, 1 at p >= length.
float raisedCosine (int p, int length) noexcept
{
    if (p <= 0)
        return 0.0f;
    if (p >= length)
        return 1.0f;
    return (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * p / length));
}

float peakOf (float* const* channels, int numChannels, int numSamples) noexcept
{
    float peak = 0.0f;
    for (int c = 0; c < numChannels; ++c)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (channels[c], numSamples);
        peak = std::max ({ peak, std::abs (range.getStart()), std::abs (range.getEnd()) });
    }
    return peak;
}

void copyChannelZeroToOthers (float* const* channels, int numChannels, int numSamples) noexcept
{
    for (int c = 1; c < numChannels; ++c)
        juce::FloatVectorOperations::copy (channels[c], channels[0], numSamples);
}

// Clears a slot's convolution history and both of its filters, the way a full
// slot reset treats them, without completing a pending IR switch.
void clearSlot (IrSlot& slot) noexcept
{
    slot.clearState();
    slot.resetFilters();
}

void sizeBuffer (juce::AudioBuffer<float>& buffer, int channels, int samples)
{
    if (buffer.getNumChannels() != channels || buffer.getNumSamples() != samples)
        buffer.setSize (channels, samples, false, false, true);
}
} // namespace

AudioEngine::AudioEngine() = default;
AudioEngine::~AudioEngine() = default;

//==============================================================================
void AudioEngine::prepare (double rate, int blockSize, int numChannels, const DspSettings& s)
{
    const int channels = juce::jlimit (0, kMaxChannels, numChannels);
    const int block = std::max (0, blockSize);
    const bool rateValid = rate > 0.0 && std::isfinite (rate);

    // The two shared fade lengths: linear control ramps of 30 ms, crossfades of 20 ms.
    const int rampLength = rateValid ? (int) std::floor (0.03 * rate) : 0;
    const int fadeLength = rateValid ? std::max (1, (int) std::lround (0.02 * rate)) : 1;

    sampleRate = rate;

    powerAmp.prepare (rate, block, channels);
    ampFadeLength = fadeLength;
    ampFadePosition = s.amp.ampOn ? fadeLength : 0;
    ampEngaged = s.amp.ampOn;
    slotBRunning = false;

    slotA.prepare (block, channels, rate);
    slotB.prepare (block, channels, rate);
    slotARunning = s.slotAReady; // a freshly prepared slot needs no clearing

    // A slot fades in and out over the same time as its IR crossfade.
    const int slotFadeLength = rateValid ? slotA.convolver.defaultFadeLength : 0;
    slotFadeRampA.prime (slotFadeLength, s.slotAReady ? 1.0f : 0.0f);
    slotFadeRampB.prime (slotFadeLength, s.slotBReady ? 1.0f : 0.0f);

    levelRampA.prime (rampLength, s.slotA.level);
    polarityRampA.prime (rampLength, (s.twoIrs && s.slotA.phase) ? -1.0f : 1.0f);
    levelRampB.prime (rampLength, s.slotB.level);
    polarityRampB.prime (rampLength, s.slotB.phase ? -1.0f : 1.0f);
    outputGainRamp.prime (rampLength, s.bypass ? 1.0f : gainFromDb (s.outputGainDb));
    slotMixRamp.prime (rampLength, (s.slotBReady && s.twoIrs) ? guardedMix (s.mix) : 0.0f);
    wetRamp.prime (rampLength, s.bypass ? 0.0f : 1.0f);
    slotANeedsClear = false;
    currentInputGain = s.bypass ? 1.0f : gainFromDb (s.inputGainDb);
    peakIn.store (0.0f, std::memory_order_relaxed);
    peakOut.store (0.0f, std::memory_order_relaxed);

    sizeBuffer (dryBuffer, channels, block);
    sizeBuffer (cabBufferA, channels, block);
    sizeBuffer (cabBufferB, channels, block);

    const int effectChannels = juce::jlimit (1, 2, channels);

    chorus.prepare (rate, block, effectChannels);
    const float amount = s.fx.chorusOn ? juce::jlimit (0.0f, 1.0f, s.fx.chorusAmount) : 0.0f;
    chorus.setParameters ({ 3.0f * amount, amount, 0.7f, 200.0f, 8.0f });
    lastChorusAmount = amount;
    chorus.reset();

    delay.prepare (rate, block, effectChannels);
    delay.setDamping ((float) (16000.0 * std::pow (0.05, 0.45)));
    delay.setSpread (10.0f);
    delay.setOutputGain (1.0f);
    delay.setTime (s.fx.delayMs);
    delay.setFeedback (s.fx.delayRepeats);

    reverb.prepare (rate, s.fx.revMode, s.fx.revDecay);

    const bool active = s.fx.fxOn && ! s.bypass;
    reverbDraining = false;
    fxRampLength = fadeLength;
    fxRampPosition = active ? fadeLength : 0;
    fxPostLatched = s.fx.fxPost;
    delayOutRamp = (s.fx.delayOn && active) ? fadeLength : 0;
    reverbOutRamp = (s.fx.revOn && active) ? fadeLength : 0;
    effectRampLength = fadeLength;
    chorusInRamp = delayInRamp = fadeLength;
    reverbInRamp = reverbOutRamp;
    drainSilenceNeeded = rateValid ? std::max (1, (int) std::lround (0.1 * rate)) : 1;
    drainSilentSamples = 0;
    drainThreshold = 1e-6f;
    restartFadeLength = rateValid ? std::max (1, (int) std::lround (0.005 * rate)) : 1;
    restartFadeOut = 0;
    restartFadeIn = restartFadeLength;
    restartResetPending = false;
    delayMixRamp.prime (rampLength, juce::jlimit (0.0f, 1.0f, s.fx.delayMix));
    reverbMixRamp.prime (rampLength, juce::jlimit (0.0f, 1.0f, s.fx.revMix));
    widthLength = fadeLength;
    widthPosition = 0;

    sizeBuffer (fxDryBuffer, channels, block);
    sizeBuffer (effectDryBuffer, channels, block);
    sizeBuffer (drainBuffer, 2, block);
}

void AudioEngine::release()
{
    powerAmp.reset();
    chorus.reset();
    delay.reset();
    slotA.reset();
    slotB.reset();
    slotARunning = false;
    slotBRunning = false;
    slotANeedsClear = false;
}

void AudioEngine::clearAudioState()
{
    powerAmp.reset();
    clearSlot (slotA);
    clearSlot (slotB);
    reset (true);
    delayMixRamp.settle();
    reverbMixRamp.settle();
    restartFadeOut = 0;
    restartFadeIn = restartFadeLength;
    restartResetPending = false;
}

int AudioEngine::preparedChannels() const noexcept { return dryBuffer.getNumChannels(); }
int AudioEngine::preparedBlockSize() const noexcept { return dryBuffer.getNumSamples(); }

//==============================================================================
void AudioEngine::process (float* const* channels, int numChannels, int numSamples, const DspSettings& s, bool nonRealtime)
{
    const int block = preparedBlockSize();
    const int nCh = std::min (numChannels, preparedChannels());

    if (channels == nullptr || nCh <= 0 || numSamples <= 0 || block <= 0)
        return;

    // Callers cut their blocks to the prepared size; a longer call is split here
    // so that no work buffer is ever overrun.
    float* chunk[kMaxChannels];
    for (int start = 0; start < numSamples; start += block)
    {
        for (int c = 0; c < nCh; ++c)
            chunk[c] = channels[c] + start;

        processChunk (chunk, nCh, std::min (block, numSamples - start), s, nonRealtime);
    }
}

void AudioEngine::processChunk (float* const* channels, int nCh, int n, const DspSettings& s, bool nonRealtime)
{
    // A NaN or infinity from the host or a file would poison the filters and
    // convolvers for seconds: it becomes silence at the door. Finite samples are held
    // below +60 dBFS, far above any real signal, so that no input can overflow a
    // filter, the power amp or a reverb tail.
    constexpr float kInputCeiling = 1000.0f;
    for (int c = 0; c < nCh; ++c)
    {
        float* x = channels[c];
        for (int i = 0; i < n; ++i)
            x[i] = std::isfinite (x[i]) ? std::clamp (x[i], -kInputCeiling, kInputCeiling) : 0.0f;
    }

    juce::AudioBuffer<float> view (channels, nCh, n);

    // Effects state: the position follows the setting only while the effects are fully out.
    if (fxRampPosition == 0)
        fxPostLatched = s.fx.fxPost;

    const bool engaged = s.fx.fxOn && ! s.bypass && s.fx.fxPost == fxPostLatched;
    const bool active = engaged || fxRampPosition > 0;

    if (! engaged && fxRampPosition == 0
        && (restartResetPending || restartFadeOut > 0 || restartFadeIn < restartFadeLength))
    {
        reset (false);
        restartFadeOut = 0;
        restartFadeIn = restartFadeLength;
        restartResetPending = false;
    }

    // A mono-routed input runs the amp on channel 0 alone unless effects ahead of
    // the amp make it stereo or the width is still moving.
    const bool widen = active && ! fxPostLatched && nCh >= 2 && s.monoInput;
    const bool widthActive = widen || widthPosition > 0;
    const int ampChannels = (s.monoInput && nCh >= 2 && ! widthActive) ? 1 : nCh;

    const bool fullyBypassed = s.bypass
                               && ! wetRamp.isRamping() && wetRamp.current == 0.0f
                               && ! outputGainRamp.isRamping() && LinearRamp::approximatelyEqual (outputGainRamp.current, 1.0f)
                               && currentInputGain == 1.0f
                               && fxRampPosition == 0
                               && widthPosition == 0;

    if (reverbDraining && (! active || (! s.fx.revOn && reverbOutRamp <= 0)))
        drainReverb (n, s.fx);

    if (fullyBypassed)
    {
        slotBRunning = false;
        slotANeedsClear = true;
        outputGainRamp.prime (outputGainRamp.length, 1.0f);

        // No cabinet is heard here: a slot loaded or cleared meanwhile is there or gone at once.
        slotFadeRampA.setTarget (s.slotAReady ? 1.0f : 0.0f);
        slotFadeRampA.settle();
        slotFadeRampB.setTarget (s.slotBReady ? 1.0f : 0.0f);
        slotFadeRampB.settle();

        const float peak = peakOf (channels, nCh, n);
        processPowerAmp (view, ampChannels, s.amp, false);

        if (ampChannels == 1)
            copyChannelZeroToOthers (channels, nCh, n);

        peakIn.store (peak, std::memory_order_relaxed);
        peakOut.store (peak, std::memory_order_relaxed);
        return;
    }

    if (slotANeedsClear)
    {
        slotA.restart(); // no cabinet was heard: it comes back with its newest IR alone
        slotANeedsClear = false;
    }

    // Input gain: a straight line across the chunk from the last gain to the new one.
    const float inputGain = s.bypass ? 1.0f : gainFromDb (s.inputGainDb);
    if (currentInputGain != inputGain || currentInputGain != 1.0f)
    {
        const float from = currentInputGain;
        const float slope = (inputGain - from) / (float) n;
        for (int c = 0; c < nCh; ++c)
        {
            float* x = channels[c];
            for (int i = 0; i < n; ++i)
                x[i] *= from + (float) i * slope;
        }
    }
    currentInputGain = inputGain;

    peakIn.store (peakOf (channels, nCh, n), std::memory_order_relaxed);

    // Ramp targets.
    levelRampA.setTarget (s.slotA.level);
    polarityRampA.setTarget ((s.twoIrs && s.slotA.phase) ? -1.0f : 1.0f);
    levelRampB.setTarget (s.slotB.level);
    polarityRampB.setTarget (s.slotB.phase ? -1.0f : 1.0f);
    outputGainRamp.setTarget (s.bypass ? 1.0f : gainFromDb (s.outputGainDb));
    slotMixRamp.setTarget (slotMixTarget (s));
    wetRamp.setTarget (wetTarget (s));
    slotFadeRampA.setTarget (s.slotAReady ? 1.0f : 0.0f);
    slotFadeRampB.setTarget (s.slotBReady ? 1.0f : 0.0f);

    // A cleared slot keeps running until it has faded out. A slot that starts to run again
    // starts from silence with its newest IR alone, rather than from what it last heard.
    const bool runA = s.slotAReady || slotFadeRampA.isRamping();
    if (runA && ! slotARunning)
        slotA.restart();
    slotARunning = runA;

    // Slot II keeps running after two IRs are switched off until the mix is back on slot I.
    const bool slotBHeld = s.slotBReady || slotFadeRampB.isRamping();
    const bool runB = slotBHeld && (s.twoIrs || slotMixRamp.isRamping() || slotMixRamp.current > 0.0f);
    if (runB && ! slotBRunning)
        slotB.restart();
    slotBRunning = runB;

    if (active && ! fxPostLatched)
        processEffects (view, nCh, s.fx, engaged);

    {
        StageTimer timer (ampSeconds);
        processPowerAmp (view, ampChannels, s.amp, ! s.bypass);
    }

    if (ampChannels == 1)
        copyChannelZeroToOthers (channels, nCh, n);

    if (widthActive)
        applyWidth (channels, nCh, n, widen);

    for (int c = 0; c < nCh; ++c)
        dryBuffer.copyFrom (c, 0, channels[c], n);

    if (runA)
    {
        StageTimer timer (cabASeconds);
        slotA.process (cabBufferA, view, nCh, n, s.slotA.hpfOn, s.slotA.hpfFreq, s.slotA.hpfSlope,
                       s.slotA.lpfOn, s.slotA.lpfFreq, s.slotA.lpfSlope);
    }

    if (runB)
    {
        StageTimer timer (cabBSeconds);
        slotB.process (cabBufferB, view, nCh, n, s.slotB.hpfOn, s.slotB.hpfFreq, s.slotB.hpfSlope,
                       s.slotB.lpfOn, s.slotB.lpfFreq, s.slotB.lpfSlope);
    }

    mixSlots (channels, nCh, n, runA, runB);

    // Output stage: wet/dry against the uncabineted signal, the "Post" effects, the output gain.
    if (active && fxPostLatched)
    {
        for (int i = 0; i < n; ++i)
        {
            const float w = wetRamp.next();
            for (int c = 0; c < nCh; ++c)
                channels[c][i] = wetOverDry (channels[c][i], dryBuffer.getSample (c, i), w);
        }

        processEffects (view, nCh, s.fx, engaged);

        for (int i = 0; i < n; ++i)
        {
            const float o = outputGainRamp.next();
            for (int c = 0; c < nCh; ++c)
                channels[c][i] *= o;
        }
    }
    else if (! wetRamp.isRamping() && ! outputGainRamp.isRamping())
    {
        // Settled ramps give their targets on every sample: the same sums, a channel at a time.
        const float w = wetRamp.target, o = outputGainRamp.target;
        for (int c = 0; c < nCh; ++c)
        {
            float* x = channels[c];
            const float* dry = dryBuffer.getReadPointer (c);
            for (int i = 0; i < n; ++i)
                x[i] = wetOverDry (x[i], dry[i], w) * o;
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            const float w = wetRamp.next();
            const float o = outputGainRamp.next();
            for (int c = 0; c < nCh; ++c)
                channels[c][i] = wetOverDry (channels[c][i], dryBuffer.getSample (c, i), w) * o;
        }
    }

    peakOut.store (peakOf (channels, nCh, n), std::memory_order_relaxed);

    if (! nonRealtime && spectrumOn.load (std::memory_order_relaxed))
        feedSpectrumTaps (channels, nCh, n);
}

float AudioEngine::slotMixTarget (const DspSettings& s) noexcept
{
    if (! (s.twoIrs && s.slotBReady))
        return 0.0f;
    if (s.slotA.mute)
        return 1.0f;
    if (s.slotB.mute)
        return 0.0f;
    return guardedMix (s.mix);
}

float AudioEngine::wetTarget (const DspSettings& s) noexcept
{
    if (s.bypass)
        return 0.0f;
    if (s.twoIrs && s.slotA.mute && (! s.slotBReady || s.slotB.mute))
        return 0.0f;
    return 1.0f;
}

void AudioEngine::applyWidth (float* const* channels, int nCh, int n, bool widen) noexcept
{
    const int direction = widen ? 1 : -1;
    if (widen && widthPosition == widthLength)
        return;

    int position = widthPosition;
    const float scale = 1.0f / (float) widthLength;

    for (int i = 0; i < n; ++i)
    {
        position = juce::jlimit (0, widthLength, position + direction);

        if (nCh > 1 && position < widthLength)
        {
            const float x0 = channels[0][i];
            const float t = (float) position * scale;
            for (int c = 1; c < nCh; ++c)
                channels[c][i] = position == 0 ? x0 : x0 + (channels[c][i] - x0) * t;
        }
    }

    widthPosition = position;
}

void AudioEngine::mixSlots (float* const* channels, int nCh, int n, bool runA, bool runB) noexcept
{
    if (! polarityRampA.isRamping() && ! levelRampA.isRamping() && ! polarityRampB.isRamping()
        && ! levelRampB.isRamping() && ! slotMixRamp.isRamping()
        && ! slotFadeRampA.isRamping() && ! slotFadeRampB.isRamping())
    {
        // Settled ramps give their targets on every sample: the same sums, a channel at a time.
        // A settled slot fade is 1 for a running slot and changes nothing.
        if (! runA && ! runB)
            return;
        const float pA = polarityRampA.target, gA = levelRampA.target;
        const float pB = polarityRampB.target, gB = levelRampB.target, m = slotMixRamp.target;
        for (int c = 0; c < nCh; ++c)
        {
            float* out = channels[c];
            const float* dry = dryBuffer.getReadPointer (c);
            const float* cabA = runA ? cabBufferA.getReadPointer (c) : nullptr;
            const float* cabB = runB ? cabBufferB.getReadPointer (c) : nullptr;
            if (runA && runB)
                for (int i = 0; i < n; ++i)
                    out[i] = slotBlend (dry[i], cabA[i], pA, gA) * (1.0f - m) + slotBlend (dry[i], cabB[i], pB, gB) * m;
            else if (runA)
                for (int i = 0; i < n; ++i)
                    out[i] = slotBlend (dry[i], cabA[i], pA, gA);
            else
                for (int i = 0; i < n; ++i)
                    out[i] = dry[i] * (1.0f - m) + slotBlend (dry[i], cabB[i], pB, gB) * m;
        }
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        // The ramps advance on every sample, whichever slots sound.
        const float pA = polarityRampA.next();
        const float gA = levelRampA.next();
        const float pB = polarityRampB.next();
        const float gB = levelRampB.next();
        const float m = slotMixRamp.next();
        const float fA = slotFadeRampA.next();
        const float fB = slotFadeRampB.next();

        if (! runA && ! runB)
            continue; // the output already holds the dry signal

        // A fading slot sounds between its blend and the dry signal an empty slot gives;
        // at a fade of exactly 1 the blend passes unchanged.
        for (int c = 0; c < nCh; ++c)
        {
            const float d = dryBuffer.getSample (c, i);
            const float b = runB ? wetOverDry (slotBlend (d, cabBufferB.getSample (c, i), pB, gB), d, fB) : 0.0f;

            if (runA)
            {
                const float a = wetOverDry (slotBlend (d, cabBufferA.getSample (c, i), pA, gA), d, fA);
                channels[c][i] = runB ? a * (1.0f - m) + b * m : a;
            }
            else
            {
                channels[c][i] = d * (1.0f - m) + b * m;
            }
        }
    }
}

//==============================================================================
void AudioEngine::processPowerAmp (juce::AudioBuffer<float>& buffer, int numChannels, const DspSettings::Amp& amp, bool enabled)
{
    if (! ampEngaged)
    {
        if (! amp.ampOn)
            return; // a switched-off amp leaves the audio alone and adds no latency

        powerAmp.reset();
        ampEngaged = true;
    }

    quillstrand::poweramp::PowerAmp::Controls controls;
    controls.tube = amp.tubeType;
    controls.topology = amp.singleEnded ? 1 : 0;
    controls.variant = amp.variant ? 1 : 0;
    controls.volume = amp.drive;
    controls.contour = 5.0f;
    controls.presence = amp.presence;
    controls.depth = amp.depth;
    controls.tight = amp.tight;
    controls.supply = amp.supply;
    controls.bandwidth = amp.bandwidth;
    controls.asymmetry = 0.0f;
    controls.deadZone = 0.0f;
    controls.enabled = enabled ? 1 : 0;
    controls.stage = amp.nonRealtime ? 3 : 0;
    controls.lawMode = 3;

    float* const* channels = buffer.getArrayOfWritePointers();
    const int n = buffer.getNumSamples();
    const int k = std::min (numChannels, buffer.getNumChannels());
    int count = k;

    // On the dry path every channel must come out of the amp's latency-aligned
    // dry line, so a mono-routed input is spread over all channels first.
    if (! enabled && k < buffer.getNumChannels())
    {
        for (int c = k; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::copy (channels[c], channels[0], n);
        count = buffer.getNumChannels();
    }

    count = std::min (count, powerAmp.numChannels);

    if (amp.ampOn && ampFadePosition == ampFadeLength)
    {
        powerAmp.process (channels, count, n, controls);
        return;
    }

    const int dryChannels = std::min (k, dryBuffer.getNumChannels());
    for (int c = 0; c < dryChannels; ++c)
        dryBuffer.copyFrom (c, 0, channels[c], n);

    powerAmp.process (channels, count, n, controls);

    int position = ampFadePosition;
    const int direction = amp.ampOn ? 1 : -1;
    const float scale = 1.0f / (float) ampFadeLength;

    for (int i = 0; i < n; ++i)
    {
        position = juce::jlimit (0, ampFadeLength, position + direction);
        if (position == ampFadeLength)
            continue;

        const float t = (float) position * scale;
        for (int c = 0; c < dryChannels; ++c)
        {
            const float dry = dryBuffer.getSample (c, i);
            channels[c][i] = position == 0 ? dry : channels[c][i] * t + dry * (1.0f - t);
        }
    }

    ampFadePosition = position;
    if (position == 0)
        ampEngaged = false; // the next switch-on resets the amp
}

//==============================================================================
void AudioEngine::processEffects (juce::AudioBuffer<float>& buffer, int numChannels, const DspSettings::Fx& fx, bool engaged)
{
    const int nc = std::min ({ numChannels, buffer.getNumChannels(), fxDryBuffer.getNumChannels() });
    const int k2 = std::min (nc, 2);
    const int n = std::min (buffer.getNumSamples(), fxDryBuffer.getNumSamples());
    float* const* channels = buffer.getArrayOfWritePointers();

    if (fxRampPosition == 0)
    {
        chorus.reset();
        lastChorusAmount = -1.0f;
        chorusInRamp = 0;
        delay.reset();
        delayOutRamp = reverbOutRamp = 0;
    }

    if (restartResetPending)
    {
        reset (false);
        restartResetPending = false;
        restartFadeIn = 0;
    }

    const bool restarting = restartFadeOut > 0 || restartFadeIn < restartFadeLength;
    const bool steady = engaged && fxRampPosition == fxRampLength && ! restarting;

    if (! steady)
        for (int c = 0; c < k2; ++c)
            fxDryBuffer.copyFrom (c, 0, channels[c], n);

    // Chorus.
    const float amount = fx.chorusOn ? juce::jlimit (0.0f, 1.0f, fx.chorusAmount) : 0.0f;
    if (! (chorus.isIdle() && amount == 0.0f && lastChorusAmount == 0.0f))
    {
        StageTimer timer (chorusSeconds);

        if (chorus.isIdle() && amount > 0.0f)
            chorusInRamp = 0;

        if (amount != lastChorusAmount)
        {
            chorus.setParameters ({ 3.0f * amount, amount, 0.7f, 200.0f, 8.0f });
            lastChorusAmount = amount;
        }

        if (chorusInRamp >= effectRampLength || chorus.isIdle())
        {
            chorusInRamp = effectRampLength;
            chorus.process (channels, k2, n);
        }
        else
        {
            for (int c = 0; c < k2; ++c)
                effectDryBuffer.copyFrom (c, 0, channels[c], n);

            const int first = chorusInRamp + 1;
            for (int c = 0; c < k2; ++c)
                for (int i = 0; i < n; ++i)
                    channels[c][i] *= raisedCosine (std::min (first + i, effectRampLength), effectRampLength);

            chorus.process (channels, k2, n);

            for (int c = 0; c < k2; ++c)
            {
                const float* x = effectDryBuffer.getReadPointer (c);
                for (int i = 0; i < n; ++i)
                    channels[c][i] += (1.0f - raisedCosine (std::min (first + i, effectRampLength), effectRampLength)) * x[i];
            }

            if (n > 0)
                chorusInRamp = std::min (chorusInRamp + n, effectRampLength);
        }
    }

    // Delay.
    if (fx.delayOn || delayOutRamp > 0)
    {
        StageTimer timer (delaySeconds);
        processDelay (channels, k2, n, fx);
    }
    else
    {
        processDelay (channels, k2, n, fx);
    }

    // Reverb.
    if (fx.revOn || reverbOutRamp > 0)
    {
        StageTimer timer (reverbSeconds);
        processReverb (channels, nc, k2, n, fx, engaged);
    }

    // Master crossfade against the section's input, with the transport-restart gain.
    if (! steady && n > 0)
    {
        int p = fxRampPosition;
        const int direction = engaged ? 1 : -1;
        const float scale = 1.0f / (float) fxRampLength;

        for (int i = 0; i < n; ++i)
        {
            p = juce::jlimit (0, fxRampLength, p + direction);

            float h = 1.0f;
            if (restarting)
            {
                if (restartResetPending)
                {
                    h = restartFadeLength <= 0 ? 1.0f : 0.0f;
                }
                else if (restartFadeOut > 0)
                {
                    --restartFadeOut;
                    restartResetPending = restartFadeOut == 0;
                    h = raisedCosine (restartFadeOut, restartFadeLength);
                }
                else if (restartFadeIn < restartFadeLength)
                {
                    ++restartFadeIn;
                    h = raisedCosine (restartFadeIn, restartFadeLength);
                }
            }

            if (p == fxRampLength && h >= 1.0f)
                continue;

            for (int c = 0; c < k2; ++c)
            {
                const float dry = fxDryBuffer.getSample (c, i);
                channels[c][i] = (p == 0 || h <= 0.0f) ? dry
                                                        : dry + (float) p * scale * h * (channels[c][i] - dry);
            }
        }

        fxRampPosition = p;
    }
}

void AudioEngine::processReverb (float* const* channels, int nc, int k2, int n, const DspSettings::Fx& fx, bool engaged)
{
    const float r0 = juce::jlimit (0.0f, 1.0f, fx.revMix);

    if (fx.revOn && reverbOutRamp == 0)
    {
        // Coming in from silence: the mix starts at its value, and a fresh engine
        // unless a drained tail is still ringing and should be heard again.
        reverbMixRamp.prime (reverbMixRamp.length, r0);
        if (! reverbDraining)
            reverb.restart (fx.revMode, fx.revDecay);
    }

    reverbMixRamp.setTarget (r0);

    for (int c = 0; c < k2; ++c)
        effectDryBuffer.copyFrom (c, 0, channels[c], n);

    // Input ramp.
    int p = reverbInRamp;
    if (engaged && fx.revOn)
    {
        for (int i = 0; i < n && p < effectRampLength; ++i)
        {
            ++p;
            const float g = raisedCosine (p, effectRampLength);
            for (int c = 0; c < k2; ++c)
                channels[c][i] *= g;
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            p = std::max (0, p - 1);
            const float g = raisedCosine (p, effectRampLength);
            for (int c = 0; c < k2; ++c)
                channels[c][i] *= g;
        }
    }
    reverbInRamp = p;

    if (k2 > 0 && n > 0)
    {
        float* right = nc >= 2 ? channels[1] : nullptr;
        reverb.process (channels[0], right, nc >= 2 ? channels[1] : channels[0], n, fx.revMode, fx.revDecay);
        reverbDraining = true;
        drainSilentSamples = 0;
    }

    // Output: the louder of wet and dry stays at unity.
    int q = reverbOutRamp;
    const int direction = fx.revOn ? 1 : -1;
    const float scale = 1.0f / (float) fxRampLength;

    if (! reverbMixRamp.isRamping() && q == (direction > 0 ? fxRampLength : 0))
    {
        // Settled: the mix and the fade give the same gains on every sample, a channel at a time.
        const auto [wetGain, dryGain] = reverbMixGains (juce::jlimit (0.0f, 1.0f, reverbMixRamp.target));
        const float fade = (float) q * scale;
        for (int c = 0; c < k2; ++c)
        {
            float* x = channels[c];
            const float* dry = effectDryBuffer.getReadPointer (c);
            if (q == 0)
                std::copy (dry, dry + n, x);
            else
                for (int i = 0; i < n; ++i)
                    x[i] = dry[i] + fade * (dryGain * dry[i] + wetGain * x[i] - dry[i]);
        }
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        q = juce::jlimit (0, fxRampLength, q + direction);
        const auto [wetGain, dryGain] = reverbMixGains (juce::jlimit (0.0f, 1.0f, reverbMixRamp.next()));

        for (int c = 0; c < k2; ++c)
        {
            const float d = effectDryBuffer.getSample (c, i);
            channels[c][i] = q == 0 ? d
                                    : d + (float) q * scale * (dryGain * d + wetGain * channels[c][i] - d);
        }
    }
    reverbOutRamp = q;
}

void AudioEngine::processDelay (float* const* channels, int numChannels, int numSamples, const DspSettings::Fx& fx)
{
    const int nc = std::min ({ numChannels, 2, effectDryBuffer.getNumChannels() });
    const int n = std::min (numSamples, effectDryBuffer.getNumSamples());

    delay.setTime (fx.delayMs);
    delay.setFeedback (juce::jlimit (0.0f, 1.0f, fx.delayRepeats));
    const float m = juce::jlimit (0.0f, 1.0f, fx.delayMix);

    if (fx.delayOn)
    {
        if (delayOutRamp == 0)
        {
            // Switched on from fully off: clean lines and a fresh input fade.
            delay.reset();
            delayInRamp = 0;
            delayMixRamp.prime (delayMixRamp.length, m);
        }
    }
    else if (delayOutRamp == 0)
    {
        return;
    }

    delayMixRamp.setTarget (m);

    for (int c = 0; c < nc; ++c)
        effectDryBuffer.copyFrom (c, 0, channels[c], n);

    // Raised-cosine input fade; fadeStart remembers where it began so the mix
    // below can take the same factor per sample.
    const int fadeStart = delayInRamp;
    const bool fading = fadeStart < effectRampLength;
    auto inputFade = [&] (int i) noexcept
    {
        return fading ? raisedCosine (std::min (fadeStart + i + 1, effectRampLength), effectRampLength) : 1.0f;
    };

    if (fading)
    {
        for (int i = 0; i < n && fadeStart + i < effectRampLength; ++i)
        {
            const float f = inputFade (i);
            for (int c = 0; c < nc; ++c)
                channels[c][i] *= f;
        }
        delayInRamp = std::min (fadeStart + n, effectRampLength);
    }

    delay.process (channels, nc, n);

    const int direction = fx.delayOn ? 1 : -1;
    const float scale = 1.0f / (float) fxRampLength;

    for (int i = 0; i < n; ++i)
    {
        delayOutRamp = juce::jlimit (0, fxRampLength, delayOutRamp + direction);
        const float mix = delayMixRamp.next();
        const float f = inputFade (i);
        const float g = (float) delayOutRamp * scale * mix;

        for (int c = 0; c < nc; ++c)
        {
            const float dry = effectDryBuffer.getSample (c, i);
            channels[c][i] = delayOutRamp == 0 ? dry : dry + g * (channels[c][i] - f * dry);
        }
    }
}

//==============================================================================
void AudioEngine::reset (bool keepEngaged)
{
    chorus.reset();
    delay.reset();
    reverb.reset();
    reverbDraining = false;
    drainSilentSamples = 0;

    if (keepEngaged)
    {
        chorusInRamp = delayInRamp = effectRampLength;
        reverbInRamp = reverbOutRamp > 0 ? effectRampLength : 0;
    }
    else
    {
        chorusInRamp = delayInRamp = reverbInRamp = 0;
    }
}

void AudioEngine::noteTransportStart()
{
    if (fxRampPosition == 0)
    {
        reset (false);
        restartFadeOut = 0;
        restartFadeIn = restartFadeLength;
        restartResetPending = false;
        return;
    }

    if (restartFadeOut <= 0 && ! restartResetPending)
    {
        // Fade out from wherever a fade-in in progress had got to.
        const int v = std::min (restartFadeLength, restartFadeIn);
        restartFadeOut = v;
        restartFadeIn = restartFadeLength;
        restartResetPending = v == 0;
    }
}

void AudioEngine::drainReverb (int numSamples, const DspSettings::Fx& fx)
{
    const int m = std::min (numSamples, drainBuffer.getNumSamples());
    if (m <= 0 || drainBuffer.getNumChannels() < 2)
        return;

    StageTimer timer (reverbSeconds);

    float* left = drainBuffer.getWritePointer (0);
    float* right = drainBuffer.getWritePointer (1);
    juce::FloatVectorOperations::clear (left, m);
    juce::FloatVectorOperations::clear (right, m);

    const float peak = reverb.process (left, right, right, m, fx.revMode, fx.revDecay);

    if (peak < drainThreshold)
        drainSilentSamples += m;
    else
        drainSilentSamples = 0;

    if (drainSilentSamples >= drainSilenceNeeded)
        reverbDraining = false;
}

void AudioEngine::feedSpectrumTaps (float* const* channels, int numChannels, int numSamples)
{
    const float scale = 1.0f / (float) numChannels;

    auto push = [] (SpectrumTap& tap, float value) noexcept
    {
        if (tap.writeIndex >= SpectrumTap::kSize)
        {
            // Publish only when the editor has taken the last frame; otherwise drop.
            if (! tap.ready.load (std::memory_order_acquire))
            {
                std::copy (std::begin (tap.ring), std::end (tap.ring), std::begin (tap.frame));
                tap.ready.store (true, std::memory_order_release);
            }
            tap.writeIndex = 0;
        }
        tap.ring[tap.writeIndex++] = value;
    };

    for (int i = 0; i < numSamples; ++i)
    {
        float before = 0.0f, after = 0.0f;
        for (int c = 0; c < numChannels; ++c)
        {
            before += dryBuffer.getSample (c, i);
            after += channels[c][i];
        }
        push (spectrumTaps[0], before * scale);
        push (spectrumTaps[1], after * scale);
    }
}

// Cuts the slot's source IR (head trim, tail trim), fades its end and hands it to the
// slot, which resamples, normalises and partitions it. Message thread only.
void AudioEngine::applySlotIR (int slot, bool tailTrimOn, bool headTrimOn, float fraction)
{
    if (slot != 0 && slot != 1)
        return;

    auto& target = slot == 0 ? slotA : slotB;
    const auto& source = target.sourceIr;

    const int start = headTrimOn ? std::max (0, target.headTrimOffset) : 0;
    const int total = source.getNumSamples();
    if (total <= 0 || start >= total)
        return;

    const int available = total - start;
    const double rate = target.sourceRate;
    int minLength = (int) (rate * 0.001);
    if (minLength < 17)
        minLength = 16;

    // A fraction that is not a number keeps the whole IR rather than an arbitrary cut.
    const double kept = tailTrimOn ? (std::isfinite (fraction) ? std::clamp ((double) fraction, 0.0, 1.0) : 1.0) : 1.0;
    const auto wanted = (int) std::lround ((double) available * kept);

    int length = wanted >= std::min (minLength, available) ? wanted : minLength;
    length = std::min (length, available);

    if (length == target.lastAppliedLength && start == target.lastAppliedStart)
        return;
    target.lastAppliedLength = length;
    target.lastAppliedStart = start;

    const int channelCount = source.getNumChannels();
    juce::AudioBuffer<float> cut (channelCount, length);
    for (int c = 0; c < channelCount; ++c)
        cut.copyFrom (c, 0, source, c, start, length);

    // Linear fade over the last 2 ms so that a trimmed tail ends without a click.
    const int fade = std::min ((int) (rate * 0.002), length);
    if (fade > 1)
    {
        const float step = 1.0f / (float) fade;
        for (int c = 0; c < channelCount; ++c)
        {
            auto* samples = cut.getWritePointer (c, length - fade);
            float g = 1.0f;
            for (int k = 0; k < fade; ++k)
            {
                samples[k] *= g;
                g -= step;
            }
        }
    }

    target.setImpulseResponse (cut.getArrayOfReadPointers(), channelCount, length, rate);
}
