#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/LayerCache.h"

#include <functional>
#include <memory>
#include <tuple>
#include <vector>

/** The picture of one IR slot: the IR as a mirrored peak envelope on a dB scale with a
    time grid, the head-trim region at its onset, the draggable tail-trim marker, the
    slot's high- and low-pass response on a 20 Hz..20 kHz log axis with draggable
    handles (x = cutoff, height = slope), two faint spectra of the running signal and a
    line of IR facts.

    It never changes the sound itself: every edit leaves through a callback, which the
    slot panel binds to the parameters and the processor. Message thread only.

    The background and grid are kept as a cached picture; a moving spectrum repaints
    only the area under it, and a spectrum faded to nothing no more.
*/
class WaveformDisplay : public juce::Component
{
public:
    enum class HitKind
    {
        None = 0,
        TrimZone = 1,
        HpfLine = 2,
        LpfLine = 3,
        HpfHandle = 4,
        LpfHandle = 5
    };

    static constexpr int kPeakCount = 512;

    WaveformDisplay();
    ~WaveformDisplay() override;

    //==============================================================================
    std::function<void (float fraction)> onTrimChange;              ///< the tail-trim marker moved
    std::function<void (bool on, float frequency)> onHpfChange;     ///< high-pass cutoff dragged (on is always true)
    std::function<void (bool on, float frequency)> onLpfChange;     ///< low-pass cutoff dragged
    std::function<void (int slope)> onHpfSlopeChange;               ///< high-pass slope dragged, 0..3
    std::function<void (int slope)> onLpfSlopeChange;               ///< low-pass slope dragged, 0..3
    std::function<void (bool highPass, bool slope)> onResetFilter;  ///< reset one filter's cutoff or slope

    juce::AudioFormatManager formatManager;  ///< reads IRs for drawing (WAV, AIFF, FLAC)
    std::vector<float> peaks;                ///< kPeakCount values 0..1; empty = no IR
    std::vector<float> preSpectrum;          ///< band levels 0..1, drawn as a filled area
    std::vector<float> postSpectrum;         ///< band levels 0..1, drawn as a line
    juce::Colour accent { 0xff7c4dff };      ///< the slot colour
    juce::String infoText;                   ///< the facts line
    float trimFraction = 1.0f;               ///< tail-trim position, fraction of the shown length
    float dbFloor = -48.0f;                  ///< bottom of the amplitude scale, dB
    bool trimEditable = false;               ///< the tail-trim marker can be dragged
    bool trimOn = false;                     ///< the slot's tail trim is on
    float headFraction = 0.0f;               ///< end of the head-trim region, fraction of the shown length
    double headMs = 0.0;                     ///< head-trim length, ms
    bool headTrimOn = false;                 ///< head trim is on in the processor
    double lengthMs = 0.0;                   ///< shown IR length, ms
    HitKind dragKind = HitKind::None;        ///< what the current drag moves
    HitKind hoverKind = HitKind::None;       ///< what the pointer is over
    juce::Point<float> dragOffset;           ///< handle position minus the pointer at the press
    bool filtersShown = false;               ///< the filter curve and handles are shown and draggable
    bool hpfOn = false, lpfOn = false;
    float hpfFreq = 80.0f, hpfMin = 30.0f, hpfMax = 800.0f;        ///< Hz
    float lpfFreq = 7000.0f, lpfMin = 1000.0f, lpfMax = 12000.0f;  ///< Hz
    int hpfSlope = 1, lpfSlope = 1;          ///< 0..3 = 6, 12, 24, 48 dB per octave

    //==============================================================================
    /** Rebuilds the picture from an IR reader (taken over; may be null). Reads no more
        than the processor's IR reader would take from the same file. The facts line names
        bitsShown as the bit depth when it is above 0 (the bytes are a copy of a file of
        another depth), else the reader's. */
    void loadFromReader (std::unique_ptr<juce::AudioFormatReader> reader, int bitsShown = 0);

    /** The same for IR file bytes in memory (not copied; only read during the call). */
    void loadFromMemory (const void* data, size_t size, int bitsShown = 0);

    /** The same for a file; anything that is not a plain, reasonably sized IR file shows no IR. */
    void loadFromFile (const juce::File& file);

    /** No IR: the "No IR / Bypass" picture. */
    void clear();

    /** Takes new spectra (band values 0..1) and repaints where the old or the new ones
        are drawn; nothing when both lie flat on the floor. */
    void showSpectra (const float* pre, const float* post, size_t bands);

    /** Repaints when a member the picture shows (other than the spectra) has changed
        since the last call. */
    void repaintIfChanged();

    //==============================================================================
    // Geometry shared by painting, hit testing and dragging (local coordinates).
    float frequencyToX (float hz) const;
    float xToFrequency (float x) const;
    float slopeToY (int slope) const;

    HitKind hitKind (juce::Point<float> position) const;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void enablementChanged() override;

    /** How often the background and grid were drawn into their cache. */
    int getBackgroundRenderCount() const noexcept { return background.getRenderCount(); }

private:
    void updateCursor();
    void dragHandle (juce::Point<float> position);
    void drawFilterHandle (juce::Graphics&, bool highPass);
    void drawDbGridLine (juce::Graphics&, float db, float offset);
    juce::Point<float> handlePoint (bool highPass) const;
    float responseAt (float hz) const;
    float responseY (float hz) const;
    void drawValueBubble (juce::Graphics&);
    void paintBackground (juce::Graphics&);
    void drawFacts (juce::Graphics&);
    /** The part of the display the spectra cover; empty when they are not drawn. */
    juce::RectangleList<int> spectrumArea() const;

    // Every member the picture shows but the spectra, as repaintIfChanged compares them.
    using ShownState = std::tuple<std::vector<float>, juce::Colour, juce::String, float, float, bool, bool, float,
                                  double, bool, double, HitKind, HitKind, bool, bool, bool, float, float, int, int>;
    ShownState shownState() const;
    ShownState lastShown;

    LayerCache background;
    struct Facts
    {
        juce::String text;
        juce::Rectangle<float> area;
        juce::GlyphArrangement glyphs; // the line laid out in the area
        juce::Rectangle<int> ink;      // every pixel the glyphs may touch
    } facts;
    juce::Path responseArea, responseLine; // the filters' response, filled and stroked
    std::tuple<int, int, float, bool, bool, float, float, int, int> responseInputs;
    std::tuple<bool, float, double> backgroundInputs { false, 0.0f, -1.0 }; // no IR, dB floor, length

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformDisplay)
};
