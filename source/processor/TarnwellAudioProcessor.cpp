/*
 * Sets up the plug-in processor and answers the host about it: channel layouts, tail length,
 * bypass, saving and restoring state. The constructor wires the history callbacks, looks up the
 * raw parameter values and fills the decay memory, and only then attaches the listeners and loads
 * the default sound; the timer starts last. Parameter changes mostly end as atomic flags that the
 * timer works off on the message thread. Restoring splits on the leading bytes: binary XML goes to
 * the legacy import, everything else to the state document.
 */
#include "processor/TarnwellAudioProcessor.h"

#include "editor/TarnwellAudioProcessorEditor.h"

#include <cmath>

namespace
{
// The parameters whose changes the processor follows, in registration order.
const char* const kListenedParameterIds[] = {
    "trimOnA", "trimOnB",
    "hpfOnA", "hpfFreqA", "hpfSlopeA", "lpfOnA", "lpfFreqA", "lpfSlopeA", "phaseA", "muteA",
    "hpfOnB", "hpfFreqB", "hpfSlopeB", "lpfOnB", "lpfFreqB", "lpfSlopeB", "phaseB", "muteB",
    "mixAB", "revMode", "revDecay",
};

constexpr int kMaxRecentUserIrs = 50;

// Every processor of the process shares one preferences object; it dies with the last of them.
std::shared_ptr<tarnwell::AppPreferences> sharedPreferences()
{
    static juce::SpinLock lock;
    // Weak, so this static does not keep the preferences alive once the last processor has gone;
    // the next caller then builds a new object.
    static std::weak_ptr<tarnwell::AppPreferences> instance;

    // Held through the construction below, so two processors created at the same moment cannot
    // each make their own object.
    const juce::SpinLock::ScopedLockType sl (lock);
    if (auto existing = instance.lock())
        return existing;

    std::shared_ptr<tarnwell::AppPreferences> created (new tarnwell::AppPreferences());
    instance = created;
    return created;
}

} // namespace

