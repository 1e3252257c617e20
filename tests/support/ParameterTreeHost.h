/*
 * Gives tests a bare audio processor whose one working part is its parameter tree; the overrides
 * do nothing or return fixed answers. Tests reach parameters by id through the accessors, whose
 * references point into the tree and so must not outlive the host.
 */
#pragma once

#include "processor/ExactFloatParameter.h"
#include "processor/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <stdexcept>
#include <string>

// The parameter layout in a parameter tree, as the processor holds it, without the
// processor's other parts.
struct ParameterTreeHost : juce::AudioProcessor
{
    // The tree adds its parameters to the processor it is given, which works here because the
    // AudioProcessor base is constructed before the members.
    ParameterTreeHost() : tree (*this, nullptr, "PARAMS", tarnwell::createParameterLayout()) {}

    const juce::String getName() const override { return "ParameterTreeHost"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    // Throws on an unknown id, so a mistyped one is reported by name instead of dereferencing
    // null.
    juce::RangedAudioParameter& param (const char* id)
    {
        auto* p = tree.getParameter (id);
        if (p == nullptr)
            throw std::runtime_error (std::string ("no parameter ") + id);
        return *p;
    }

    tarnwell::ExactFloatParameter& exact (const char* id)
    {
        auto* p = tarnwell::findExactParameter (tree, id);
        if (p == nullptr)
            throw std::runtime_error (std::string ("no continuous parameter ") + id);
        return *p;
    }

    // Loads the atomic that the tree keeps for the id: the value in the parameter's own range, not
    // normalised to 0..1. The id must be in the layout.
    float raw (const char* id) const { return tree.getRawParameterValue (id)->load(); }

    juce::AudioProcessorValueTreeState tree;
};
