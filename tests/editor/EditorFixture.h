#pragma once

#include "editor/TarnwellAudioProcessorEditor.h"
#include "processor/TarnwellAudioProcessor.h"

#include <functional>
#include <memory>
#include <vector>

// The editor's tests open the whole window through this fixture; the widget tests
// beside them need only widgettest's painting and mouse helpers.
namespace editortest
{
// A processor and its editor, the window preferences cleared, then set as the test
// asks before the editor opens.
struct EditorFixture
{
    explicit EditorFixture (std::function<void (juce::PropertiesFile&)> preferences = {},
                            juce::AudioProcessor::WrapperType wrapper = juce::AudioProcessor::wrapperType_Standalone,
                            std::function<void (TarnwellAudioProcessor&)> beforeEditor = {})
    {
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = wrapper;
        juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
        processor = std::make_unique<TarnwellAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;
        if (auto* settings = processor->preferences->getUserSettings())
        {
            for (const auto* key : { "zoom", "windowLow", "spectrumOn" })
                settings->removeValue (key);
            if (preferences)
                preferences (*settings);
        }
        if (beforeEditor)
            beforeEditor (*processor);
        editor = std::make_unique<TarnwellAudioProcessorEditor> (*processor);
    }

    ~EditorFixture()
    {
        editor.reset();
        processor.reset();
    }

    float raw (const char* id) const { return processor->parameters.getRawParameterValue (id)->load(); }

    void setRaw (const char* id, float value)
    {
        auto* parameter = processor->parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // Runs the editor's refresh timer by hand, count times.
    void tick (int count = 1)
    {
        for (int i = 0; i < count; ++i)
            editor->timerCallback();
    }

    // Every descendant of a type, in child order, depth first.
    template <typename Type>
    std::vector<Type*> all (juce::Component* from = nullptr)
    {
        std::vector<Type*> found;
        std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
        {
            for (auto* child : c.getChildren())
            {
                if (auto* typed = dynamic_cast<Type*> (child))
                    found.push_back (typed);
                visit (*child);
            }
        };
        visit (from != nullptr ? *from : *editor);
        return found;
    }

    // The first descendant of a type whose tooltip starts so.
    template <typename Type>
    Type* withTooltip (const juce::String& start)
    {
        for (auto* c : all<Type>())
            if (auto* client = dynamic_cast<juce::TooltipClient*> (c))
                if (client->getTooltip().startsWith (start))
                    return c;
        return nullptr;
    }

    // The editor's own children of a type, in child order (not those inside the slot
    // panels or the header).
    template <typename Type>
    std::vector<Type*> own()
    {
        std::vector<Type*> found;
        for (auto* child : editor->getChildren())
            if (auto* typed = dynamic_cast<Type*> (child))
                found.push_back (typed);
        return found;
    }

    SlotComponent& slot (int index) { return *own<SlotComponent>()[(size_t) index]; }

    std::unique_ptr<TarnwellAudioProcessor> processor;
    std::unique_ptr<TarnwellAudioProcessorEditor> editor;
};
} // namespace editortest
