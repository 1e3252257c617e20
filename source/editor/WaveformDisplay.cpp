/*
 * Turns an impulse response into a row of peaks and lets the user drag a trim point and two
 * filters over it. A load reduces the samples to normalised peaks, the head offset, the length and
 * a line of text. Mouse handlers ask hitKind() what lies under the pointer, keep it in dragKind,
 * and dragHandle() then updates the fields and calls the matching callback. paint() stacks
 * background, spectra, peaks, trims, filters, bubble and text in that order. Empty peaks stand for
 * "nothing loaded": hit testing returns None and painting stops after the background.
 */
#include "editor/WaveformDisplay.h"

#include "convolution/AudioFileChecks.h"
#include "convolution/IrLoading.h"

#include <algorithm>
#include <cmath>

namespace
{
using Kind = WaveformDisplay::HitKind;

constexpr float kLnThousand = 6.9077554f;     // the 20 Hz..20 kHz axis spans ln 1000
constexpr double kFallbackRate = 44100.0;     // for a reader that reports no rate
// Must stay in ascending order: the snapping and the time grid both stop at the first entry that
// reaches the length.
constexpr float kSnapTimesMs[] = { 20.0f, 50.0f, 100.0f, 200.0f, 500.0f };

bool isHandle (Kind k) { return k == Kind::HpfHandle || k == Kind::LpfHandle; }
bool isLine (Kind k) { return k == Kind::HpfLine || k == Kind::LpfLine; }
bool isHighPass (Kind k) { return k == Kind::HpfLine || k == Kind::HpfHandle; }

// Clamp that tolerates an empty range (lo above hi gives lo), as narrow boxes can make one.
float clampTo (float v, float lo, float hi)
{
    // std::clamp is undefined when lo exceeds hi. Here the outer max lets lo win: v 10, lo 4, hi
    // -2 gives 4.
    return std::max (lo, std::min (v, hi));
}

// The Butterworth-like order exponent of a slope index: 2, 4, 8, 16.
float orderExponent (int slope)
{
    // The exponent works on the frequency ratio under a square root, so index 2 gives 2 << 2 = 8,
    // an amplitude falling with the 4th power: 24 dB per octave, as slopeText() says.
    return (float) (2 << std::clamp (slope, 0, 3));
}

juce::String slopeText (int slope)
{
    static const char* const texts[] = { "6 dB/oct", "12 dB/oct", "24 dB/oct", "48 dB/oct" };
    return texts[std::clamp (slope, 0, 3)];
}

juce::String channelText (int channels)
{
    if (channels == 1)
        return "mono";
    if (channels == 2)
        return "stereo";
    return juce::String (channels) + "ch";
}
} // namespace

WaveformDisplay::WaveformDisplay()
{
    // The loaders pass this manager on to create their readers, so the formats have to be
    // registered before the first load.
    formatManager.registerBasicFormats();
}

WaveformDisplay::~WaveformDisplay() = default;

//==============================================================================
void WaveformDisplay::clear()
{
    // With no peaks, paint() shows the "No IR / Bypass" background alone. Spectra and filter
    // settings are kept for the next load.
    peaks.clear();
    infoText.clear();
    trimFraction = 1.0f;
    headFraction = 0.0f;
    headMs = 0.0;
    repaint();
}

void WaveformDisplay::showSpectra (const float* pre, const float* post, size_t bands)
{
    // A repeated frame costs no repaint. The sizes are tested first because std::equal reads that
    // many elements from the stored vectors.
    if (preSpectrum.size() == bands && postSpectrum.size() == bands && std::equal (pre, pre + bands, preSpectrum.begin())
        && std::equal (post, post + bands, postSpectrum.begin()))
        return;

    // Far below a hundredth of a pixel: a curve this low draws as the floor itself.
    const auto flat = [] (const float* values, size_t count)
    {
        return std::all_of (values, values + count, [] (float v) { return std::abs (v) < 1.0e-6f; });
    };
    const auto wasFlat = preSpectrum.size() == bands && postSpectrum.size() == bands
                      && flat (preSpectrum.data(), bands) && flat (postSpectrum.data(), bands);
    // Measured before the new values are stored: where a curve drops, its old pixels lie above the
    // new strips and would otherwise stay on screen.
    auto area = spectrumArea();
    preSpectrum.assign (pre, pre + bands);
    postSpectrum.assign (post, post + bands);
    // The new values are stored even when the repaint is skipped, so the next call compares
    // against the latest frame.
    if (wasFlat && flat (pre, bands) && flat (post, bands))
        return;

    area.add (spectrumArea());
    for (const auto& strip : area)
        repaint (strip);
}