//==============================================================================
TarnwellAudioProcessor::TarnwellAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PARAMS", tarnwell::createParameterLayout()),
      preferences (sharedPreferences()),
      updateChecker (tarnwell::updateConfig (tarnwell::kProductVersion, *preferences)),
      isStandalone (wrapperType == wrapperType_Standalone),
      history ([this] { return captureSoundTree(); },
               [this] (const juce::ValueTree& tree) { applySoundTree (tree); },
               4, 64, 12)
{
    // A committed history change counts both as a sound change and as a history change; onChanged
    // below counts for the registers alone.
    history.onChange = [this] (quillstrand::appkit::CompareHistory::Reason)
    {
        soundChangeCount.fetch_add (1);
        historyChangeCount.fetch_add (1);
    };
    history.onChanged = [this] { registerChangeCount.fetch_add (1); };
    history.onRegisterCount = [] (int, int) {};
    formatManager.registerBasicFormats();

    writeDefaultStateProperties (parameters.state);
    setLatencySamples (0);

    // Rows follow kParamSpecs, so an index into that table also finds the live value here.
    for (int row = 0; row < tarnwell::kParamCount; ++row)
        rawParameterValues[(size_t) row] = parameters.getRawParameterValue (tarnwell::kParamSpecs[row].id);

    chorusOnValue = parameters.getRawParameterValue ("chorusOn");
    delayOnValue = parameters.getRawParameterValue ("delayOn");
    revOnValue = parameters.getRawParameterValue ("revOn");
    revDecayValue = parameters.getRawParameterValue ("revDecay");
    delayTimeValue = parameters.getRawParameterValue ("delayTime");
    revModeValue = parameters.getRawParameterValue ("revMode");
    phaseAValue = parameters.getRawParameterValue ("phaseA");
    trimOnValues = { parameters.getRawParameterValue ("trimOnA"), parameters.getRawParameterValue ("trimOnB") };
    bypassParameter = parameters.getParameter ("bypass");

    // Runs before the listeners are attached, so no parameter callback can start a decay sync
    // ahead of it.
    reloadDecayMemory();

    for (auto* id : kListenedParameterIds)
        parameters.addParameterListener (id, this);

    juce::String storedRecent;
    // Without preferences or a settings file the stored text stays empty, and so does the list.
    if (auto* settings = preferences != nullptr ? preferences->getUserSettings() : nullptr)
        storedRecent = settings->getValue ("userIRs");
    recentUserIrs = juce::StringArray::fromLines (storedRecent);
    recentUserIrs.removeEmptyStrings (true);
    // The list is newest first, so cutting the end drops the oldest: of 53 entries, the 3 from
    // index 50 on go.
    if (recentUserIrs.size() > kMaxRecentUserIrs)
        recentUserIrs.removeRange (kMaxRecentUserIrs, recentUserIrs.size() - kMaxRecentUserIrs);

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // Where file names ignore case, both spellings reach the same folder; addIfNotAlreadyThere
    // below then keeps one entry per file.
    const juce::File guitarRoots[] = { home.getChildFile ("samples").getChildFile ("Halvorne"),
                                       home.getChildFile ("Samples").getChildFile ("Halvorne"),
                                       home.getChildFile ("quillstrand").getChildFile ("Halvorne"),
                                       home.getChildFile ("Quillstrand").getChildFile ("Halvorne") };
    // The bass folders lie inside the guitar roots, but findLoopFiles does not descend, so bass
    // loops stay out of the guitar list.
    const juce::File bassRoots[] = { guitarRoots[0].getChildFile ("bass"), guitarRoots[1].getChildFile ("bass"),
                                     guitarRoots[2].getChildFile ("bass"), guitarRoots[3].getChildFile ("bass") };
    guitarLoops.clear();
    bassLoops.clear();
    if (isStandalone)
    {
        for (const auto& f : tarnwell::findLoopFiles (guitarRoots, 4))
            guitarLoops.addIfNotAlreadyThere (f);
        for (const auto& f : tarnwell::findLoopFiles (bassRoots, 4))
            bassLoops.addIfNotAlreadyThere (f);
    }

    loadDefaultPreset();

    startTimerHz (30);
}

TarnwellAudioProcessor::~TarnwellAudioProcessor()
{
    // Stopped first so that no callback meets a half-destroyed processor. The listeners go next,
    // since the parameter state holds plain pointers to this object.
    stopTimer();
    for (auto* id : kListenedParameterIds)
        parameters.removeParameterListener (id, this);
}

//==============================================================================
const juce::String TarnwellAudioProcessor::getName() const { return "Halvorne"; }
bool TarnwellAudioProcessor::acceptsMidi() const { return false; }
bool TarnwellAudioProcessor::producesMidi() const { return false; }
bool TarnwellAudioProcessor::isMidiEffect() const { return false; }
bool TarnwellAudioProcessor::hasEditor() const { return true; }
// One rather than none, because some hosts cope badly with zero programs.
int TarnwellAudioProcessor::getNumPrograms() { return 1; }
int TarnwellAudioProcessor::getCurrentProgram() { return 0; }
void TarnwellAudioProcessor::setCurrentProgram (int) {}
const juce::String TarnwellAudioProcessor::getProgramName (int) { return {}; }
void TarnwellAudioProcessor::changeProgramName (int, const juce::String&) {}

juce::AudioProcessorParameter* TarnwellAudioProcessor::getBypassParameter() const
{
    return bypassParameter;
}

juce::AudioProcessorEditor* TarnwellAudioProcessor::createEditor()
{
    return new TarnwellAudioProcessorEditor (*this);
}

