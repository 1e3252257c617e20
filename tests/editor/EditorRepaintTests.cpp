#include "appkit/FlatItem.h"
#include "appkit/LoadPanel.h"
#include "appkit/PerfBadge.h"
#include "appkit/PresetSlotCell.h"
#include "editor/EditorFixture.h"
#include "editor/LevelMeter.h"
#include "editor/TarnwellAudioProcessorEditor.h"
#include "editor/TubeDisplay.h"
#include "editor/WaveformDisplay.h"
#include "editor/WidgetTestSupport.h"
#include "processor/TarnwellAudioProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>
#include <sstream>
#include <vector>

namespace
{
// Records every area a component or any of its descendants asks to have repainted,
// without a window: a repaint climbs the parents to the top, whose cached-image hook
// sees it. Installed on a visible top component, which then owns it.
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    explicit RepaintRecorder (juce::Component& top) : owner (top)
    {
        owner.setVisible (true);
        owner.setCachedComponentImage (this);
        areas.clear();
    }

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { areas.add (owner.getLocalBounds()); return false; }
    bool invalidate (const juce::Rectangle<int>& area) override { areas.add (area); return false; }
    void releaseResources() override {}

    juce::Component& owner;
    juce::RectangleList<int> areas;
};

std::string describe (const juce::RectangleList<int>& areas)
{
    std::ostringstream text;
    for (const auto& area : areas)
        text << area.toString() << "; ";
    return text.str();
}

// The open window of the editor tests, recording from after its first ticks: they take
// the processor's state in, and a change made before the editor opened becomes an undo
// step after 12 quiet ticks.
struct OpenWindow : editortest::EditorFixture
{
    explicit OpenWindow (std::function<void (TarnwellAudioProcessor&)> beforeEditor = {})
        : EditorFixture ({}, juce::AudioProcessor::wrapperType_Standalone, std::move (beforeEditor))
    {
        editor->stopTimer();
        ticks (20);
        recorder = new RepaintRecorder (*editor);
    }

    ~OpenWindow()
    {
        editor.reset();
        processor->releaseResources();
    }

    void ticks (int count) { tick (count); }

    template <typename Type>
    std::vector<Type*> children() { return own<Type>(); }

    // A component's area in the editor's coordinates.
    juce::Rectangle<int> areaOf (juce::Component& c) { return editor->getLocalArea (&c, c.getLocalBounds()); }

    RepaintRecorder* recorder = nullptr;
};

void prepare (TarnwellAudioProcessor& processor)
{
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);
}

// A quiet tone (1 kHz unless said) in one spectrum tap.
void feedTone (TarnwellAudioProcessor& processor, int tap, float hz = 1000.0f)
{
    auto& spectrumTap = processor.engine.spectrumTaps[(size_t) tap];
    for (int n = 0; n < tarnwell::SpectrumAnalyser::kSize; ++n)
        spectrumTap.frame[n] = 0.01f * std::sin (2.0f * juce::MathConstants<float>::pi * hz * (float) n / 48000.0f);
    spectrumTap.ready.store (true, std::memory_order_release);
}

// Where two pictures of one size differ: how many pixels, their bounds, and the largest
// difference of one channel.
struct PixelDifference
{
    int count = 0;
    juce::Rectangle<int> bounds;
    int largest = 0;
};

PixelDifference differenceOf (const juce::Image& a, const juce::Image& b)
{
    PixelDifference d;
    const juce::Image::BitmapData rowsA (a, juce::Image::BitmapData::readOnly), rowsB (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            if (x == 0 && std::memcmp (rowsA.getLinePointer (y), rowsB.getLinePointer (y), (size_t) a.getWidth() * 4) == 0)
                break; // the same row
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            if (p == q)
                continue;
            ++d.count;
            d.bounds = d.bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : d.bounds.getUnion ({ x, y, 1, 1 });
            for (const auto channel : { std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                        std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()) })
                d.largest = std::max (d.largest, channel);
        }
    return d;
}

