/*
 * Computes window sizes and zoom factors, converts values to and from text, and does the signal
 * maths behind the spectrum and the level meters. For sizes the height leads: it comes from zoom
 * times base height, and clampWidth() then gives the widths allowed for it. The fitting functions
 * are built on that pair. Free functions work from their arguments and fixed constants, while
 * SpectrumAnalyser and MeterBallistics carry state from call to call. The analyser needs a frame
 * taken before each analysis.
 */
#include "editor/EditorRules.h"

#include "processor/TarnwellAudioProcessor.h"

#include <algorithm>
#include <cmath>

namespace tarnwell
{

//==============================================================================
int SizeLimits::minHeight() const { return (int) std::lround (minZoom * baseHeight); }
// Rounded the same way as in windowAtZoom(), so a zoom at the limit gives exactly this height.
int SizeLimits::maxHeight() const { return (int) std::lround (maxZoom * baseHeight); }

// Limits a width to the range allowed at this height. With minWidth and maxWidth both 1000 and a
// base height of 600, a height of 301 gives a lower bound of 502 and an upper of 501, so the
// result is 502. The 64-bit products cannot overflow for int inputs.
int SizeLimits::clampWidth (int width, int height) const
{
    // Integer bounds: the lower rounds up, the upper down, and the lower wins
    // when the two cross (a height whose exact width is not whole).
    const auto lower = (int) (((int64_t) height * minWidth + baseHeight - 1) / baseHeight);
    // std::clamp is undefined when its lower bound exceeds the upper, so this max() is required.
    const auto upper = std::max (lower, (int) ((int64_t) height * maxWidth / baseHeight));
    return std::clamp (width, lower, upper);
}

SizeLimits sizeLimitsFor (bool lowWindow)
{
    SizeLimits limits;
    limits.baseHeight = baseHeightFor (lowWindow);
    return limits;
}

int baseHeightFor (bool lowWindow) { return lowWindow ? kEditorLowHeight : kEditorHeight; }

// Takes a percentage but returns a factor. The comparison is strict, so at equal distance the step
// listed first is kept.
double snapZoomPercent (int percent)
{
    const auto distance = [percent] (double step) { return std::abs (step * 100.0 - percent); };
    double chosen = kZoomSteps[0];
    for (const auto step : kZoomSteps)
        if (distance (step) < distance (chosen))
            chosen = step;
    return chosen;
}

WindowSize windowAtZoom (const SizeLimits& limits, double zoom)
{
    const auto height = std::clamp ((int) std::lround (zoom * limits.baseHeight), limits.minHeight(), limits.maxHeight());
    // A width of 0 is below any allowed one, so clampWidth() returns the narrowest width for this
    // height.
    return { limits.clampWidth (0, height), height };
}

// Returns the desired size within the limits if it fits or if the area is unknown (zero or
// negative). Otherwise the height shrinks and the width follows in proportion. The minimum height
// wins over the area, so the result can still be larger than the space available.
WindowSize fitSize (const SizeLimits& limits, WindowSize desired, WindowSize available)
{
    const auto minH = limits.minHeight();
    const auto maxH = limits.maxHeight();
    const auto h = std::clamp (desired.height, minH, maxH);
    const auto w = limits.clampWidth (desired.width, h);

    const auto aw = available.width;
    const auto ah = available.height;
    if (aw <= 0 || ah <= 0 || (w <= aw && h <= ah))
        return { w, h };

    // The window's width scaled to base height: 750 by 500 with a base of 600 gives 900.
    const auto ratio = (double) w * limits.baseHeight / h;
    const auto widthFor = [&] (int candidate)
    {
        // The width is first cut to the area, but clampWidth() may raise it again. A result above
        // aw therefore means that this height is too tall for the area.
        const auto width = std::min (aw, (int) std::lround (candidate * ratio / limits.baseHeight));
        return limits.clampWidth (width, std::clamp (candidate, minH, maxH));
    };

    auto fitted = std::min (h, ah);
    // Jumps straight to the tallest height whose minimum width fits: an area 800 wide with
    // minWidth 1000 and base height 600 gives 480.
    if (widthFor (fitted) > aw)
        fitted = (int) std::floor ((double) aw * limits.baseHeight / limits.minWidth);
    if (fitted <= minH)
        fitted = minH;

    // Steps down a pixel at a time if rounding still leaves the width too large. It ends at minH
    // at the latest.
    for (;;)
    {
        fitted = std::min (fitted, maxH);
        if (widthFor (fitted) <= aw || fitted <= minH)
            break;
        --fitted;
    }
    return { widthFor (fitted), fitted };
}

// The zoom is recomputed from a whole pixel height, so it can shift slightly even when the window
// fits: 0.7512 at a base height of 600 becomes 451 / 600, about 0.7517.
double fitZoomInto (const SizeLimits& limits, double zoom, WindowSize available)
{
    const auto height = std::clamp ((int) std::lround (zoom * limits.baseHeight), limits.minHeight(), limits.maxHeight());
    const auto width = limits.clampWidth ((int) std::lround (limits.minWidth * zoom), height);
    return (double) fitSize (limits, { width, height }, available).height / limits.baseHeight;
}

// An empty result means the zoom can stay as it is. A zoom above the maximum gets an answer even
// when the height is unknown, because it has to come down anyway.
std::optional<double> screenFitZoom (const SizeLimits& limits, double userZoom, WindowSize available)
{
    if (available.width < 1)
        return std::nullopt;
    if (userZoom > limits.maxZoom)
        return fitZoomInto (limits, limits.maxZoom, available);
    if (userZoom <= limits.minZoom || available.height < 1)
        return std::nullopt;

    const auto window = windowAtZoom (limits, userZoom);
    if (window.width <= available.width && window.height <= available.height)
        return std::nullopt;
    return fitZoomInto (limits, userZoom, available);
}

// Unlike screenFitZoom(), this returns a usable zoom in every case. With an unknown area that is
// the requested zoom within the limits.
double zoomForArea (const SizeLimits& limits, double zoom, WindowSize available)
{
    zoom = std::clamp (zoom, limits.minZoom, limits.maxZoom);
    if (available.width <= 0 || available.height <= 0 || zoom <= limits.minZoom)
        return zoom;

    const auto window = windowAtZoom (limits, zoom);
    if (window.width > available.width || window.height > available.height)
        return fitZoomInto (limits, zoom, available);
    return zoom;
}

// The chrome is subtracted before the host scale is divided out, and the result is rounded down:
// 1920 less 20 at a scale of 1.5 leaves 1266. A scale that is not positive counts as 1.
WindowSize roomForEditor (WindowSize area, WindowSize chrome, double hostScale)
{
    const auto scale = hostScale > 0.0 ? hostScale : 1.0;
    const auto room = [scale] (int size, int kept) { return std::max (0, (int) std::floor ((size - kept) / scale)); };
    return { room (area.width, chrome.width), room (area.height, chrome.height) };
}

// The tighter direction decides. These bounds are fixed here and do not come from SizeLimits.
double fullScreenZoom (WindowSize room, int baseHeight, double hostScale)
{
    const auto scale = hostScale > 0.0 ? hostScale : 1.0;
    const auto byWidth = room.width / (kEditorWidth * scale);
    const auto byHeight = room.height / (baseHeight * scale);
    return std::clamp (std::min (byWidth, byHeight), 0.75, 2.0);
}

// A zoom converted to float can end up slightly above the double, and rounding up would then add a
// pixel to the editor. The scale is lowered until none of the base sizes exceeds its intended
// whole size.
float scaleForZoom (double zoom)
{
    auto scale = (float) zoom;
    for (const int size : { kEditorWidth, kEditorHeight, kEditorLowHeight })
    {
        // A product within a millionth of a pixel above a whole one counts as that one.
        const auto whole = (float) std::ceil (zoom * size - 1.0e-6);
        // Each pass moves to the next smaller float. Lowering the scale for one size cannot break
        // a size checked earlier, since their products only shrink.
        while (scale > 0.0f && std::ceil (scale * (float) size) > whole)
            scale = std::nextafter (scale, 0.0f);
    }
    return scale;
}

std::array<WindowSize, kZoomSteps.size()> zoomStepSizes (bool lowWindow)
{
    const auto limits = sizeLimitsFor (lowWindow);
    std::array<WindowSize, kZoomSteps.size()> sizes;
    for (size_t i = 0; i < kZoomSteps.size(); ++i)
        sizes[i] = windowAtZoom (limits, kZoomSteps[i]);
    return sizes;
}

ZoomStepFlags zoomStepFlags (bool lowWindow, int presentHeight, WindowSize available, bool fullScreen)
{
    ZoomStepFlags flags;
    const auto sizes = zoomStepSizes (lowWindow);
    const bool areaKnown = available.width > 0 && available.height > 0;
    for (size_t i = 0; i < sizes.size(); ++i)
    {
        // The smallest step is always offered, so there is a way back from any zoom.
        flags.fits[i] = ! areaKnown || i == 0
                     || (sizes[i].width <= available.width && sizes[i].height <= available.height);
        // Two pixels of tolerance absorb rounding: a step 450 high is marked for heights from 448
        // to 452. In full screen no step is marked.
        flags.current[i] = ! fullScreen && std::abs (presentHeight - sizes[i].height) <= 2;
    }
    return flags;
}

// A text width of 100.4 gives 100 + 2 + 13 = 115, or 128 when newerKnown adds its own 13.
int stampDockWidth (float textWidth, bool newerKnown)
{
    return std::max (0, juce::roundToInt (textWidth) + 2 + (newerKnown ? 13 : 0) + 13);
}

//==============================================================================
double parseTypedNumber (const juce::String& text)
{
    static const juce::String separators (juce::CharPointer_UTF8 (",\xd0\xb1\xd0\x91\xd1\x8e\xd0\xae"));
    static const juce::String kept = "0123456789.-" + separators;
    // Characters are replaced by position, so the dots must match the separators in number. "3,5
    // dB" is reduced to "3,5" and read as 3.5; text without digits gives 0.
    return text.retainCharacters (kept).replaceCharacters (separators, ".....").getDoubleValue();
}

// nearbyint() rounds halves to even in the default mode: 2.5 gives "2" and 3.5 gives "4".
juce::String integerText (double value)
{
    return juce::String ((juce::int64) std::nearbyint (value));
}

juce::String oneDecimalText (double value)
{
    return juce::String (value, 1);
}

// From 9.95 on, one decimal would read "10.0", so whole seconds take over: 9.94 gives "9.9" and
// 9.96 gives "10".
juce::String decayText (double seconds)
{
    return seconds < 9.95 ? oneDecimalText (seconds) : integerText (seconds);
}

juce::String mixValueToText (double value)
{
    // The two ends read as names, which also keeps the division and logarithm below away from 0
    // and 1.
    if (value <= 0.5)
        return "I";
    if (value >= 99.5)
        return "II";

    const auto share = value / 100.0;
    auto db = 20.0 * std::log10 ((1.0 - share) / share);
    // The level is limited to 24 dB either way and rounded to one decimal, halves away from zero,
    // so -3.46 becomes -3.5. The constant just below 0.5 keeps values slightly under a half from
    // being pushed up by the addition.
    if (db < -24.0)
        db = -24.0;
    else
        db = std::trunc (std::min (24.0, db) * 10.0 + std::copysign (0.49999999999999994, db)) / 10.0;
    if (db == 0.0)
        db = 0.0; // no "-0.0"
    return juce::String (db, 1) + " dB";
}

double mixTextToValue (const juce::String& text)
{
    // "ii" has to be tested first, because it also starts with "i". Other text is read as decibels
    // and put through the inverse of mixValueToText(), so 0 gives 50.
    const auto trimmed = text.trim();
    if (trimmed.startsWithIgnoreCase ("ii"))
        return 100.0;
    if (trimmed.startsWithIgnoreCase ("i"))
        return 0.0;
    const auto db = parseTypedNumber (trimmed);
    return std::min (100.0, 100.0 / (std::pow (10.0, db / 20.0) + 1.0));
}

float defaultDecayForMode (float rawMode)
{
    // Finiteness is checked before rounding, since NaN has no meaningful integer. The clamp keeps
    // the index inside the table.
    const auto mode = std::isfinite (rawMode) ? std::clamp ((int) std::lroundf (rawMode), 0, kReverbModeCount - 1) : 0;
    return kDecayDefaults[(size_t) mode];
}

double clampTempo (double bpm)
{
    // NaN and both infinities fall back to 120 instead of the nearest limit; finite values are
    // held between 40 and 240.
    if (! std::isfinite (bpm))
        return 120.0;
    return bpm < 40.0 ? 40.0 : std::min (240.0, bpm);
}

//==============================================================================
SpectrumAnalyser::SpectrumAnalyser() = default;

void SpectrumAnalyser::analyse (const float* frame, double sampleRate, SpectrumCurve& curve)
{
    takeFrame (frame);
    analyseTakenFrame (sampleRate, curve);
}

// The frame must hold kSize samples. The rest of the buffer is cleared because JUCE's transform
// works in place on twice the frame size.
void SpectrumAnalyser::takeFrame (const float* frame)
{
    std::copy (frame, frame + kSize, work.begin());
    std::fill (work.begin() + kSize, work.end(), 0.0f);
}

// Overwrites the taken frame, so each call needs a takeFrame() before it. The sample rate must be
// above 0.
void SpectrumAnalyser::analyseTakenFrame (double sampleRate, SpectrumCurve& curve)
{
    window.multiplyWithWindowingTable (work.data(), (size_t) kSize);
    fft.performFrequencyOnlyForwardTransform (work.data());

    // A full-scale sine peaks near a magnitude of kSize: its level is the top of the scale.
    constexpr double fullScaleDb = 66.22659;
    constexpr int lastBin = kSize / 2;
    for (int i = 0; i < kSpectrumBands; ++i)
    {
        // Bands are spaced evenly in pitch from 20 Hz to 20 kHz; the middle of the range lies near
        // 632 Hz.
        const auto hz = 20.0 * std::pow (1000.0, i / (double) (kSpectrumBands - 1));
        // Bands above half the sample rate share the last bin: at 32 kHz that is everything over
        // 16 kHz.
        const auto bin = std::clamp ((int) std::lround (hz * kSize / sampleRate), 0, lastBin);
        const auto magnitude = (double) work[(size_t) bin];
        const auto db = magnitude > 0.0 ? std::max (-100.0, 20.0 * std::log10 (magnitude)) : -100.0;
        // The scale spans 90 dB, so a level 45 dB below full scale gives 0.5.
        raw[(size_t) i] = (float) std::clamp ((db - fullScaleDb + 90.0) / 90.0, 0.0, 1.0);
    }

    for (int i = 0; i < kSpectrumBands; ++i)
    {
        // Averages up to two neighbours on each side; band 0 has only three values to average.
        // This needs the first loop to have filled raw completely.
        const auto from = std::max (0, i - 2);
        const auto to = std::min (kSpectrumBands - 1, i + 2);
        float sum = 0.0f;
        for (int k = from; k <= to; ++k)
            sum += raw[(size_t) k];
        const auto mean = sum / (float) (to - from + 1);
        // Moves 35 % of the way per frame: a jump from 0 to 1 reads 0.35, then 0.5775.
        curve[(size_t) i] += (mean - curve[(size_t) i]) * 0.35f;
    }
}

void SpectrumAnalyser::decay (SpectrumCurve& curve)
{
    for (auto& value : curve)
        value *= 0.92f;
}

// Only the band levels are reset. The curves belong to the callers, and the next takeFrame()
// overwrites the work buffer.
void SpectrumAnalyser::clear()
{
    raw.fill (0.0f);
}

//==============================================================================
void MeterBallistics::advance (float peak)
{
    const auto p = peak > 0.0f ? peak : 0.0f; // NaN fails the comparison too
    // Rises at once and falls by a quarter of the remaining distance per tick: from 1 with silence
    // it reads 0.75, then 0.5625.
    level = p >= level ? p : level + (p - level) * 0.25f;

    if (heldPeak <= p)
    {
        heldPeak = p;
        holdCounter = 0;
    }
    else if (holdCounter++ > 23)
    {
        // The post-increment lets 24 ticks pass unchanged. The peak starts to fall on the 25th and
        // keeps falling until the input reaches it again.
        heldPeak *= 0.92f;
    }
}

} // namespace tarnwell