juce::RectangleList<int> WaveformDisplay::spectrumArea() const
{
    const auto n = postSpectrum.size();
    // The same conditions under which paint() draws no spectrum. Two points at least also keep the
    // division by n - 1 valid.
    if (! isEnabled() || peaks.empty() || n < 2)
        return {};

    // Upright strips, each from the highest point drawn over it down to the bottom: the
    // curves are high in places only, so this is much less than the band under their top.
    constexpr int strips = 4; // more make every shape's clipping dearer than the area saved
    constexpr float joins = 6.0f; // the line's width, its mitred joins and the edge smoothing
    const auto w = getWidth();
    const auto h = (float) getHeight();
    const auto spacing = (float) w / (float) (n - 1);
    juce::RectangleList<int> area;
    for (int s = 0; s < strips; ++s)
    {
        const auto left = w * s / strips, right = w * (s + 1) / strips;
        // Points up to 6 pixels outside the strip count too, rounded outwards, since their
        // segments and joins can cross into it. With width 400 and 101 points the spacing is 4, so
        // the strip from 100 to 200 reads points 23 to 52.
        const auto first = (size_t) std::max (0.0f, std::floor (((float) left - joins) / spacing));
        const auto last = std::min (n - 1, (size_t) std::max (0.0f, std::ceil (((float) right + joins) / spacing)));
        float highest = 0.0f;
        for (auto i = first; i <= last; ++i)
        {
            highest = std::max (highest, std::clamp (postSpectrum[i], 0.0f, 1.0f));
            if (preSpectrum.size() == n)
                highest = std::max (highest, std::clamp (preSpectrum[i], 0.0f, 1.0f));
        }
        // The 0.72 has to match the scale in paint(), or repaints would cut the curve. Height 100
        // and a highest value of 0.5 give 100 - 36 - 6 = 58 as the top row.
        const auto top = (int) std::floor (h - highest * 0.72f * h - joins);
        area.add (juce::Rectangle<int>::leftTopRightBottom (left, std::max (0, top), right, getHeight()));
    }
    return area;
}

WaveformDisplay::ShownState WaveformDisplay::shownState() const
{
    // The values are filled in by position, so their order must follow ShownState. A setting
    // missing here would change without repaintIfChanged() noticing; the spectra stay out because
    // showSpectra() repaints for them.
    return { peaks, accent, infoText, trimFraction, dbFloor, trimEditable, trimOn, headFraction, headMs, headTrimOn,
             lengthMs, dragKind, hoverKind, filtersShown, hpfOn, lpfOn, hpfFreq, lpfFreq, hpfSlope, lpfSlope };
}

void WaveformDisplay::repaintIfChanged()
{
    // Only this method updates lastShown. After a direct repaint elsewhere, the next call may
    // therefore repaint once more for a change already on screen.
    auto now = shownState();
    if (now == lastShown)
        return;
    lastShown = std::move (now);
    repaint();
}

// paint() also drops the spectrum while disabled, so the whole component is repainted.
void WaveformDisplay::enablementChanged()
{
    repaint(); // the dimming veil comes or goes
}

void WaveformDisplay::loadFromReader (std::unique_ptr<juce::AudioFormatReader> reader, int bitsShown)
{
    juce::AudioBuffer<float> samples;
    double rate = 0.0;
    // A null reader or a failed read clears the display, so the previous picture never stands for
    // a file that did not load.
    if (reader == nullptr || ! readIrSamples (reader.get(), kFallbackRate, samples, rate))
    {
        clear();
        return;
    }

    const int channels = samples.getNumChannels();
    const int frames = samples.getNumSamples();

    std::vector<float> bins ((size_t) kPeakCount, 0.0f);
    float largest = 0.0f;
    for (int k = 0; k < kPeakCount; ++k)
    {
        // The 64-bit product keeps frames * k from overflowing. Each bin starts where the previous
        // one ends; with fewer frames than bins a range can come out empty and is widened to one
        // frame. Spreading 3 frames over 6 bins, for example, would make bin 0 run from 0 to 0,
        // widened to 0 to 1.
        const int start = (int) ((juce::int64) frames * k / kPeakCount);
        int end = (int) ((juce::int64) frames * (k + 1) / kPeakCount);
        if (end <= start)
            end = std::min (start + 1, frames);
        float peak = 0.0f;
        for (int c = 0; c < channels && start < end; ++c)
            peak = std::max (peak, samples.getMagnitude (c, start, end - start));
        bins[(size_t) k] = peak;
        largest = std::max (largest, peak);
    }
    // The loudest bin becomes 1, which is 0 dB in the picture. Silence keeps its zeros and avoids
    // a division by zero.
    if (largest > 0.0f)
        for (auto& b : bins)
            b /= largest;
    peaks = std::move (bins);

    // The same onset rule as the slots' head trim, so the picture shows what is cut.
    const int head = headTrimOffsetOf (samples, rate);
    // A head of 480 frames in 48000 at 48 kHz gives a fraction of 0.01 and 10 ms.
    headFraction = (float) head / (float) frames;
    headMs = (double) head / rate * 1000.0;

    // The length uses the reader's own rate, not the fallback. Without one, lengthMs is 0, which
    // turns off both the snapping and the time grid.
    const double readerRate = reader->sampleRate > 0.0 ? reader->sampleRate : 0.0;
    lengthMs = readerRate > 0.0 ? (double) frames / readerRate * 1000.0 : 0.0;
    const auto bits = bitsShown > 0 ? bitsShown : (int) reader->bitsPerSample;
    infoText = juce::String (juce::roundToInt (lengthMs)) + "ms  |  " + juce::String (readerRate / 1000.0, 1)
             + "kHz  |  " + juce::String (bits) + "-bit  |  " + channelText (channels);

    // A new load starts untrimmed. onTrimChange is not called, so the owner has to set its own
    // trim value.
    trimFraction = 1.0f;
    repaint();
}

