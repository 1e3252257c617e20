#pragma once

#include "appkit/LoadStats.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace quillstrand::appkit
{

// The DSP-load detail panel: per-stage mean and worst load, the last 12
// seconds of the total, the overrun count, RESET and COPY. Reads the
// processor's statistics directly, without a lock.
class LoadPanel : public juce::Component,
                  private juce::Timer
{
public:
    struct Config
    {
        juce::String title { "Product" };
        juce::StringArray stageNames;
        juce::String heading { "DSP LOAD" };
        juce::String columns { "MEAN / WORST" };
        juce::String totalLabel { "TOTAL" };
        juce::Colour text { 0xffdedde8 };
        juce::Colour dim { 0x99ffffff };
        juce::Colour faint { 0x5cffffff };
        juce::Colour historyBackground { 0xff08080d };
        juce::Colour buttonFill { 0xff191926 };
        juce::Colour barTrack { juce::Colour (0xff9778ff).withAlpha (0.12f) };
        juce::Colour grid { juce::Colour (0xff9778ff).withAlpha (0.24f) };
        juce::Colour historyBar { 0xff9778ff };
        juce::Colour stageBar { 0xffb9a6ff };
        juce::Colour alarm { 0xffff8a3d };
    };

    static constexpr int copiedTickCount = 24; // 1.6 s at 15 Hz

    LoadPanel (LoadStats& stats, Config config);

    // The plain-text report COPY puts on the clipboard.
    static juce::String reportText (const LoadStats& stats, const Config& config);

    juce::Rectangle<int> resetButtonBounds() const;
    juce::Rectangle<int> copyButtonBounds() const;
    int getCopiedTicks() const noexcept { return copiedTicks; }

    // One 15 Hz step: counts the "COPIED" label down and repaints when anything
    // the panel draws has moved.
    void tick();

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

private:
    void timerCallback() override { tick(); }
    juce::String rowLabel (int row, int stageCount) const;
    void drawButton (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& label) const;
    std::vector<float> shownValues() const;

    LoadStats* stats;
    Config config;
    int copiedTicks = 0;
    std::vector<float> lastShown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoadPanel)
};

} // namespace quillstrand::appkit
