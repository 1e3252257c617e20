/*
 * Draws a live view of a LoadStats record and turns the same record into a text report. A timer
 * drives tick, which gathers the values paint would use and asks for a repaint only when they
 * differ from the last set. paint then reads the record again and lays the sections out from top
 * to bottom. A click either clears the peaks in the shared record or copies the report and starts
 * the countdown behind the changed button label. Values are loaded one by one, so a picture or
 * report may mix two audio blocks.
 */
#include "appkit/LoadPanel.h"

#include "appkit/ChromeTheme.h"
#include "appkit/ClipboardSeam.h"
#include "appkit/KitTypefaces.h"
#include "appkit/Translations.h"

#include <cmath>
#include <cstdio>

namespace quillstrand::appkit
{
namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

int stageCountOf (const LoadStats& stats)
{
    // The count is shared with the audio thread; never index past the arrays.
    return juce::jlimit (0, LoadStats::kMaxStages, (int) stats.stageCount.load (relaxed));
}

// printf formatting copes with infinities, NaN and huge values, which a
// corrupted record may hold; a float-to-int cast would not.
template <typename... Args>
juce::String format (const char* pattern, Args... args)
{
    // Longer output is cut at 255 bytes plus the terminator, so a very long stage name cannot
    // overrun the buffer.
    char buffer[256];
    std::snprintf (buffer, sizeof (buffer), pattern, args...);
    return juce::String::fromUTF8 (buffer);
}
} // namespace

// Only a pointer to the statistics is kept, so they must outlive the panel and its timer.
LoadPanel::LoadPanel (LoadStats& stats_, Config config_)
    : stats (&stats_), config (std::move (config_))
{
    // The height is fixed here from the current stage count. With 7 stages it is 360: the rows end
    // at 300, the overrun line at 326, and the buttons start at 328.
    setSize (340, 24 * stageCountOf (stats_) + 192);
    startTimerHz (15);
}

// The caller passes the count its loop uses, so the total's label stays on the last row even if
// the shared count changes meanwhile.
juce::String LoadPanel::rowLabel (int row, int stageCount) const
{
    if (row == stageCount)
        return config.totalLabel;
    return config.stageNames[row]; // empty past the end of the list
}

juce::String LoadPanel::reportText (const LoadStats& stats, const Config& config)
{
    const int stageCount = stageCountOf (stats);
    const double rate = stats.sampleRate.load (relaxed);

    juce::String text;
    text << config.title << " DSP report  |  " << format ("%.1f", rate / 1000.0) << " kHz  |  block "
         << (int) stats.blockSize.load (relaxed) << "\n";
    text << format ("%-10s %8s %8s\n", "STAGE", "MEAN", "WORST");

    for (int i = 0; i <= stageCount; ++i)
    {
        // The entry after the last stage is the total, hence the inclusive loop bound. The label
        // is a local copy, which keeps the raw pointer passed below valid during formatting.
        const auto label = i == stageCount ? config.totalLabel : config.stageNames[i];
        // Seven characters and the percent sign fill the eight-wide columns of the caption. A name
        // over ten bytes shifts its row to the right instead of being cut.
        text << format ("%-10s %7.1f%% %7.0f%%\n", label.toRawUTF8(),
                        (double) stats.mean[i].load (relaxed), (double) stats.worst[i].load (relaxed));
    }

    text << "OVERRUNS " << (int) stats.overruns.load (relaxed) << "\n";
    return text;
}

// paint and mouseDown both use these bounds, so the drawn button and its click area cannot drift
// apart. At the initial width of 340, RESET spans x 12 to 102 and COPY 238 to 328.
juce::Rectangle<int> LoadPanel::resetButtonBounds() const
{
    const int w = std::min (getWidth() - 24, 90), h = std::min (getHeight() - 12, 26);
    return { 12, getHeight() - 6 - h, w, h };
}

