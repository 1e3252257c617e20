// Stand-ins for the legacy state import and the default preset until those land.

#include "processor/TarnwellAudioProcessor.h"

void TarnwellAudioProcessor::setLegacyState (const juce::XmlElement&)
{
    // Placeholder: legacy states are not imported yet.
}

void TarnwellAudioProcessor::loadDefaultPreset()
{
    // Placeholder: the fallback sound's parameter values and flags only; no IRs, no history reset.
    // Parameters already at their default are left alone, so that a value does not
    // drift through a normalised round trip.
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (ranged->getValue() != ranged->getDefaultValue())
                ranged->setValueNotifyingHost (ranged->getDefaultValue());

    if (auto* highPassA = parameters.getParameter ("hpfOnA"))
        highPassA->setValueNotifyingHost (1.0f);

    setHeadTrim (true);
    setTwoIrs (false);
    setAmpOn (false);
    setFxOn (false);

    soundChangeCount.fetch_add (1);
    historyChangeCount.fetch_add (1);
    presetMeta = PresetMeta {};
    presetMeta.name = "Default";
    presetIsFactory = true;
}