void WaveformDisplay::loadFromMemory (const void* data, size_t size, int bitsShown)
{
    if (data == nullptr || size == 0)
    {
        clear();
        return;
    }
    // loadFromReader() accepts null, so the created reader needs no check here.
    loadFromReader (createCheckedReader (formatManager, data, size), bitsShown);
}

void WaveformDisplay::loadFromFile (const juce::File& file)
{
    // The path may come from someone else's preset: only plain IR files are opened.
    if (! isOpenableIrFile (file))
    {
        clear();
        return;
    }
    loadFromReader (createCheckedReader (formatManager, file));
}

//==============================================================================
float WaveformDisplay::frequencyToX (float hz) const
{
    // At width 600, 20 Hz lands at 0, 200 Hz at 200 and 20 kHz at 600. The frequency must be above
    // 0; values off the axis give an x outside the component.
    return (float) getWidth() * std::log (hz / 20.0f) / kLnThousand;
}

float WaveformDisplay::xToFrequency (float x) const
{
    // The inverse of frequencyToX(), limited to 20 Hz..20 kHz so that a drag past either edge
    // stays on the axis. The width is taken as at least 1 to avoid dividing by zero.
    const float p = x / (float) std::max (getWidth(), 1);
    if (p < 0.0f)
        return 20.0f;
    return 20.0f * std::pow (1000.0f, std::min (p, 1.0f));
}

float WaveformDisplay::slopeToY (int slope) const
{
    // At height 100 the four slopes sit at y 22, 40, 58 and 76. dragHandle() inverts this formula
    // and drawFilterHandle() draws ticks at the same heights, so the three change together.
    return (float) getHeight() * (0.22f + 0.18f * (float) std::clamp (slope, 0, 3));
}

juce::Point<float> WaveformDisplay::handlePoint (bool highPass) const
{
    return highPass ? juce::Point<float> (frequencyToX (hpfFreq), slopeToY (hpfSlope))
                    : juce::Point<float> (frequencyToX (lpfFreq), slopeToY (lpfSlope));
}

float WaveformDisplay::responseAt (float hz) const
{
    // At a filter's own frequency the ratio is 1 and each slope gives 1 / sqrt (2), about -3 dB;
    // two active filters multiply.
    float magnitude = 1.0f;
    if (hpfOn)
        magnitude *= 1.0f / std::sqrt (1.0f + std::pow (hpfFreq / hz, orderExponent (hpfSlope)));
    if (lpfOn)
        magnitude *= 1.0f / std::sqrt (1.0f + std::pow (hz / lpfFreq, orderExponent (lpfSlope)));
    return magnitude;
}

float WaveformDisplay::responseY (float hz) const
{
    // The full pass band sits at 62 % of the height; the skirts fall below the bottom edge.
    const float h = (float) getHeight();
    // At height 100 full level lies at y 62 and a lone filter's cutoff near 82; below a magnitude
    // of about 0.44 the curve leaves the bottom edge.
    return 1.3f * h - 0.68f * h * responseAt (hz);
}

WaveformDisplay::HitKind WaveformDisplay::hitKind (juce::Point<float> position) const
{
    if (peaks.empty())
        return Kind::None;

    // Handles are tested before lines because each handle sits on its own line: the other way
    // round, the line would always win and the slope handle could not be hit.
    if (filtersShown)
    {
        Kind handle = Kind::None;
        float nearest = 0.0f;
        if (hpfOn)
        {
            const float d = position.getDistanceFrom (handlePoint (true));
            if (d <= 9.0f)
                handle = Kind::HpfHandle, nearest = d;
        }
        if (lpfOn)
        {
            const float d = position.getDistanceFrom (handlePoint (false));
            // When both handles are equally near, the low-pass one wins; it is painted last and so
            // lies on top.
            if (d <= 9.0f && (handle == Kind::None || d <= nearest))
                handle = Kind::LpfHandle;
        }
        if (handle != Kind::None)
            return handle;

        Kind line = Kind::None;
        if (hpfOn)
        {
            const float d = std::abs (position.x - frequencyToX (hpfFreq));
            if (d < 14.0f)
                line = Kind::HpfLine, nearest = d;
        }
        if (lpfOn)
        {
            const float d = std::abs (position.x - frequencyToX (lpfFreq));
            // On a tie the high-pass line is kept. With lines at 100 and 110, a pointer at 104 is
            // 4 and 6 pixels away and picks the high-pass.
            if (d < 14.0f && (line == Kind::None || d < nearest))
                line = Kind::LpfLine;
        }
        if (line != Kind::None)
            return line;
    }

    // Whatever the filters leave over belongs to the trim, so a press anywhere else moves the trim
    // point there.
    return trimEditable && trimOn ? Kind::TrimZone : Kind::None;
}