juce::Rectangle<int> LoadPanel::copyButtonBounds() const
{
    const int w = std::min (getWidth() - 24, 90), h = std::min (getHeight() - 12, 26);
    return { getWidth() - 12 - w, getHeight() - 6 - h, w, h };
}

// Everything paint reads from the statistics, and whether "COPIED" shows.
std::vector<float> LoadPanel::shownValues() const
{
    const int stageCount = stageCountOf (*stats);
    // The countdown enters as a flag, so it causes a repaint when the label changes and not at
    // each step. The history index is included because a new entry shifts the graph even when the
    // stored values stay equal.
    std::vector<float> values { (float) (copiedTicks > 0), (float) stageCount, (float) stats->overruns.load (relaxed),
                                (float) stats->historyIndex.load (relaxed) };
    for (const auto& value : stats->loadHistory)
        values.push_back (value.load (relaxed));
    for (int i = 0; i <= stageCount; ++i)
    {
        values.push_back (stats->mean[i].load (relaxed));
        values.push_back (stats->worst[i].load (relaxed));
    }
    return values;
}

void LoadPanel::tick()
{
    // Count down before collecting the values: the step that reaches 0 then flips the flag and
    // restores the COPY label at once.
    if (copiedTicks > 0)
        --copiedTicks;
    auto values = shownValues();
    if (values == lastShown)
        return;
    lastShown = std::move (values);
    repaint();
}

void LoadPanel::drawButton (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& label) const
{
    // The inset keeps the one-pixel outline, which straddles the edge of the box, inside the
    // button's bounds.
    const auto box = area.toFloat().reduced (1.0f);
    g.setColour (config.buttonFill);
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (config.grid);
    g.drawRoundedRectangle (box, 4.0f, 1.0f);
    g.setColour (config.text);
    drawTrackedText (g, label, brandFont (11.0f), juce::Justification::centred, area.toFloat(), 0.1f);
}

