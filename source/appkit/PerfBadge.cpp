/*
 * Shows latency and load as one line of text and, on a click without a handler, opens a panel with
 * a bar for each configured row. The badge holds the current values. setReadout repaints the badge
 * itself, while an open panel polls those values on its own timer and compares them with the last
 * set. The panel copies the configuration but only watches the badge, so it can go on drawing,
 * with zeros, after the badge is deleted.
 */
#include "appkit/PerfBadge.h"

#include "appkit/AnchoredPanel.h"
#include "appkit/Translations.h"

namespace quillstrand::appkit
{

PerfBadge::PerfBadge (const StageConfig& config_)
    : config (config_)
{
    setTooltip (config.hint);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

juce::Colour PerfBadge::loadColour (float loadPercent)
{
    // The limits apply to the unrounded load, so 49.96 is still grey although it reads "50.0%".
    // NaN fails both comparisons and ends up red.
    if (loadPercent < 50.0f)
        return juce::Colour (0xff70707a);
    if (loadPercent < 80.0f)
        return juce::Colour (0xffe0b020);
    return juce::Colour (0xffe06060);
}

juce::String PerfBadge::readoutText() const
{
    return juce::String (latencySamples) + " smp  " + juce::String (load, 1) + "%";
}

void PerfBadge::setReadout (int newLatencySamples, float newLatencyMs, float newLoad)
{
    if (newLatencySamples == latencySamples && newLatencyMs == latencyMs && newLoad == load)
        return;
    // Text and colour must be taken before the members are overwritten. Going from 12.31 to 12.34
    // changes neither, so nothing is repainted; going from 49.96 to 50 keeps the text but changes
    // the colour.
    const auto text = readoutText();
    const auto colour = loadColour (load);
    latencySamples = newLatencySamples;
    latencyMs = newLatencyMs;
    load = newLoad;
    if (readoutText() != text || loadColour (load) != colour)
        repaint();
}

void PerfBadge::paint (juce::Graphics& g)
{
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    g.setColour (loadColour (load));
    g.drawText (readoutText(), getLocalBounds(), juce::Justification::centredRight, false);
}

void PerfBadge::mouseUp (const juce::MouseEvent& e)
{
    // Releasing the button outside the badge cancels the click.
    if (! getLocalBounds().contains (e.getPosition()))
        return;

    if (onClick)
        onClick();
    else
        showAnchoredPanel (*this, std::make_unique<Panel> (*this));
}

//==============================================================================
PerfBadge::Panel::Panel (PerfBadge& owner)
    : badge (&owner),
      rows (owner.config.rows),
      title (owner.config.title),
      hint (owner.config.hint),
      colour (owner.config.colour)
{
    // Seven rows give a height of 238. The 98 covers the margins, heading, latency line, gaps and
    // total row, which need 90, and leaves 8 spare.
    setSize (236, 20 * (int) rows.size() + 98);
    startTimerHz (20);
}

std::vector<float> PerfBadge::Panel::shownValues() const
{
    // After the badge is gone the empty list differs from the last values once, which triggers a
    // final repaint with zeros.
    if (badge == nullptr)
        return {};
    std::vector<float> values { (float) badge->latencySamples, badge->latencyMs, badge->load };
    // stageLoads is a public member filled without a setter, so this comparison is how the panel
    // notices a change in it.
    values.insert (values.end(), badge->stageLoads.begin(), badge->stageLoads.end());
    return values;
}

void PerfBadge::Panel::tick()
{
    auto values = shownValues();
    if (values == lastShown)
        return;
    lastShown = std::move (values);
    repaint();
}

void PerfBadge::Panel::drawRow (juce::Graphics& g, juce::Rectangle<float> row, const juce::String& label,
                                juce::Colour rowColour, float value, bool bold) const
{
    // The label and value take their widths first and the bar gets the rest. In a row of 208
    // pixels that leaves 104, or 96 after the gaps.
    const float labelWidth = std::min (60.0f, row.getWidth());
    const float valueWidth = std::min (44.0f, row.getWidth() - labelWidth);

    g.setFont (juce::Font (11.0f, bold ? juce::Font::bold : juce::Font::plain));
    g.setColour (colour);
    g.drawText (label, row.withWidth (labelWidth), juce::Justification::centredLeft, true);
    g.drawText (juce::String (value, 1) + "%", row.withTrimmedLeft (row.getWidth() - valueWidth),
                juce::Justification::centredRight, false);

    const float remaining = row.getWidth() - labelWidth - valueWidth;
    const juce::Rectangle<float> bar { row.getX() + labelWidth + 4.0f, row.getCentreY() - 3.0f,
                                       std::max (1.0f, remaining - 8.0f), 6.0f };
    g.setColour (juce::Colour (0x33ffffff));
    g.fillRoundedRectangle (bar, 3.0f);
    g.setColour (rowColour);
    // Only the fill is limited: a load of 150 fills the whole bar while the number still reads
    // "150.0%".
    g.fillRoundedRectangle (bar.withWidth (bar.getWidth() * juce::jlimit (0.0f, 1.0f, value / 100.0f)), 3.0f);
}

juce::String PerfBadge::Panel::latencyText() const
{
    const int samples = badge != nullptr ? badge->latencySamples : 0;
    const float ms = badge != nullptr ? badge->latencyMs : 0.0f;
    // The escaped bytes are UTF-8 and need fromUTF8, as the plain char constructor of juce::String
    // expects ASCII.
    return translateText ("Latency") + " " + juce::String (samples) + " smp  " + juce::String::fromUTF8 ("\xc2\xb7") + "  "
         + juce::String (ms, 2) + " ms" + (samples > 0 ? "  (PDC)" : "  (zero)");
}

void PerfBadge::Panel::paint (juce::Graphics& g)
{
    // Each removeFromTop cuts a strip off this area, so the order of the calls below is the layout
    // from top to bottom.
    auto area = getLocalBounds().toFloat().reduced (14.0f, 12.0f);
    const float total = badge != nullptr ? badge->load : 0.0f;

    g.setFont (juce::Font (13.0f, juce::Font::bold));
    g.setColour (colour);
    g.drawText (title, area.removeFromTop (18.0f), juce::Justification::centredLeft, true);

    g.setFont (juce::Font (11.0f));
    g.setColour (juce::Colour (0xff9a9aa4));
    g.drawText (latencyText(), area.removeFromTop (16.0f), juce::Justification::centredLeft, true);

    area.removeFromTop (6.0f);
    for (size_t i = 0; i < rows.size(); ++i)
    {
        float value = 0.0f;
        // A row without a matching load shows 0, and loads beyond the last row are ignored.
        if (badge != nullptr && i < badge->stageLoads.size())
            value = badge->stageLoads[i];
        drawRow (g, area.removeFromTop (20.0f), rows[i].name, rows[i].colour, value, false);
    }

    area.removeFromTop (4.0f);
    drawRow (g, area.removeFromTop (22.0f), translateText ("Total"), juce::Colour (0xffd0d0d8), total, true);
}

} // namespace quillstrand::appkit