void WaveformDisplay::updateCursor()
{
    // The cursor follows hoverKind, so callers set that first. mouseDown() leaves it alone, and it
    // keeps its shape through a drag until mouseUp().
    if (isHandle (hoverKind))
        setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    else if (isLine (hoverKind))
        setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    else
        setMouseCursor (trimEditable || filtersShown ? juce::MouseCursor::PointingHandCursor
                                                     : juce::MouseCursor::NormalCursor);
}

//==============================================================================
void WaveformDisplay::mouseMove (const juce::MouseEvent& e)
{
    const auto kind = hitKind (e.position);
    if (kind != hoverKind)
    {
        hoverKind = kind;
        updateCursor();
        repaint();
    }
}

void WaveformDisplay::mouseExit (const juce::MouseEvent&)
{
    if (hoverKind != Kind::None)
    {
        hoverKind = Kind::None;
        updateCursor();
        repaint();
    }
}

void WaveformDisplay::mouseDown (const juce::MouseEvent& e)
{
    // Fixed for the whole drag, so passing over the other filter does not switch to it.
    dragKind = hitKind (e.position);
    if (isLine (dragKind) || isHandle (dragKind))
    {
        // An Alt-click asks the owner for a reset: the first argument picks the filter, the second
        // tells handle from line. Clearing dragKind makes the rest of the gesture do nothing.
        if (e.mods.isAltDown())
        {
            if (onResetFilter)
                onResetFilter (isHighPass (dragKind), isHandle (dragKind));
            dragKind = Kind::None;
        }
        else
        {
            // Lines grab at the handle's height too, so a sideways drag keeps the slope.
            dragOffset = handlePoint (isHighPass (dragKind)) - e.position;
        }
    }
    else
    {
        // A press in the trim zone takes effect at once, without waiting for a move; for None
        // dragHandle() returns unchanged.
        dragHandle (e.position);
    }
    repaint();
}

void WaveformDisplay::mouseDrag (const juce::MouseEvent& e)
{
    dragHandle (e.position);
    repaint();
}

void WaveformDisplay::mouseUp (const juce::MouseEvent& e)
{
    dragKind = Kind::None;
    // The drag may have moved a handle away from the pointer, so the hover state is worked out
    // afresh before the cursor is chosen.
    hoverKind = hitKind (e.position);
    updateCursor();
    repaint();
}

void WaveformDisplay::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto kind = hitKind (e.position);
    if ((isLine (kind) || isHandle (kind)) && onResetFilter)
        onResetFilter (isHighPass (kind), isHandle (kind));
    dragKind = Kind::None;
    repaint();
}

void WaveformDisplay::dragHandle (juce::Point<float> position)
{
    if (dragKind == Kind::TrimZone)
    {
        if (! trimEditable || peaks.empty())
            return;

        const float width = (float) getWidth();
        const float length = width < 2.0f ? 1.0f : width;
        // At least 2 % of the response is always kept, however far left the pointer goes.
        float fraction = clampTo (position.x / length, 0.02f, 1.0f);

        if (lengthMs > 20.0 && ! juce::ModifierKeys::currentModifiers.isCommandDown())
        {
            // Snapping reaches just under 7 pixels, and holding Command (Ctrl on Windows and
            // Linux) turns it off. At width 500 and 1000 ms, a pointer at x 104 is 4 pixels from
            // the 200 ms mark at 100, so the fraction becomes 0.2 instead of 0.208.
            float best = 7.0f;
            for (const float candidate : kSnapTimesMs)
            {
                if (candidate >= lengthMs)
                    break;
                const float distance = std::abs (position.x - length * candidate / (float) lengthMs);
                if (distance < best) // strictly nearer, so a tie keeps the shorter time
                {
                    best = distance;
                    // Limited again, since a snap time can lie below the minimum: 20 ms of 2000 ms
                    // is 0.01 and is raised to 0.02.
                    fraction = clampTo (candidate / (float) lengthMs, 0.02f, 1.0f);
                }
            }
        }

        // While the pointer rests on a snap time the fraction stays equal, so the callback is not
        // repeated for each mouse event.
        if (std::abs (fraction - trimFraction) < 0.0001f)
            return;
        // Stored before the callback, so a handler that reads this display finds the new value.
        // The filter branches below keep the same order.
        trimFraction = fraction;
        repaint();
        if (onTrimChange)
            onTrimChange (fraction);
        return;
    }

    if (! isLine (dragKind) && ! isHandle (dragKind))
        return;

    const bool high = isHighPass (dragKind);
    const auto grab = position + dragOffset;
    // References, so one path below edits whichever filter is held.
    float& frequency = high ? hpfFreq : lpfFreq;
    int& slope = high ? hpfSlope : lpfSlope;

    // Below half a pixel the frequency is left as it is. A purely vertical slope drag therefore
    // does not shift it through the rounding of converting to x and back. Each filter is held
    // within its own limits.
    if (std::abs (grab.x - frequencyToX (frequency)) >= 0.5f)
    {
        frequency = clampTo (xToFrequency (grab.x), high ? hpfMin : lpfMin, high ? hpfMax : lpfMax);
        repaint();
        if (auto& changed = high ? onHpfChange : onLpfChange)
            changed (true, frequency);
    }

    const float relative = grab.y / (float) std::max (getHeight(), 1);
    // Inverts slopeToY() and rounds to the nearest tick: height 100 and y 55 give (0.55 - 0.22) /
    // 0.18 = 1.83, so slope 2. Positions beyond the outer ticks stay at 0 or 3.
    const int newSlope = std::clamp ((int) std::nearbyint ((relative - 0.22f) / 0.18f), 0, 3);
    if (newSlope != slope)
    {
        slope = newSlope;
        repaint();
        if (auto& changed = high ? onHpfSlopeChange : onLpfSlopeChange)
            changed (newSlope);
    }
}

