// The processor's block path, preparation, release, reset and 30 Hz timer.

#include "processor/TarnwellAudioProcessor.h"

#include "convolution/ResponseCurve.h"
#include "processor/DiLoop.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace
{
using Clock = std::chrono::steady_clock;

bool isOn (const std::atomic<float>* value) noexcept
{
    return value != nullptr && value->load (std::memory_order_relaxed) > 0.5f;
}

// The output fade-in after a preparation or release: armed, it waits for the
// first audible sample and starts a linear ramp from silence there.
void applySoftStart (juce::AudioBuffer<float>& buffer, bool& armed, float& gain, float step) noexcept
{
    const int numChannels = buffer.getNumChannels();
    const int n = buffer.getNumSamples();
    float* const* channels = buffer.getArrayOfWritePointers();
    int start = 0;

    if (armed)
    {
        // The outer loop runs over time and the inner one over channels, so first is the earliest
        // sample at which some channel rises above 1e-5, not the first hit in channel 0.
        int first = -1;
        for (int i = 0; i < n && first < 0; ++i)
            for (int c = 0; c < numChannels; ++c)
                if (std::abs (channels[c][i]) > 1e-5f)
                {
                    first = i;
                    break;
                }

        // A block without an audible sample passes unscaled and leaves the fade armed for the next
        // one.
        if (first < 0)
            return;

        armed = false;
        // While armed the gain rests at 1, so it has to drop to 0 here or the loop below would not
        // run at all.
        gain = 0.0f;
        start = first;
    }

    // The gain is kept between calls, so the ramp can span several blocks. Once it has reached 1
    // the loop ends at its first test and the block is left alone.
    for (int i = start; i < n && gain < 1.0f; ++i)
    {
        for (int c = 0; c < numChannels; ++c)
            channels[c][i] *= gain;
        gain = std::min (gain + step, 1.0f);
    }
}
// The last prepared IR of a slot, as the slot keeps it after its commit.
std::vector<std::vector<float>> preparedIr (const IrSlot& slot)
{
    std::vector<std::vector<float>> channels;
    // The channel table may be larger than the number of channels in use, so the smaller count
    // wins, and likewise the stored length is held within the samples that exist.
    const int count = std::min ((int) slot.pendingIr.channels.size(), slot.pendingIr.numChannels);
    for (int c = 0; c < count; ++c)
    {
        const auto& source = slot.pendingIr.channels[(size_t) c];
        channels.emplace_back (source.begin(), source.begin() + std::clamp (slot.pendingIr.length, 0, (int) source.size()));
    }
    return channels;
}

// The two-IR response curve: how far the coherent blend of both cabinets lies
// above or below their power sum, in dB. Empty when only one cabinet is heard.
std::vector<double> blendCurve (TarnwellAudioProcessor& p)
{
    std::vector<double> result;
    if (p.engine.sampleRate <= 0.0)
        return result;

    DspSettings s;
    p.captureDspSettings (s);

    const float m = s.slotA.mute ? 1.0f : ((s.twoIrs && s.slotBReady && ! s.slotB.mute) ? s.mix : 0.0f);
    const float weightA = (1.0f - m) * s.slotA.level;
    const float weightB = m * s.slotB.level;

    if (weightA < 1e-4f || weightB < 1e-4f)
        return result;

    const double rate = p.engine.sampleRate;
    const auto rA = renderIrForDisplay (preparedIr (p.engine.slotA), s.slotA, weightA, rate);
    const auto rB = renderIrForDisplay (preparedIr (p.engine.slotB), s.slotB, weightB, rate);
    if (rA.empty() || rB.empty())
        return result;

    // The IRs may differ in length. The sum takes the longer length, and the shorter IR simply
    // adds nothing past its end.
    std::vector<float> sum (std::max (rA.size(), rB.size()), 0.0f);
    for (size_t i = 0; i < rA.size(); ++i)
        sum[i] += rA[i];
    for (size_t i = 0; i < rB.size(); ++i)
        sum[i] += rB[i];

    ResponseSpec spec;
    spec.minHz = 20.0;
    spec.maxHz = 20000.0;
    spec.numPoints = 256;
    spec.bandsPerOctave = 12.0;
    spec.minFftSize = 8192;
    // The three curves are subtracted from one another below, so they have to keep a common level
    // reference.
    spec.normalise = false;

    const auto both = computeIrResponse (sum.data(), sum.size(), rate, spec);
    const auto onlyA = computeIrResponse (rA.data(), rA.size(), rate, spec);
    const auto onlyB = computeIrResponse (rB.data(), rB.size(), rate, spec);
    if (both.empty() || onlyA.empty() || onlyB.empty())
        return result;

    result.resize (both.size());
    for (size_t i = 0; i < both.size(); ++i)
    {
        // The dB values are turned back into power before they are added. Two cabinets at 0 dB
        // give a power of 2, or 3.01 dB; if they add fully in phase the blend reads 6.02 dB, and
        // the result is +3.01 dB. Cancellation gives negative values.
        double power = 0.0;
        const bool any = i < onlyA.size() || i < onlyB.size();
        if (i < onlyA.size())
            power += std::pow (10.0, onlyA[i] / 10.0);
        if (i < onlyB.size())
            power += std::pow (10.0, onlyB[i] / 10.0);

        // The power threshold keeps the logarithm away from zero; such points are drawn as 0 dB.
        result[i] = (any && power > 1e-19) ? both[i] - 10.0 * std::log10 (power) : 0.0;
    }
    return result;
}
} // namespace