std::ostream& operator<< (std::ostream& out, const PixelDifference& d)
{
    return out << d.count << " pixels differ, by up to " << d.largest << ", in " << d.bounds.toString();
}

// Whether the component and its parents up to the top are visible (nothing is showing
// without a desktop window).
bool visibleIn (const juce::Component& c, const juce::Component& top)
{
    for (auto* at = &c; at != nullptr && at != &top; at = at->getParentComponent())
        if (! at->isVisible())
            return false;
    return true;
}

// The window's picture as the screen keeps it: the editor at a zoom inside a plain parent,
// redrawn only where a repaint was asked, in window pixels rounded out as the window
// takes them, and drawn as the window draws a batch of repaints. Each look compares it
// with a whole paint of the window.
struct WindowPicture : editortest::EditorFixture
{
    explicit WindowPicture (int zoomPercent, std::function<void (TarnwellAudioProcessor&)> setUp = {})
        : EditorFixture ([zoomPercent] (juce::PropertiesFile& settings) { settings.setValue ("zoom", zoomPercent); },
                         juce::AudioProcessor::wrapperType_Standalone, std::move (setUp))
    {
        editor->stopTimer();
        // Below a title bar as the standalone window's, of an odd height: the cached layers
        // then sit on the window's pixel parity, not the editor's.
        window.addAndMakeVisible (*editor);
        editor->setTopLeftPosition (0, kTitleBarHeight);
        const auto shown = editor->getBoundsInParent();
        window.setSize (shown.getRight(), shown.getBottom());
        tick (20);
        recorder = new RepaintRecorder (window);
        picture = paintWhole();
    }

    ~WindowPicture()
    {
        editor.reset();
        processor->releaseResources();
    }

    juce::Image paintWhole()
    {
        juce::Image image (juce::Image::ARGB, window.getWidth(), window.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        window.paintEntireComponent (g, true);
        return image;
    }

    // Redraws the areas as the window does: into a scratch image the size of their bounds,
    // whose (0, 0) is the bounds' corner, then copies each area onto the kept picture.
    void repaintAsTheWindowDoes (const juce::RectangleList<int>& areas)
    {
        const auto total = areas.getBounds();
        juce::Image scratch (juce::Image::ARGB, total.getWidth(), total.getHeight(), true, juce::SoftwareImageType());
        auto clip = areas;
        clip.offsetAll (-total.getX(), -total.getY());
        {
            juce::LowLevelGraphicsSoftwareRenderer context (scratch, -total.getPosition(), clip);
            juce::Graphics g (context);
            window.paintEntireComponent (g, true);
        }
        for (const auto& area : areas)
        {
            const juce::Image::BitmapData from (scratch, area.getX() - total.getX(), area.getY() - total.getY(),
                                                area.getWidth(), area.getHeight(), juce::Image::BitmapData::readOnly);
            juce::Image::BitmapData to (picture, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                        juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < area.getHeight(); ++y)
                std::memcpy (to.getLinePointer (y), from.getLinePointer (y), (size_t) (area.getWidth() * to.pixelStride));
        }
    }

    // Repaints the areas asked for since the last look, then compares.
    PixelDifference look()
    {
        if (! recorder->areas.isEmpty())
            repaintAsTheWindowDoes (recorder->areas);
        recorder->areas.clear();
        auto whole = paintWhole();
        const auto difference = differenceOf (picture, whole);
        picture = whole; // one fault is reported once
        return difference;
    }

    static constexpr int kTitleBarHeight = 57;
    juce::Component window;
    RepaintRecorder* recorder = nullptr;
    juce::Image picture;
};
} // namespace