//==============================================================================
void WaveformDisplay::drawDbGridLine (juce::Graphics& g, float db, float offset)
{
    const float w = (float) getWidth();
    const float midY = 0.5f * (float) getHeight();

    g.setColour (juce::Colour (0x12ffffff));
    // The level is drawn on both sides of the middle because the peaks are mirrored there; offset
    // is the distance from it in pixels.
    g.fillRect (0.0f, midY - offset, w, 1.0f);
    g.fillRect (0.0f, midY + offset, w, 1.0f);

    g.setColour (juce::Colour (0x55b0b0b0));
    g.setFont (juce::Font (9.0f));
    g.drawText (juce::String ((int) db), juce::Rectangle<float> (w - 26.0f, midY - offset - 6.0f, 24.0f, 12.0f),
                juce::Justification::centredRight, false);
}

void WaveformDisplay::drawFilterHandle (juce::Graphics& g, bool highPass)
{
    const float h = (float) getHeight();
    // A held item takes priority over the hovered one, so its highlight stays even when the
    // pointer strays off it.
    const auto active = dragKind != Kind::None ? dragKind : hoverKind;
    const bool lineActive = active == (highPass ? Kind::HpfLine : Kind::LpfLine);
    const bool handleActive = active == (highPass ? Kind::HpfHandle : Kind::LpfHandle);
    const auto handle = handlePoint (highPass);

    const float dashes[] = { 4.0f, 3.0f };
    g.setColour (accent.withAlpha (lineActive ? 0.95f : 0.6f));
    g.drawDashedLine ({ handle.x, 0.0f, handle.x, h }, dashes, 2, lineActive ? 1.6f : 1.2f);

    g.setColour (accent.withAlpha (handleActive ? 0.8f : 0.55f));
    // Tick marks at the heights slopeToY() can return, showing where the handle will settle.
    for (const float at : { 0.22f, 0.40f, 0.58f, 0.76f })
        g.drawLine (handle.x - 4.0f, at * h, handle.x + 4.0f, at * h, 1.2f);

    const float r = handleActive ? 6.0f : 5.0f;
    g.setColour (juce::Colour (0xdd101013));
    // A dark disc 2.5 pixels larger all round, which sets the handle off from the line and curve
    // beneath it.
    g.fillEllipse (juce::Rectangle<float> (2.0f * r + 5.0f, 2.0f * r + 5.0f).withCentre (handle));
    g.setColour (accent.withAlpha (handleActive ? 1.0f : 0.92f));
    g.fillEllipse (juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (handle));
    if (handleActive)
    {
        g.setColour (accent.brighter (0.6f));
        g.drawEllipse (juce::Rectangle<float> (14.0f, 14.0f).withCentre (handle), 1.2f);
    }
}