//==============================================================================
void TarnwellAudioProcessor::captureDspSettings (DspSettings& out) const
{
    // The flags are separate relaxed loads, so a change on another thread during the capture may
    // show up in some flags and not yet in others.
    tarnwell::DspFlags flags;
    flags.slotAReady = slotReady[0].load (std::memory_order_relaxed);
    flags.slotBReady = slotReady[1].load (std::memory_order_relaxed);
    flags.twoIrs = cachedTwoIrs.load (std::memory_order_relaxed);
    flags.ampOn = cachedAmpOn.load (std::memory_order_relaxed);
    flags.fxOn = cachedFxOn.load (std::memory_order_relaxed);
    flags.nonRealtime = nonRealtime.load (std::memory_order_relaxed);
    tarnwell::fillDspSettings (out, rawParameterValues.data(), flags);
}

void TarnwellAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processAudio (buffer, false);
}

// Bypass takes the same path with the bypass setting forced on, so tempo tracking, input routing,
// the output fade-in and the load figures carry on.
void TarnwellAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processAudio (buffer, true);
}

void TarnwellAudioProcessor::processAudio (juce::AudioBuffer<float>& buffer, bool forceBypass)
{
    const juce::ScopedNoDenormals noDenormals;
    const auto t0 = Clock::now();

    const int n = buffer.getNumSamples();
    const int bufferChannels = buffer.getNumChannels();
    const int inputs = std::min (getTotalNumInputChannels(), bufferChannels);
    const int outputs = std::min (getTotalNumOutputChannels(), bufferChannels);

    // The host may hand over output channels that have no matching input with stale contents, so
    // they are silenced before anything reads them.
    for (int c = inputs; c < outputs; ++c)
        buffer.clear (c, 0, n);

    const int mono = cachedInputSource.load (std::memory_order_relaxed);
    DspSettings s;
    captureDspSettings (s);
    s.monoInput = mono != 0;

    // Between a reverb mode change and the message thread's decay sync, the new
    // mode plays with its own remembered decay until "revDecay" moves.
    s.fx.revDecay = tarnwell::decayForPendingMode (s.fx.revMode, s.fx.revDecay, reverbMode.load (std::memory_order_relaxed),
                                                   modeDecays[(size_t) s.fx.revMode].load (std::memory_order_relaxed),
                                                   pendingReverbMode, pendingReverbDecay);

    if (forceBypass)
        s.bypass = true;

    // Tempo.
    double bpm = 120.0;
    if (isStandalone)
    {
        bpm = tempo.load (std::memory_order_relaxed);
    }
    else if (auto* playHead = getPlayHead())
    {
        if (const auto position = playHead->getPosition())
        {
            if (const auto hostBpm = position->getBpm(); hostBpm.hasValue() && *hostBpm > 0.0 && std::isfinite (*hostBpm))
                bpm = *hostBpm;

            const bool playing = position->getIsPlaying();
            // Only a change from stopped (0) to playing counts as a start. After a preparation the
            // state is -1, so a transport that is already running does not trigger the effects'
            // restart fade. Blocks without a position leave the state as it was.
            if (playing && lastTransportState == 0)
                engine.noteTransportStart();
            lastTransportState = playing ? 1 : 0;
        }
    }
    tempoInUse.store (bpm, std::memory_order_relaxed);

    // This has to follow the tempo section, because the delay time is worked out from bpm. A
    // missing parameter is passed on as NaN.
    s.fx.delayMs = tarnwell::delayTimeMs (delayTimeValue != nullptr ? delayTimeValue->load (std::memory_order_relaxed)
                                                                    : std::numeric_limits<float>::quiet_NaN(),
                                          bpm);

    // DI loop in place of the input (standalone only). The lock is only tried:
    // while the message thread swaps the loop, this block keeps the live input.
    if (isStandalone && loopPlaying.load (std::memory_order_relaxed))
    {
        buffer.setNotClear();

        if (n > 0 && inputs > 0 && loopPlaying.load (std::memory_order_relaxed) && loopLock.tryEnter())
        {
            // The step is in file samples per host sample: a 44100 Hz loop at a 48000 Hz host rate
            // advances by 0.91875 a sample.
            if (loopBuffer.getNumSamples() > 1 && loopHostRate > 0.0)
                loopPosition = tarnwell::playLoop (loopBuffer, loopPosition, loopFileRate / loopHostRate,
                                                   buffer.getArrayOfWritePointers(), inputs, n);
            loopLock.exit();
        }
    }

    // Input routing: "Left" or "Right" feeds both of the first two channels.
    if (n > 0 && inputs > 1)
    {
        // The routing comes after the DI loop, so the loop is routed just like the live input.
        if (mono == 1)
            buffer.copyFrom (1, 0, buffer, 0, 0, n);
        else if (mono == 2)
            buffer.copyFrom (0, 0, buffer, 1, 0, n);
    }

    // Cleared even if the engine is not run below, so that the load figures cannot repeat the
    // previous block's times.
    engine.ampSeconds = engine.cabASeconds = engine.cabBSeconds = 0.0;
    engine.chorusSeconds = engine.delaySeconds = engine.reverbSeconds = 0.0;

    // Render in chunks no longer than the prepared block. The chunks refer to the
    // host's memory through a table on the stack, so nothing is allocated.
    const int nCh = std::min (inputs, engine.preparedChannels());
    const int block = engine.preparedBlockSize();
    float* const* hostChannels = buffer.getArrayOfWritePointers();
    const bool offline = isNonRealtime();

    if (block > 0 && nCh > 0 && hostChannels != nullptr)
    {
        // Read after the transport check above, which may have started a fade-out in this very
        // block.
        const int countdown = engine.restartFadeOut;

        // A block that fits is still split when the fade-out ends inside it. With 512 samples, a
        // prepared size of 512 and a countdown of 200, the chunks are 200 and then 312 samples
        // long.
        if (n > block || (countdown > 0 && countdown < n))
        {
            float* chunk[AudioEngine::kMaxChannels];
            float peakIn = 0.0f, peakOut = 0.0f;

            for (int start = 0; start < n;)
            {
                const int length = AudioEngine::nextChunkLength (n - start, block, engine.restartFadeOut);
                for (int c = 0; c < nCh; ++c)
                    chunk[c] = hostChannels[c] + start;

                engine.process (chunk, nCh, length, s, offline);
                // The peaks are gathered over the chunks and stored back after the loop, so that
                // the block's highest level is kept and not just that of its last chunk.
                peakIn = std::max (peakIn, engine.peakIn.load (std::memory_order_relaxed));
                peakOut = std::max (peakOut, engine.peakOut.load (std::memory_order_relaxed));
                start += length;
            }

            engine.peakIn.store (peakIn, std::memory_order_relaxed);
            engine.peakOut.store (peakOut, std::memory_order_relaxed);
        }
        else
        {
            engine.process (hostChannels, nCh, n, s, offline);
        }
    }

    // Applied to the whole host buffer after the engine, so it also covers channels the engine did
    // not process.
    applySoftStart (buffer, softStartArmed, softStartGain, softStartStep);

    const double elapsed = std::chrono::duration<double> (Clock::now() - t0).count();
    // The order of the entries has to match the stage indices of LoadStats; the last one is filled
    // in below.
    double stages[quillstrand::appkit::LoadStats::numChainStages] = {
        engine.cabASeconds, engine.cabBSeconds, engine.ampSeconds,
        engine.chorusSeconds, engine.delaySeconds, engine.reverbSeconds, 0.0
    };
    double measured = 0.0;
    for (int i = 0; i < quillstrand::appkit::LoadStats::other; ++i)
        measured += stages[i];
    // What the stages did not account for. With 1.0 ms elapsed and 0.7 ms measured, 0.3 ms is
    // left. The limit at 0 absorbs rounding between the separate time measurements.
    stages[quillstrand::appkit::LoadStats::other] = std::max (0.0, elapsed - measured);

    loadStats.addBlock (stages, elapsed, n);
}