//==============================================================================
TEST (EditorRepaints, IdleTicksRepaintNothing)
{
    struct Case
    {
        const char* name;
        std::function<void (TarnwellAudioProcessor&)> setUp;
        std::function<void (OpenWindow&)> beforeRecording;
    };
    const Case cases[] = {
        { "default window", {}, {} },
        { "both slots and the effects row", [] (TarnwellAudioProcessor& p) { p.setTwoIrs (true); p.setFxOn (true); }, {} },
        { "prepared, silent", prepare, {} },
        { "a spectrum decayed to nothing", prepare,
          [] (OpenWindow& w) {
              feedTone (*w.processor, 0);
              feedTone (*w.processor, 1);
              w.ticks (400); // eight seconds of fading
          } },
    };

    for (const auto& c : cases)
    {
        OpenWindow window (c.setUp);
        if (c.beforeRecording)
        {
            c.beforeRecording (window);
            window.recorder->areas.clear();
        }
        window.ticks (60);
        EXPECT_TRUE (window.recorder->areas.isEmpty()) << c.name << ": " << describe (window.recorder->areas);
    }
}

TEST (EditorRepaints, AMovingMeterRepaintsOnlyItself)
{
    OpenWindow window;
    auto meters = window.children<LevelMeter>();
    ASSERT_EQ (meters.size(), 2u);

    window.processor->engine.peakIn.store (0.5f);
    window.ticks (1);
    const auto& areas = window.recorder->areas;
    EXPECT_FALSE (areas.isEmpty());
    EXPECT_TRUE (window.areaOf (*meters[0]).contains (areas.getBounds())) << describe (areas);

    // The level falls below the scale and the held peak with it; then the meter rests.
    window.processor->engine.peakIn.store (0.0f);
    window.ticks (150);
    window.recorder->areas.clear();
    window.ticks (30);
    EXPECT_TRUE (window.recorder->areas.isEmpty()) << describe (window.recorder->areas);
}

TEST (EditorRepaints, AMovingSpectrumRepaintsOnlyTheBandItCovers)
{
    OpenWindow window (prepare);
    auto slots = window.children<SlotComponent>();
    ASSERT_FALSE (slots.empty());
    const auto display = window.areaOf (slots[0]->display);

    feedTone (*window.processor, 0);
    feedTone (*window.processor, 1);
    window.ticks (1);
    const auto& areas = window.recorder->areas;
    ASSERT_FALSE (areas.isEmpty());
    EXPECT_TRUE (display.contains (areas.getBounds())) << describe (areas) << " in " << display.toString();
    EXPECT_EQ (areas.getBounds().getBottom(), display.getBottom());
    EXPECT_EQ (areas.getBounds().getWidth(), display.getWidth());
    EXPECT_GT (areas.getBounds().getY(), display.getY() + display.getHeight() / 2) << describe (areas);
}

TEST (EditorRepaints, TheTubeGlowRepaintsOnlyItsBox)
{
    OpenWindow window ([] (TarnwellAudioProcessor& p) { p.setAmpOn (true); });
    auto tubes = window.children<TubeDisplay>();
    ASSERT_EQ (tubes.size(), 1u);
    const auto box = window.editor->getLocalArea (tubes[0], tubes[0]->glowArea());

    window.ticks (60);
    const auto& areas = window.recorder->areas;
    EXPECT_FALSE (areas.isEmpty());
    EXPECT_TRUE (box.contains (areas.getBounds())) << describe (areas) << " in " << box.toString();
}