double TarnwellAudioProcessor::getTailLengthSeconds() const
{
    // Switches are stored as floats, hence the 0.5 threshold; a parameter that was not found
    // counts as off.
    const auto isOn = [] (const std::atomic<float>* value)
    {
        return value != nullptr && value->load (std::memory_order_relaxed) > 0.5f;
    };

    // The tails of the active effects add up. With FX off none counts, whatever the single
    // switches say.
    double effects = 0.0;
    if (cachedFxOn.load (std::memory_order_relaxed))
    {
        if (isOn (chorusOnValue))
            effects += (double) Chorus::tailSeconds;

        if (isOn (delayOnValue))
            effects += std::min (30.0, delayTailSeconds());

        if (isOn (revOnValue))
        {
            float decay = revDecayValue != nullptr ? revDecayValue->load (std::memory_order_relaxed) : 2.0f;
            // The finite check has to come first: NaN fails both comparisons in jlimit and would
            // pass through. An infinite decay also becomes 2 s, not the 10 s limit.
            decay = std::isfinite (decay) ? juce::jlimit (0.25f, 10.0f, decay) : 2.0f;
            // A decay of 2 s gives 2.5 * 2 + 0.5 = 5.5 s; with a 1 s IR and no other effect the
            // total is 1 + 0.5 + 5.5 = 7 s.
            effects += 2.5 * (double) decay + 0.5;
        }
    }
    return irTailSeconds.load() + 0.5 + effects;
}

void TarnwellAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // If the writer yields no text the host gets an empty block, which setStateInformation ignores
    // when it comes back.
    const auto text = StateDocument::writeToml (buildStateDocument (false), true);
    if (text.empty())
        destData.reset();
    else
        destData.replaceAll (text.data(), text.size());
}

void TarnwellAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    // Legacy binary XML that the import refuses changes nothing either.
    if (tarnwell::startsAsBinaryXml (data, (size_t) sizeInBytes))
    {
        if (auto xml = tarnwell::readLegacyXml (data, (size_t) sizeInBytes))
            setLegacyState (*xml);
        // Returns whether or not the import succeeded, so binary XML never reaches the document
        // reader.
        return;
    }

    // A document that does not validate changes nothing; the host gets no report.
    juce::ignoreUnused (loadStateDocument (data, (size_t) sizeInBytes, true));
}

std::optional<LoadError> TarnwellAudioProcessor::restoreState (const void* data, size_t size)
{
    if (data != nullptr && tarnwell::startsAsBinaryXml (data, size))
    {
        auto error = importLegacyPreset (data, size);
        // The preset import is reused for whole states, so only its "not ours" answer is renamed;
        // other refusals pass through unchanged.
        if (error.has_value() && error->error == "NotAPreset")
            error->error = "NotAState";
        return error;
    }
    return loadStateDocument (data, size, true);
}

bool TarnwellAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    const auto input = layouts.getMainInputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    // Mono to mono and stereo to stereo pass; mono in with stereo out is refused, and so is a
    // disabled input.
    return input == output;
}

void TarnwellAudioProcessor::parameterChanged (const juce::String& parameterID, float)
{
    if (parameterID == "trimOnA")
    {
        trimDirtyA.store (true);
    }
    else if (parameterID == "trimOnB")
    {
        trimDirtyB.store (true);
    }
    else if (parameterID == "revMode" || parameterID == "revDecay")
    {
        // This may be called on the audio thread, so the sync runs directly only on the message
        // thread; elsewhere a flag leaves it to the timer.
        if (juce::MessageManager::existsAndIsCurrentThread())
        {
            // While a sound is being applied it brings its own mode and decay, and a sync halfway
            // could replace that decay with the remembered one.
            if (! decaySyncSuppressed)
                syncReverbDecayForMode();
        }
        else
        {
            decaySyncPending.store (true);
        }
    }
    else
    {
        // What remains is the filters, phase, mute and mix, which request a new response curve.
        // Repeated changes before the timer looks merge into one request.
        curveRequest.store (true);
    }
}

void TarnwellAudioProcessor::selectRegister (int index)
{
    // Refusals are silent: the caller gets no result and no counter moves here.
    if (index < 0 || index >= history.registerCount || index == history.active || history.busy)
        return;

    history.select (index);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The class is 64-byte aligned; aligned new and the virtual deleting destructor keep that.
    return new TarnwellAudioProcessor();
}