//==============================================================================
void TarnwellAudioProcessor::prepareToPlay (double rate, int samplesPerBlock)
{
    const int channels = getTotalNumOutputChannels();

    sampleRate = rate;
    // Stored before the settings are captured, because captureDspSettings reads this flag.
    nonRealtime.store (isNonRealtime(), std::memory_order_relaxed);

    DspSettings s;
    captureDspSettings (s);

    engine.prepare (rate, samplesPerBlock, channels, s);
    loadStats.prepare (rate, samplesPerBlock);

    // The IRs again at the new rate, from the samples as read.
    for (int slot = 0; slot < 2; ++slot)
    {
        if (slotRefs[(size_t) slot].status == SlotRef::Empty)
            continue;

        const auto& irSlot = slot == 0 ? engine.slotA : engine.slotB;
        // A slot that still holds its source samples is just cut again for the new rate; otherwise
        // its IR is loaded anew.
        if (irSlot.sourceIr.getNumSamples() > 0)
        {
            engine.applySlotIR (slot, isOn (trimOnValues[(size_t) slot]), isHeadTrimOn(), slotRefs[(size_t) slot].trim);
            curveRequest.store (true);
            updateIrTailSeconds();
        }
        else
        {
            // A copy, so changes to the slot's entry during the load cannot alter the argument.
            auto ref = slotRefs[(size_t) slot];
            loadSlotIr (slot, ref);
        }
    }

    // Set after the engine and the slots are ready, since the timer and reset leave the engine
    // alone until then.
    prepared.store (true);

    {
        const juce::SpinLock::ScopedLockType lock (loopLock);
        loopHostRate = rate > 0.0 && std::isfinite (rate) ? rate : 48000.0;
        loopPosition = 0.0;
    }

    // Arms the 30 ms fade-in. At 48000 Hz the step is 1/1440. An unusable rate gives a step of 1,
    // which reaches full gain after one sample.
    softStartArmed = true;
    softStartGain = 1.0f;
    softStartStep = rate > 0.0 && std::isfinite (rate) ? (float) (1.0 / (0.03 * rate)) : 1.0f;
    lastTransportState = -1;
}