void WaveformDisplay::drawValueBubble (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float midY = 0.5f * h;
    const auto kind = dragKind != Kind::None ? dragKind : hoverKind;

    juce::String text;
    juce::Point<float> centre;
    // An estimate from the character count, not a measured width: "120 ms" has 6 characters and
    // gets 54 pixels.
    const auto bubbleWidth = [] (const juce::String& t) { return (float) t.length() * 7.0f + 12.0f; };

    // hoverKind is refreshed by mouse events only and can outlast the setting it was found with,
    // so the on flags are tested again here.
    if ((kind == Kind::TrimZone && trimOn) || (isLine (kind) && filtersShown && (isHighPass (kind) ? hpfOn : lpfOn)))
    {
        juce::Point<float> anchor;
        if (kind == Kind::TrimZone)
        {
            text = juce::String (juce::roundToInt (trimFraction * lengthMs)) + " ms";
            anchor = { clampTo (w * trimFraction, 4.0f, w - 4.0f), midY - 8.0f };
        }
        else
        {
            const float hz = kind == Kind::HpfLine ? hpfFreq : lpfFreq;
            text = kind == Kind::HpfLine ? juce::String (juce::roundToInt (hpfFreq)) + " Hz"
                                         : juce::String (lpfFreq / 1000.0f, 1) + " kHz";
            anchor = { frequencyToX (hz), responseY (hz) };
        }
        const float bw = bubbleWidth (text);
        // Keeps the bubble, 16 pixels high, at least 1 pixel inside top and bottom. A bubble wider
        // than the display makes the limits cross, which clampTo() tolerates.
        centre = { clampTo (anchor.x, bw / 2.0f, w - bw / 2.0f), clampTo (anchor.y - 16.0f, 9.0f, h - 9.0f) };
    }
    else if (isHandle (kind) && filtersShown && (isHighPass (kind) ? hpfOn : lpfOn))
    {
        const bool high = isHighPass (kind);
        text = slopeText (high ? hpfSlope : lpfSlope);
        const float bw = bubbleWidth (text);
        const auto handle = handlePoint (high);
        // The bubble sits to the right of the handle unless it would pass the edge. With w 300, a
        // handle at 220 and "24 dB/oct" 75 pixels wide, 305 is too far, so the centre moves to
        // 172.5.
        const float x = w >= handle.x + 10.0f + bw ? handle.x + 10.0f + bw / 2.0f : handle.x - 10.0f - bw / 2.0f;
        centre = { x, clampTo (handle.y, 9.0f, h - 9.0f) };
    }
    else
    {
        return;
    }

    const float bw = bubbleWidth (text);
    const juce::Rectangle<float> box (centre.x - bw / 2.0f, centre.y - 8.0f, bw, 16.0f);
    g.setColour (juce::Colour (0xdd0e0e12));
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (accent.withAlpha (0.95f));
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    g.drawText (text, box, juce::Justification::centred, false);
}

// Besides the size, the picture depends on peaks.empty(), dbFloor and lengthMs. paint() compares
// those three before it reuses the cached layer, so a further input read here must be added there
// or the layer goes stale.
void WaveformDisplay::paintBackground (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const auto bounds = getLocalBounds().toFloat();
    const float midY = 0.5f * h;
    const float amp = 0.46f * h;
    // A floor of 0 dB would make the span zero; the tiny minimum keeps the divisions below valid.
    const float span = std::max (-dbFloor, 1.0e-6f);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff191920), 0.0f, 0.0f, juce::Colour (0xff101013), 0.0f, h,
                                             false));
    g.fillRect (bounds);

    if (peaks.empty())
    {
        g.setColour (juce::Colour (0xff3a3a40));
        g.setFont (juce::Font (14.0f));
        g.drawText ("No IR / Bypass", bounds, juce::Justification::centred, false);
        return;
    }

    g.setColour (juce::Colour (0x14ffffff));
    g.fillRect (0.0f, std::floor (midY), w, 1.0f);

    // Uses the same mapping as the peaks in paint(), so the lines can be read against them. With a
    // -60 dB floor and amp 46, -12 dB lies 48 / 60 * 46 = 36.8 pixels from the middle; levels
    // under the floor fall onto the middle line.
    for (const float db : { -12.0f, -24.0f, -36.0f })
        drawDbGridLine (g, db, std::clamp ((std::max (db, dbFloor) - dbFloor) / span, 0.0f, 1.0f) * amp);

    if (lengthMs > 0.0)
    {
        // On a long IR the lines crowd together at the left; a label that would run
        // into the previous one is left out rather than drawn over it.
        float labelsEnd = 0.0f;
        for (const float t : kSnapTimesMs)
        {
            if (t >= lengthMs)
                break;
            const float x = w * t / (float) lengthMs;
            const bool major = t == 50.0f || t == 100.0f;
            g.setColour (juce::Colour (major ? 0x30ffffffu : 0x12ffffffu));
            g.fillRect (x, 0.0f, 1.0f, h);

            // The grid line is already drawn by now; only the label is dropped.
            if (x + 2.0f < labelsEnd)
                continue;
            const juce::String label ((int) t);
            const auto font = major ? juce::Font (9.5f, juce::Font::bold) : juce::Font (8.5f);
            g.setColour (juce::Colour (major ? 0xaab2b2bau : 0x66808088u));
            g.setFont (font);
            g.drawText (label, juce::Rectangle<float> (x + 2.0f, 1.0f, 32.0f, 11.0f),
                        juce::Justification::topLeft, false);
            labelsEnd = x + 2.0f + font.getStringWidthFloat (label) + 3.0f;
        }
    }
}

