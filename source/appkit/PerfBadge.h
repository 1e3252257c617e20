#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace quillstrand::appkit
{

// The toolbar's small latency and DSP-load readout. The product pushes the
// values in; a click calls onClick, or opens the badge's own panel without one.
class PerfBadge : public juce::Component,
                  public juce::SettableTooltipClient
{
public:
    struct StageConfig
    {
        struct Row
        {
            juce::String name;
            juce::Colour colour;
        };

        std::vector<Row> rows;
        juce::String title { "DSP load" };
        juce::String hint;
        juce::Colour colour { 0xffd8d8d8 };
    };

    // The badge's own detail panel: latency and one bar per configured row.
    class Panel : public juce::Component,
                  private juce::Timer
    {
    public:
        explicit Panel (PerfBadge& badge);

        // The latency line: samples, milliseconds and whether the host compensates.
        juce::String latencyText() const;

        void paint (juce::Graphics& g) override;

        // One 20 Hz step: repaints only when a value the panel draws has moved.
        void tick();

    private:
        void timerCallback() override { tick(); }
        std::vector<float> shownValues() const;
        void drawRow (juce::Graphics& g, juce::Rectangle<float> row, const juce::String& label,
                      juce::Colour colour, float value, bool bold) const;

        juce::Component::SafePointer<PerfBadge> badge;
        std::vector<StageConfig::Row> rows;
        juce::String title, hint;
        juce::Colour colour;
        std::vector<float> lastShown;
    };

    explicit PerfBadge (const StageConfig& config);

    // Readout colour for a load in percent: grey, amber from 50, red from 80.
    static juce::Colour loadColour (float loadPercent);
    juce::String readoutText() const;

    // Takes the values the readout shows; repaints only when its text or colour changes.
    void setReadout (int newLatencySamples, float newLatencyMs, float newLoad);

    const StageConfig& getConfig() const noexcept { return config; }

    std::function<void()> onClick;
    int latencySamples = 0;
    float latencyMs = 0.0f;
    float load = 0.0f; // percent
    std::vector<float> stageLoads; // percent, one per row

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    StageConfig config;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PerfBadge)
};

} // namespace quillstrand::appkit