//==============================================================================
TEST (WidgetRepaints, MeterBadgeAndTubeRepaintOnlyWhenTheirPictureChanges)
{
    juce::Component top;
    top.setSize (300, 200);
    auto& recorder = *new RepaintRecorder (top); // owned by top
    const auto repaintsOf = [&recorder] (const std::function<void()>& change)
    {
        recorder.areas.clear();
        change();
        return recorder.areas.getBounds();
    };

    LevelMeter meter;
    top.addAndMakeVisible (meter);
    meter.setBounds (10, 10, 20, 150);
    meter.show (0.5f, 0.7f, 0);
    EXPECT_TRUE (repaintsOf ([&] { meter.show (0.5f, 0.7f, 3); }).isEmpty());
    // -6 dB to -8 dB on 150 pixels for 66 dB: the rows about the bar's top, not the meter.
    const auto fallen = repaintsOf ([&] { meter.show (0.4f, 0.7f, 4); });
    EXPECT_TRUE (meter.getBounds().contains (fallen));
    EXPECT_EQ (fallen.getWidth(), meter.getWidth());
    EXPECT_LT (fallen.getHeight(), 16);
    EXPECT_LE (fallen.getY(), meter.getY() + 29);
    EXPECT_GE (fallen.getBottom(), meter.getY() + 34);
    meter.show (1.0e-4f, 0.0f, 0); // -80 dB, below the scale
    EXPECT_TRUE (repaintsOf ([&] { meter.show (0.75e-4f, 0.0f, 0); }).isEmpty());

    quillstrand::appkit::PerfBadge badge (quillstrand::appkit::PerfBadge::StageConfig {});
    top.addAndMakeVisible (badge);
    badge.setBounds (40, 10, 100, 20);
    badge.setReadout (0, 0.0f, 1.01f);
    EXPECT_TRUE (repaintsOf ([&] { badge.setReadout (0, 0.0f, 1.04f); }).isEmpty()); // both read "1.0%"
    EXPECT_EQ (repaintsOf ([&] { badge.setReadout (0, 0.0f, 1.26f); }), badge.getBounds());
    EXPECT_EQ (repaintsOf ([&] { badge.setReadout (64, 1.3f, 1.26f); }), badge.getBounds());

    TubeDisplay tube;
    top.addAndMakeVisible (tube);
    tube.setBounds (150, 10, 60, 44);
    const auto box = tube.glowArea() + tube.getPosition();
    EXPECT_TRUE (box.toFloat().contains (tube.boxArea().expanded (0.7f) + tube.getPosition().toFloat())) << "the outline";
    EXPECT_TRUE (repaintsOf ([&] { tube.setGlow (0.6f); }).isEmpty()); // not powered: no glow drawn
    tube.powered = true;
    EXPECT_EQ (repaintsOf ([&] { tube.setGlow (0.9f); }), box);
    EXPECT_TRUE (repaintsOf ([&] { tube.setGlow (0.901f); }).isEmpty()); // the same 8-bit colour
}

TEST (WidgetRepaints, TheWaveformDisplayRepaintsWhatMoved)
{
    WaveformDisplay display;
    display.setSize (400, 200);
    display.peaks.assign (WaveformDisplay::kPeakCount, 0.5f);
    display.lengthMs = 200.0;
    auto& areas = (new RepaintRecorder (display))->areas; // owned by the display

    std::vector<float> pre (160, 0.0f), post (160, 0.0f);
    display.showSpectra (pre.data(), post.data(), 160); // the first curves
    areas.clear();
    std::fill (post.begin(), post.end(), 1.0e-8f);
    display.showSpectra (pre.data(), post.data(), 160);
    EXPECT_TRUE (areas.isEmpty()) << "a spectrum flat on the floor";

    // A band 36 pixels high, and a few more for the line's joins; when it falls again
    // the old curve's band is repainted.
    for (const float level : { 0.25f, 0.0f })
    {
        areas.clear();
        post[80] = level;
        display.showSpectra (pre.data(), post.data(), 160);
        const auto band = areas.getBounds();
        EXPECT_NEAR (band.getY(), 200 - 36 - 6, 1) << level;
        EXPECT_EQ (band.getBottom(), 200) << level;
        EXPECT_EQ (band.getWidth(), 400) << level;
    }

    display.repaintIfChanged();
    areas.clear();
    display.repaintIfChanged();
    EXPECT_TRUE (areas.isEmpty());
    display.hpfFreq = 120.0f;
    display.repaintIfChanged();
    EXPECT_EQ (areas.getBounds(), display.getLocalBounds());

    areas.clear();
    display.setEnabled (false);
    EXPECT_EQ (areas.getBounds(), display.getLocalBounds());
    areas.clear();
    post[80] = 0.5f; // not drawn while disabled
    display.showSpectra (pre.data(), post.data(), 160);
    EXPECT_TRUE (areas.isEmpty());
}

