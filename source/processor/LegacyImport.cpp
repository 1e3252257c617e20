#include "processor/TarnwellAudioProcessor.h"

void TarnwellAudioProcessor::setLegacyState (const juce::XmlElement&)
{
    // Placeholder: legacy states are not imported yet.
}
