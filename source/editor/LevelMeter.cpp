/*
 * Converts linear levels to dB and draws them as a vertical bar, a peak line and scale marks. show
 * stores new values and invalidates just the strips that moved, using rowOf to predict where paint
 * will draw. The dB-to-row arithmetic therefore exists twice, in rowOf and in paint's heightOf,
 * and the two must stay in step or stale pixels would remain.
 */
#include "editor/LevelMeter.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Colour kGreen { 0xff7be29a };
const juce::Colour kAmber { 0xfff5c57a };
const juce::Colour kRed { 0xffff6b6b };
constexpr float kMarks[] = { 0.0f, -6.0f, -12.0f, -24.0f, -48.0f };
} // namespace

float LevelMeter::toDb (float linear)
{
    // Written as a negated test so that NaN also counts as silence. For scale, 0.5 gives about -6
    // dB.
    if (! (linear > 0.0f))
        return -120.0f; // below any scale, so silence draws nothing
    return std::max (20.0f * std::log10 (linear), -100.0f);
}

float LevelMeter::rowOf (float linear) const
{
    const auto h = (float) getHeight();
    const auto db = toDb (linear);
    // Everything at or below the scale maps to the same row, so changes down there cause no
    // repaint.
    if (! (db > minDb))
        return h;
    // Rows count downwards from the top. With a height of 132 and the default scale of -60 to 6, 0
    // dB lands on row 132 - 60 * 132 / 66 = 12.
    return h + (std::min (db, maxDb) - minDb) * -h / (maxDb - minDb);
}

void LevelMeter::show (float newLevel, float newPeak, int newHoldTicks)
{
    // The old rows must be taken before the fields are overwritten.
    const auto oldBarRow = rowOf (level), oldPeakRow = rowOf (peak);
    level = newLevel;
    peak = newPeak;
    holdTicks = newHoldTicks;
    const auto barRow = rowOf (level), peakRow = rowOf (peak);

    // Only the rows where the bar's top or the peak line moved change: below them the bar
    // is the same gradient in the same place. Room for the rounded top and edge smoothing.
    const auto repaintRows = [this] (float top, float bottom)
    {
        repaint (juce::Rectangle<float> (0.0f, top, (float) getWidth(), bottom - top).getSmallestIntegerContainer());
    };
    if (barRow != oldBarRow)
    {
        const auto lower = std::max (barRow, oldBarRow);
        // A bar lower than its corners are round changes down to its foot.
        repaintRows (std::min (barRow, oldBarRow) - 2.0f, (float) getHeight() - lower < 4.0f ? (float) getHeight() : lower + 3.0f);
    }
    if (peakRow != oldPeakRow)
    {
        repaintRows (oldPeakRow - 3.0f, oldPeakRow + 3.0f);
        repaintRows (peakRow - 3.0f, peakRow + 3.0f);
    }
}

void LevelMeter::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    const float bottom = y + h;
    const auto heightOf = [&] (float db) { return bottom + (db - minDb) * (y - bottom) / (maxDb - minDb); };

    g.setColour (juce::Colour (0xff141417));
    g.fillRoundedRectangle (bounds, 2.0f);

    const float levelDb = toDb (level);
    if (levelDb > minDb)
    {
        const float top = heightOf (std::min (levelDb, maxDb));
        juce::ColourGradient fill (kGreen, x + w / 2, bottom, kRed, x + w / 2, y, false);
        // The gradient spans the whole meter, not the bar, so a given height keeps its colour at
        // every level. Amber at 0.74 is about -11 dB on the default scale.
        fill.addColour (0.74, kAmber);
        g.setGradientFill (fill);
        g.fillRoundedRectangle (x + 1.0f, top, std::max (w - 2.0f, 0.0f), std::max (bottom - top, 0.0f), 1.5f);
    }

    const float peakDb = toDb (peak);
    if (peakDb > minDb)
    {
        const float p = heightOf (std::min (peakDb, maxDb));
        g.setColour (peakDb >= -3.0f ? kRed : peakDb >= -12.0f ? kAmber : kGreen);
        g.fillRect (x + 1.0f, p - 1.0f, w - 2.0f, 2.0f);
    }

    for (const float mark : kMarks)
    {
        if (mark < minDb || mark > maxDb)
            continue;
        const float markY = heightOf (mark);
        g.setColour (juce::Colour (mark == 0.0f ? 0x44ffffffu : 0x1effffffu));
        g.fillRect (x, std::floor (markY), w, 1.0f);

        // Below a width of 24 the marks stay but their numbers are dropped.
        if (w >= 24.0f)
        {
            g.setColour (juce::Colour (0x66b0b0b0));
            g.setFont (juce::Font (8.0f));
            g.drawText (juce::String ((int) mark), juce::Rectangle<float> (x, markY - 5.0f, w, 10.0f),
                        juce::Justification::centred, false);
        }
    }
}