TEST (WidgetRepaints, TheWaveformDisplayDrawsItsGridOnceForManyFrames)
{
    WaveformDisplay display;
    display.setSize (400, 200);
    display.peaks.assign (WaveformDisplay::kPeakCount, 0.5f);
    display.lengthMs = 200.0;
    std::vector<float> pre (160, 0.1f), post (160, 0.2f);
    display.showSpectra (pre.data(), post.data(), 160);

    const auto paint = [&display] {
        juce::Image image (juce::Image::ARGB, 400, 200, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        display.paintEntireComponent (g, true);
        return image;
    };
    paint();
    post[40] = 0.6f;
    display.showSpectra (pre.data(), post.data(), 160);
    paint();
    EXPECT_EQ (display.getBackgroundRenderCount(), 1);

    display.dbFloor = -60.0f; // the grid moves
    paint();
    EXPECT_EQ (display.getBackgroundRenderCount(), 2);
}

TEST (WidgetRepaints, TheLoadPanelsRepaintOnlyWhenTheirFiguresMove)
{
    quillstrand::appkit::LoadStats stats;
    quillstrand::appkit::LoadPanel panel (stats, {});
    auto& areas = (new RepaintRecorder (panel))->areas; // owned by the panel
    panel.tick();
    areas.clear();
    panel.tick();
    EXPECT_TRUE (areas.isEmpty());
    stats.mean[0].store (12.5f);
    panel.tick();
    EXPECT_EQ (areas.getBounds(), panel.getLocalBounds());

    quillstrand::appkit::PerfBadge badge (quillstrand::appkit::PerfBadge::StageConfig {});
    quillstrand::appkit::PerfBadge::Panel badgePanel (badge);
    auto& badgeAreas = (new RepaintRecorder (badgePanel))->areas;
    badgePanel.tick();
    badgeAreas.clear();
    badgePanel.tick();
    EXPECT_TRUE (badgeAreas.isEmpty());
    badge.setReadout (64, 1.3f, 4.0f);
    badgePanel.tick();
    EXPECT_EQ (badgeAreas.getBounds(), badgePanel.getLocalBounds());
}

TEST (WidgetRepaints, TheWaveformDisplaysStripsRepaintGiveThePixelsOfAWholePaint)
{
    WaveformDisplay display;
    display.setSize (400, 200);
    display.peaks.resize (WaveformDisplay::kPeakCount);
    for (size_t i = 0; i < display.peaks.size(); ++i)
        display.peaks[i] = 0.9f * std::exp (-0.01f * (float) i) * (0.6f + 0.4f * std::sin (0.37f * (float) i));
    display.lengthMs = 200.0;
    display.trimEditable = display.trimOn = true;
    display.trimFraction = 0.7f;
    display.filtersShown = display.hpfOn = display.lpfOn = true;
    auto& areas = (new RepaintRecorder (display))->areas; // owned by the display

    std::vector<float> pre (160), post (160);
    const auto frame = [&] (float shift) {
        for (size_t i = 0; i < pre.size(); ++i)
        {
            pre[i] = 0.5f + 0.4f * std::sin (0.11f * (float) i + shift);
            post[i] = 0.4f + 0.35f * std::sin (0.17f * (float) i + 2.0f * shift);
        }
        display.showSpectra (pre.data(), post.data(), pre.size());
    };

    for (const auto scale : { 1.0f, 1.5f })
    {
        // Clipped to the display, as its window clips it: a handle may reach past its edge.
        const auto paint = [&] (juce::Image over, const juce::RectangleList<int>& clip) {
            auto image = over.isValid() ? over.createCopy()
                                        : juce::Image (juce::Image::ARGB, 600, 300, true, juce::SoftwareImageType());
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            g.reduceClipRegion (clip.isEmpty() ? display.getLocalBounds() : clip);
            display.paintEntireComponent (g, true);
            return image;
        };

        frame (0.0f);
        const auto before = paint ({}, {});
        areas.clear();
        frame (1.3f);
        ASSERT_FALSE (areas.isEmpty());
        EXPECT_LT (areas.getBounds().getHeight(), 200) << "the strips, not the whole display";
        EXPECT_TRUE (widgettest::sameImage (paint (before, areas), paint ({}, {}))) << scale;
    }
}

//==============================================================================
TEST (WindowPixels, AnAnimatedSpectrumUnderTheFactsLineRepaintsAsAWholePaint)
{
    WindowPicture window (100, prepare);
    auto slots = window.all<SlotComponent>();
    ASSERT_FALSE (slots.empty());
    ASSERT_TRUE (slots[0]->display.infoText.contains ("|")) << "the facts line is shown";
    ASSERT_EQ (window.look().count, 0);

    // A low tone, at the facts line's end of the axis, comes and fades away: every frame
    // is compared as it is shown, down to the last rows the curve leaves.
    feedTone (*window.processor, 0, 100.0f);
    feedTone (*window.processor, 1, 100.0f);
    for (int frame = 0; frame < 100; ++frame)
    {
        window.tick (1);
        const auto difference = window.look();
        ASSERT_EQ (difference.count, 0) << "frame " << frame << ": " << difference;
    }
}

TEST (WindowPixels, HoveredAndClickedOutlinedButtonsRepaintAsAWholePaint)
{
    for (const auto zoom : { 100, 125 })
    {
        WindowPicture window (zoom, [] (TarnwellAudioProcessor& p) {
            p.setTwoIrs (true);
            p.setFxOn (true);
            p.setAmpOn (true);
        });
        ASSERT_EQ (window.look().count, 0) << zoom;
        for (auto* button : window.all<juce::Button>())
        {
            if (! visibleIn (*button, window.window))
                continue;
            const auto name = button->getButtonText() + " at "
                            + window.editor->getLocalArea (button, button->getLocalBounds()).toString();
            const auto expectWholePicture = [&] (const char* step) {
                const auto difference = window.look();
                EXPECT_EQ (difference.count, 0) << zoom << "%, " << name << ", " << step << ": " << difference;
            };
            button->setState (juce::Button::buttonOver);
            expectWholePicture ("hovered");
            button->setState (juce::Button::buttonDown);
            expectWholePicture ("pressed");
            if (button->getClickingTogglesState())
            {
                // Clicked on and off as the mouse does it, with the window's refresh between.
                for (const char* step : { "clicked", "clicked back" })
                {
                    button->setState (juce::Button::buttonDown);
                    button->setToggleState (! button->getToggleState(), juce::sendNotificationSync);
                    button->setState (juce::Button::buttonOver);
                    window.tick (3);
                    expectWholePicture (step);
                }
            }
            button->setState (juce::Button::buttonNormal);
            expectWholePicture ("left");
        }
    }
}

TEST (WindowPixels, TheHeadersPresetCellRepaintsAsAWholePaint)
{
    for (const auto zoom : { 100, 125 })
    {
        WindowPicture window (zoom);
        ASSERT_EQ (window.look().count, 0) << zoom;
        auto cells = window.all<quillstrand::appkit::chrome::PresetSlotCell>();
        ASSERT_EQ (cells.size(), 1u);

        // The sound departs from the preset and comes back: the name gains its dot and loses it.
        for (const auto gain : { 0.8f, 0.5f })
        {
            window.processor->parameters.getParameter ("gain")->setValueNotifyingHost (gain);
            window.tick (20);
            EXPECT_EQ (cells[0]->getModel().modified, gain != 0.5f) << zoom << "%, gain " << gain;
            const auto difference = window.look();
            EXPECT_EQ (difference.count, 0) << zoom << "%, gain " << gain << ": " << difference;
        }
    }
}