void WaveformDisplay::drawFacts (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float innerHeight = std::max (h - 16.0f, 0.0f);
    const float factsHeight = std::min (innerHeight, 18.0f);
    const juce::Rectangle<float> area (8.0f, 8.0f + innerHeight - factsHeight, std::max (w - 16.0f, 0.0f), factsHeight);

    // Laid out as drawText lays it out, but skipped only where the clip misses the ink:
    // drawText tests the clip against the area, and the separators reach a row below it,
    // so a repaint of that row alone would leave them out.
    if (infoText != facts.text || area != facts.area)
    {
        facts.text = infoText;
        facts.area = area;
        facts.glyphs.clear();
        facts.glyphs.addCurtailedLineOfText (juce::Font (12.0f), infoText, 0.0f, 0.0f, area.getWidth(), false);
        facts.glyphs.justifyGlyphs (0, facts.glyphs.getNumGlyphs(), area.getX(), area.getY(), area.getWidth(),
                                    area.getHeight(), juce::Justification::bottomLeft);
        // Taken after the glyphs are justified, so the ink bounds are in the component's
        // coordinates and can be tested against the clip.
        juce::Path outline;
        facts.glyphs.createPath (outline);
        // A pixel of room for the renderer's hinting and edge smoothing.
        facts.ink = outline.getBounds().getSmallestIntegerContainer().expanded (1);
    }
    if (! g.clipRegionIntersects (facts.ink))
        return;
    g.setColour (juce::Colour (0xffb0b0b0));
    facts.glyphs.draw (g);
}