void LoadPanel::paint (juce::Graphics& g)
{
    const float W = (float) getWidth(), H = (float) getHeight();
    const float x = 12.0f, w = std::max (0.0f, W - 24.0f), bottom = H - 6.0f;
    float y = 6.0f;
    // Captures y by reference, so each call gives the height left below the sections drawn so far,
    // and 0 once they reach the bottom margin.
    auto rest = [&] { return std::max (0.0f, bottom - y); };

    // Heading and column caption.
    const float h0 = std::min (24.0f, H - 12.0f);
    g.setColour (config.text);
    drawTrackedText (g, config.heading, brandFont (13.0f), juce::Justification::left, { x, y, w, h0 }, 0.12f);
    g.setColour (config.dim);
    drawTrackedText (g, config.columns, brandFont (11.0f), juce::Justification::right, { x, y, w, h0 }, 0.1f);
    y += h0;

    // The last 12 seconds, oldest on the left; 150 % fills the height, the line marks 100 %.
    const float hh = std::min (70.0f, rest());
    g.setColour (config.historyBackground);
    g.fillRoundedRectangle ({ x, y, w, hh }, 3.0f);
    g.setColour (config.grid);
    // 100 of 150 percent is two thirds of the height, about 47 of 70 pixels above the base.
    g.fillRect (x, y + hh - hh * 2.0f / 3.0f, w, 1.0f);

    const int newest = stats->historyIndex.load (relaxed);
    const float barWidth = w / (float) LoadStats::kHistoryLength;
    for (int i = 0; i < LoadStats::kHistoryLength; ++i)
    {
        // The entry after the newest is the oldest. With newest 5, i = 0 reads entry 6 and i = 119
        // reads entry 5. The second modulo brings a negative index back into range: -2 becomes
        // 118.
        const int index = ((newest + 1 + i) % LoadStats::kHistoryLength + LoadStats::kHistoryLength) % LoadStats::kHistoryLength;
        const float value = stats->loadHistory[index].load (relaxed);
        if (! (value > 0.01f)) // also skips NaN
            continue;
        // A load of 120 % gives 0.8 of the height, 56 of 70 pixels; above 150 % the bar stays at
        // full height.
        const float height = std::min (value / 150.0f, 1.0f) * hh;
        g.setColour (value > 100.0f ? config.alarm : config.historyBar.withAlpha (0.75f));
        g.fillRect (x + (float) i * barWidth, y + hh - height, std::max (barWidth, 1.0f), height);
    }
    y += hh;
    y += std::min (8.0f, rest());

    // One row per stage and the total.
    const int stageCount = stageCountOf (*stats);
    for (int i = 0; i <= stageCount; ++i)
    {
        const bool isTotal = i == stageCount;
        const float rh = std::min (24.0f, rest());
        // Each column takes its width from what the earlier ones leave, so none turns negative in
        // a narrow panel. At 316 usable pixels the columns take 92, 52 and 56, which leaves 104
        // for the bar after its gaps.
        const float labelWidth = std::min (92.0f, w);
        const float worstWidth = std::min (52.0f, w - labelWidth);
        const float meanWidth = std::min (56.0f, w - labelWidth - worstWidth);
        // Loaded once per row, so the number, its colour and the bar agree even if the audio
        // thread stores a new value during painting.
        const float mean = stats->mean[i].load (relaxed);
        const float worst = stats->worst[i].load (relaxed);

        g.setColour (isTotal ? config.text : config.dim);
        drawTrackedText (g, rowLabel (i, stageCount), brandFont (11.0f), juce::Justification::left, { x, y, labelWidth, rh }, 0.1f);

        g.setFont (readoutFont());
        // The colour follows the unrounded value: 100.4 reads "100 %" but already shows the alarm
        // colour.
        g.setColour (worst > 100.0f ? config.alarm : config.faint);
        g.drawText (format ("%.0f", (double) worst) + " %", juce::Rectangle<float> (x + w - worstWidth, y, worstWidth, rh),
                    juce::Justification::centredRight, false);
        g.setColour (mean > 50.0f ? config.alarm : isTotal ? config.text : config.dim);
        g.drawText (format ("%.1f", (double) mean) + " %", juce::Rectangle<float> (x + w - worstWidth - meanWidth, y, meanWidth, rh),
                    juce::Justification::centredRight, false);

        const juce::Rectangle<float> bar { x + labelWidth + 6.0f, y + 8.0f,
                                           std::max (0.0f, w - labelWidth - worstWidth - meanWidth - 12.0f),
                                           std::max (0.0f, rh - 16.0f) };
        g.setColour (config.barTrack);
        g.fillRoundedRectangle (bar, 2.0f);
        g.setColour (isTotal ? config.historyBar : config.stageBar.withAlpha (0.8f));
        const float fill = mean > 0.0f ? std::min (mean / 100.0f, 1.0f) : 0.0f; // NaN draws nothing
        g.fillRoundedRectangle (bar.withWidth (bar.getWidth() * fill), 2.0f);
        y += rh;
    }

    const int overruns = stats->overruns.load (relaxed);
    g.setFont (readoutFont());
    g.setColour (overruns > 0 ? config.alarm : config.dim);
    g.drawText (translateText ("Overruns") + " " + juce::String (overruns), juce::Rectangle<float> (x, y, w, std::min (26.0f, rest())),
                juce::Justification::centredLeft, false);

    drawButton (g, resetButtonBounds(), translateText ("RESET"));
    drawButton (g, copyButtonBounds(), translateText (copiedTicks > 0 ? "COPIED" : "COPY"));
}

void LoadPanel::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();

    if (resetButtonBounds().contains (p))
    {
        stats->resetPeaks();
        repaint();
    }
    else if (copyButtonBounds().contains (p))
    {
        // The report is built from the values at the click, which may be newer than those last
        // painted. Another click restarts the full countdown.
        copyTextToClipboard (reportText (*stats, config));
        copiedTicks = copiedTickCount;
        repaint();
    }
}

} // namespace quillstrand::appkit