void TarnwellAudioProcessor::releaseResources()
{
    // Cleared before the engine is released, so that a later timer tick or reset skips it.
    prepared.store (false);
    engine.release();
    softStartArmed = true;
    softStartGain = 1.0f;
}

void TarnwellAudioProcessor::reset()
{
    // Holding the callback lock keeps the audio callback out while the engine's state is being
    // cleared.
    const juce::ScopedLock lock (getCallbackLock());

    if (prepared.load())
        engine.clearAudioState();
}

double TarnwellAudioProcessor::delayTailSeconds() const
{
    return engine.delay.getTailSeconds();
}

//==============================================================================
void TarnwellAudioProcessor::timerCallback()
{
    // The exchange comes first in the condition, so a request that arrives while the sync is
    // suppressed is used up and not carried out later. This step also works before the processor
    // is prepared.
    if (decaySyncPending.exchange (false) && ! decaySyncSuppressed)
        syncReverbDecayForMode();

    if (! prepared.load())
        return;

    std::atomic<bool>* trimDirty[2] = { &trimDirtyA, &trimDirtyB };
    for (int slot = 0; slot < 2; ++slot)
    {
        // The flag is cleared before the trim is applied; a change made in the meantime sets it
        // again and is picked up on the next tick.
        if (trimDirty[slot]->exchange (false))
        {
            engine.applySlotIR (slot, isOn (trimOnValues[(size_t) slot]), isHeadTrimOn(), slotRefs[(size_t) slot].trim);
            curveRequest.store (true);
            updateIrTailSeconds();
        }
    }

    // Committed before the curve is considered, because the curve reads the IRs the slots keep
    // after their commit.
    engine.slotA.commitPendingIr();
    engine.slotB.commitPendingIr();

    // The curve is rebuilt on the second tick after the last request.
    if (curveRequest.exchange (false))
    {
        // This tick sets the count to 2, the next brings it to 1 and the one after to 0, which
        // rebuilds the curve. A new request in between starts the count again, so a dragged
        // control does not cause a rebuild on each tick.
        curveDebounce = 2;
        return;
    }

    if (curveDebounce < 1 || --curveDebounce != 0)
        return;

    const bool wanted = editorPresent.load() && prepared.load()
                        && slotRefs[0].status == SlotRef::Ready && slotRefs[1].status == SlotRef::Ready;
    auto result = wanted ? blendCurve (*this) : std::vector<double>();

    // Going from no curve to no curve is not a change, so the change count stays put.
    if (result.empty() && curvePoints.empty())
        return;

    curvePoints = std::move (result);
    if (curvePoints.empty())
        curvePoints.shrink_to_fit();
    // Raised once the new points are in place, so that a changed count goes with finished data.
    curveChangeCount.fetch_add (1);
}

// The longer of the two IRs as applied (after trimming), at least 10 ms.
void TarnwellAudioProcessor::updateIrTailSeconds()
{
    // The applied length is counted at the source rate, not the host rate: 22050 samples of a
    // 44100 Hz IR last 0.5 s. A slot that is not ready, or has nothing applied, contributes 0.
    auto appliedSeconds = [this] (int slot)
    {
        const auto& irSlot = slot == 0 ? engine.slotA : engine.slotB;
        if (slotRefs[(size_t) slot].status == SlotRef::Ready && irSlot.lastAppliedLength > 0 && irSlot.sourceRate > 0.0)
            return irSlot.lastAppliedLength / irSlot.sourceRate;
        return 0.0;
    };

    irTailSeconds.exchange (std::max ({ appliedSeconds (0), appliedSeconds (1), 0.01 }));
}