void WaveformDisplay::paint (juce::Graphics& g)
{
    if (const auto inputs = std::make_tuple (peaks.empty(), dbFloor, lengthMs); inputs != backgroundInputs)
    {
        backgroundInputs = inputs;
        background.invalidate();
    }
    // Drawn before the check for peaks, because the layer also holds the text for an empty
    // display.
    background.draw (g, *this, [this] (juce::Graphics& layer) { paintBackground (layer); });
    if (peaks.empty())
        return;

    const float w = (float) getWidth(), h = (float) getHeight();
    const auto bounds = getLocalBounds().toFloat();
    const float midY = 0.5f * h;
    const float amp = 0.46f * h;
    const float span = std::max (-dbFloor, 1.0e-6f);
    const float trimX = w * trimFraction;

    if (isEnabled() && postSpectrum.size() >= 2)
    {
        const auto n = postSpectrum.size();
        // A value of 1 rises 72 % of the height from the bottom; spectrumArea() relies on the same
        // figure.
        const float base = h, scale = 0.72f * h;
        const auto point = [&] (size_t i, float v) {
            return juce::Point<float> ((float) i * w / (float) (n - 1), base - std::clamp (v, 0.0f, 1.0f) * scale);
        };

        // The filled shape needs as many points as the line, since both share the spacing computed
        // from n.
        if (preSpectrum.size() == n)
        {
            juce::Path area;
            area.startNewSubPath (0.0f, base);
            for (size_t i = 0; i < n; ++i)
                area.lineTo (point (i, preSpectrum[i]));
            area.lineTo (w, base);
            area.closeSubPath();
            g.setColour (juce::Colour (0x12ffffff));
            g.fillPath (area);
        }

        juce::Path line;
        line.startNewSubPath (point (0, postSpectrum[0]));
        for (size_t i = 1; i < n; ++i)
            line.lineTo (point (i, postSpectrum[i]));
        g.setColour (accent.withAlpha (0.45f));
        g.strokePath (line, juce::PathStrokeType (1.3f));
    }

    const auto n = (float) peaks.size();
    for (size_t i = 0; i < peaks.size(); ++i)
    {
        const float p = peaks[i];
        // Converts a peak to its share of the height above the floor: 0.1 is -20 dB, which over a
        // -60 dB floor is 40 / 60 = 0.67. Zero has no logarithm and gets no height.
        const float v = p > 0.0f ? std::clamp ((std::max (20.0f * std::log10 (p), dbFloor) - dbFloor) / span, 0.0f, 1.0f)
                                 : 0.0f;
        const float x = (float) i * w / n;
        // A repaint of the spectrum's area touches few of these lines: skip the rest early.
        const auto box = juce::Rectangle<float> (x - 1.0f, midY - v * amp - 1.0f, 2.0f, 2.0f * v * amp + 2.0f)
                             .getSmallestIntegerContainer();
        if (! g.clipRegionIntersects (box))
            continue;
        // The renderer cuts each line's shape to the clip over every row of the clip's
        // bounds: narrowed to the line's own box first, that is a few rows, and the line
        // covers the same pixels with the same coverage.
        juce::Graphics::ScopedSaveState lineClip (g);
        g.reduceClipRegion (box);
        g.setColour (x <= trimX ? accent.withAlpha (0.85f) : juce::Colour (0x33ffffff));
        g.drawLine (x, midY - v * amp, x, midY + v * amp, 1.0f);
    }

    if (headFraction > 0.0f)
    {
        // The silent head is marked whether or not it is cut: dark and hatched when trimmed,
        // otherwise just a faint tint.
        const float hx = std::min (headFraction, 1.0f) * w;
        const juce::Rectangle<float> region (0.0f, 0.0f, hx, h);
        if (headTrimOn)
        {
            g.setColour (juce::Colour (0x73000000));
            g.fillRect (region);
            {
                // The diagonals reach h to the right of where they start: keep them inside
                // the trimmed region, so the hatch never marks audio that is still heard.
                juce::Graphics::ScopedSaveState clip (g);
                g.reduceClipRegion (region.getSmallestIntegerContainer());
                g.setColour (juce::Colour (0x1effffff));
                // Starts at -h, because a diagonal that begins left of the region still crosses
                // its upper part.
                for (float s = -h; s < hx; s += 7.0f)
                    g.drawLine (s, h, s + h, 0.0f, 1.0f);
            }
            g.setColour (accent.withAlpha (0.8f));
            g.drawLine (hx, 0.0f, hx, h, 1.5f);
        }
        else
        {
            g.setColour (juce::Colour (0x16ffffff));
            g.fillRect (region);
            g.setColour (juce::Colour (0xffb0b0b0).withAlpha (0.6f));
            g.drawLine (hx, 0.0f, hx, h, 1.0f);
        }

        const auto text = (headTrimOn ? juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92")) : juce::String())
                        + juce::String (juce::roundToInt (headMs)) + " ms";
        const float bw = (float) text.length() * 6.5f + 10.0f;
        // The label moves to the left of the line when it would pass the right edge: w 400, hx 380
        // and bw 36 would end at 420, so it starts at 340.
        const float left = hx + 4.0f + bw > w ? hx - 4.0f - bw : hx + 4.0f;
        const juce::Rectangle<float> box (left, 4.0f, bw, 14.0f);
        g.setColour (juce::Colour (0xcc0e0e12));
        g.fillRoundedRectangle (box, 3.0f);
        g.setColour (headTrimOn ? accent.withAlpha (0.95f) : juce::Colour (0xffc8c8c8));
        g.setFont (juce::Font (10.0f, juce::Font::bold));
        g.drawText (text, box, juce::Justification::centred, false);
    }

    if (trimEditable && trimOn)
    {
        // At practically full length there is nothing to shade, but the grip below is still drawn
        // so the trim can be pulled in.
        if (trimFraction < 0.999f)
        {
            g.setColour (juce::Colour (0x73000000));
            g.fillRect (juce::Rectangle<float> (trimX, 0.0f, std::max (w - trimX, 0.0f), h));
        }
        // Held 4 pixels inside the sides so the line shows at full length too. The shading keeps
        // to trimX, so the two can differ slightly at the edges.
        const float mx = clampTo (trimX, 4.0f, w - 4.0f);
        g.setColour (accent.withAlpha (0.8f));
        g.drawLine (mx, 0.0f, mx, h, 1.5f);
        g.setColour (accent);
        g.fillRoundedRectangle (mx - 6.0f, midY - 20.0f, 12.0f, 40.0f, 3.0f);
        g.setColour (juce::Colour (0xcc141417));
        for (const float dx : { -2.5f, 0.0f, 2.5f })
            g.drawLine (mx + dx, midY - 8.0f, mx + dx, midY + 8.0f, 1.0f);
    }

    if (filtersShown && (hpfOn || lpfOn))
    {
        // The response's outlines change only with the filters, the size and the scale; a
        // spectrum frame reuses them (filling the stroke's outline is what strokePath does).
        const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        // accent is not among the inputs because colours are applied when the paths are filled; a
        // new accent needs no new outlines.
        if (auto inputs = std::make_tuple (getWidth(), getHeight(), scale, hpfOn, lpfOn, hpfFreq, lpfFreq, hpfSlope, lpfSlope);
            inputs != responseInputs)
        {
            responseInputs = inputs;
            juce::Path curve;
            responseArea.clear();
            const int columns = (int) std::floor (w);
            // One point for each pixel column, both ends included: a width of 300 gives 301
            // points.
            for (int px = 0; px <= columns; ++px)
            {
                const juce::Point<float> at ((float) px, responseY (xToFrequency ((float) px)));
                if (px == 0)
                {
                    curve.startNewSubPath (at);
                    responseArea.startNewSubPath (0.0f, h);
                }
                else
                {
                    curve.lineTo (at);
                }
                responseArea.lineTo (at);
            }
            responseArea.lineTo ((float) columns, h);
            responseArea.closeSubPath();
            responseLine.clear();
            // The stroke is outlined with accuracy to suit the display's pixel density, which is
            // why scale belongs to the inputs above.
            juce::PathStrokeType (1.5f).createStrokedPath (responseLine, curve, {}, scale);
        }

        g.setGradientFill (juce::ColourGradient (accent.withAlpha (0.22f), 0.0f, 0.58f * h, accent.withAlpha (0.0f),
                                                 0.0f, h, false));
        g.fillPath (responseArea);
        g.setColour (accent.withAlpha (0.5f));
        g.fillPath (responseLine);

        if (hpfOn)
            drawFilterHandle (g, true);
        if (lpfOn)
            drawFilterHandle (g, false);
    }

    // Painted after the handles and the trim grip, so the value stays readable where they overlap.
    drawValueBubble (g);

    drawFacts (g);

    // The veil comes last so that it dims each layer painted before it.
    if (! isEnabled())
    {
        g.setColour (juce::Colour (0xa8141417));
        g.fillRect (bounds);
    }
}
