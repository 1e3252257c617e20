#pragma once

#include <juce_core/juce_core.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <optional>

// The editor's arithmetic that needs no window: zoom and window fitting, the
// text conversions of its controls, the spectrum bands and the meter ballistics.
namespace tarnwell
{

//==============================================================================
// Window size and zoom.

/** The editor's layout size is fixed; zoom is the framework's scale factor. */
inline constexpr int kEditorWidth = 1040;
inline constexpr int kEditorHeight = 585;    // the 16:9 window
inline constexpr int kEditorLowHeight = 492; // the low window ("windowLow")

/** The zoom steps the user can choose, smallest first. */
inline constexpr std::array<double, 5> kZoomSteps { 0.75, 1.0, 1.25, 1.5, 2.0 };

struct WindowSize
{
    int width = 0;
    int height = 0;

    bool operator== (const WindowSize&) const = default;
};

/** The aspect-locked bounds that fitting respects: heights between minZoom and
    maxZoom times the base height, widths between minWidth and maxWidth scaled
    by height / baseHeight. */
struct SizeLimits
{
    int baseHeight = kEditorHeight;
    int minWidth = kEditorWidth;
    int maxWidth = kEditorWidth;
    double minZoom = 0.75;
    double maxZoom = 2.0;

    int minHeight() const;
    int maxHeight() const;
    /** Clamps a width into the bounds for a height (lower bound wins). */
    int clampWidth (int width, int height) const;
};

/** Limits of the 16:9 or the low window. */
SizeLimits sizeLimitsFor (bool lowWindow);

/** Base height of the 16:9 or the low window. */
int baseHeightFor (bool lowWindow);

/** Snaps a stored "zoom" percentage to the nearest step; ties keep the smaller step. */
double snapZoomPercent (int percent);

/** The window at a zoom: height round(z * H0) held to the limits, width to match. */
WindowSize windowAtZoom (const SizeLimits& limits, double zoom);

/** The largest aspect-locked size not above the desired one that fits the
    available area; the desired size held to the limits when nothing is
    available or it fits already. At the smallest height the width may still
    exceed the area. */
WindowSize fitSize (const SizeLimits& limits, WindowSize desired, WindowSize available);

/** The effective zoom of fitting the window at a zoom into an area. */
double fitZoomInto (const SizeLimits& limits, double zoom, WindowSize available);

/** The effective zoom that fitting to the screen gives for a user zoom, or
    nothing when the window stays as it is. available is in logical pixels
    after the host scale and the space kept for the title bar. */
std::optional<double> screenFitZoom (const SizeLimits& limits, double userZoom, WindowSize available);

/** The effective zoom for a zoom the user chose: the zoom held to 0.75..2,
    shrunk to fit the area when the window would not fit (an empty area fits all). */
double zoomForArea (const SizeLimits& limits, double zoom, WindowSize available);

/** The room a display's area leaves the editor: the area less the window's chrome (what
    the window adds around the editor on the screen), in the editor's pixels before the
    host scale, rounded down; never negative. */
WindowSize roomForEditor (WindowSize area, WindowSize chrome, double hostScale);

/** The zoom at which the editor fills the room (in screen pixels) full screen: the
    smaller of its width's and its height's, held to 0.75..2. */
double fullScreenZoom (WindowSize room, int baseHeight, double hostScale);

/** The scale handed to the framework for a zoom (host scale included). The framework
    puts the editor on the screen at the smallest whole size holding its bounds times the
    scale, multiplied in float: where the float nearest the zoom lands a hair above a
    whole pixel, the window grows by one. This is the largest float not above the zoom
    that keeps each size the editor takes (1040 wide, 585 or 492 high) at the whole size
    the exact zoom gives. */
float scaleForZoom (double zoom);

/** The window size of each zoom step. */
std::array<WindowSize, kZoomSteps.size()> zoomStepSizes (bool lowWindow);

/** Which zoom steps match the present height and which fit the area. */
struct ZoomStepFlags
{
    std::array<bool, kZoomSteps.size()> current {};
    std::array<bool, kZoomSteps.size()> fits {};
};

ZoomStepFlags zoomStepFlags (bool lowWindow, int presentHeight, WindowSize available, bool fullScreen);

/** The header width kept for the version stamp: its text, a little air, and
    room for the newer-release dot when one shows. */
int stampDockWidth (float textWidth, bool newerKnown);

//==============================================================================
// Control texts.

/** Reads a number typed in any of the usual ways: everything but digits, '.',
    '-' and the decimal separators ',', 'б', 'Б', 'ю', 'Ю' (a comma typed on a
    Russian layout) is dropped, the separators become '.', and the leading
    number is taken; 0 when there is none. */
double parseTypedNumber (const juce::String& text);

/** The value rounded to the nearest integer, ties to even. */
juce::String integerText (double value);

/** The value with one decimal. */
juce::String oneDecimalText (double value);

/** Reverb decay: one decimal below 9.95 s, whole seconds from there. */
juce::String decayText (double seconds);

/** The mix slider's text for 0..100 (slot I at 0): "I", "II", or slot I's
    level over slot II's in dB, held to +-24. */
juce::String mixValueToText (double value);

/** The mix slider's reader: "ii..." 100, "i..." 0, else a level in dB. */
double mixTextToValue (const juce::String& text);

/** The default decay in seconds of the reverb mode a raw "revMode" value selects. */
float defaultDecayForMode (float rawMode);

/** The tempo field's value as the processor keeps it: 40..240 bpm, 120 when not finite. */
double clampTempo (double bpm);

//==============================================================================
// Spectrum.

inline constexpr int kSpectrumBands = 160;
using SpectrumCurve = std::array<float, kSpectrumBands>;

/** Turns 2048-sample frames into 160 log-spaced bands (20 Hz to 20 kHz, the 90 dB
    below full scale mapped onto 0..1) and eases a curve toward them. Holds all
    its buffers, so an analysis allocates nothing. */
class SpectrumAnalyser
{
public:
    static constexpr int kOrder = 11;
    static constexpr int kSize = 1 << kOrder;

    SpectrumAnalyser();

    /** Analyses a frame of kSize samples and moves the curve 35 % of the way
        toward the frame's bands, each band averaged with two neighbours a side. */
    void analyse (const float* frame, double sampleRate, SpectrumCurve& curve);

    /** The two halves of analyse: once a frame is taken its source may be refilled. */
    void takeFrame (const float* frame);
    void analyseTakenFrame (double sampleRate, SpectrumCurve& curve);

    /** Without a new frame a curve fades by 8 % per call. */
    static void decay (SpectrumCurve& curve);

    /** The band values of the last analysed frame. */
    const SpectrumCurve& rawBands() const noexcept { return raw; }

    void clear();

private:
    juce::dsp::FFT fft { kOrder };
    juce::dsp::WindowingFunction<float> window { kSize, juce::dsp::WindowingFunction<float>::hann, true, 0.0f };
    std::array<float, 2 * kSize> work {};
    SpectrumCurve raw {};
};

//==============================================================================
// Level meter ballistics.

/** What a level meter shows: the level falls by a quarter of the gap per tick,
    the held peak stays 24 ticks and then falls by 8 % a tick. */
struct MeterBallistics
{
    float level = 0.0f;
    float heldPeak = 0.0f;
    int holdCounter = 0;

    /** One tick with the chunk peak just read; not above 0 or NaN counts as 0. */
    void advance (float peak);
};

} // namespace tarnwell
