// The settings call-out: what its controls change, and the window zoom it offers.

#include "editor/TarnwellAudioProcessorEditor.h"
#include "processor/TarnwellAudioProcessor.h"

#include <cmath>

namespace
{
// Writes one user preference and saves it at once, so each change made in the call-out is handed
// to the settings file as it happens. Without a preferences object or user settings it does
// nothing, and the change then lasts only as long as the state the caller sets itself.
void storePreference (TarnwellAudioProcessor& processor, const char* key, const juce::var& value)
{
    if (processor.preferences == nullptr)
        return;
    if (auto* settings = processor.preferences->getUserSettings())
    {
        settings->setValue (key, value);
        settings->saveIfNeeded();
    }
}
} // namespace

void TarnwellAudioProcessorEditor::showSettings()
{
    auto& box = juce::CallOutBox::launchAsynchronously (makeSettingsPanel(),
                                                        getLocalArea (&settingsButton, settingsButton.getLocalBounds()),
                                                        this);
    // The box deletes itself when dismissed and owns the panel inside it, so this only notes where
    // it is and must never be used to delete it.
    settingsCallout = &box;
}

std::unique_ptr<SettingsPanel> TarnwellAudioProcessorEditor::makeSettingsPanel()
{
    // The call-out can still be open when the editor goes away. Each callback therefore holds this
    // safe pointer and tests it before touching anything.
    const juce::Component::SafePointer<TarnwellAudioProcessorEditor> safe (this);

    auto onHeadTrim = [safe] (bool on)
    {
        if (safe == nullptr)
            return;
        safe->processor.setHeadTrim (on);
        safe->syncSlotFilters();
    };

    auto onInput = [safe] (int value)
    {
        if (safe == nullptr)
            return;
        // The choice is held to 0..2 and then written twice: to the parameter state without an
        // undo step, and to the atomic that other code can read without going through the state
        // tree. The two must stay equal.
        const auto source = juce::jlimit (0, 2, value);
        safe->processor.parameters.state.setProperty ("inputSource", source, nullptr);
        safe->processor.cachedInputSource.store (source, std::memory_order_relaxed);
    };

    auto onSpectrum = [safe] (bool on)
    {
        if (safe == nullptr)
            return;
        auto& editor = *safe;
        editor.spectrumShown = on;
        storePreference (editor.processor, "spectrumOn", on);
        editor.processor.engine.spectrumOn.store (on, std::memory_order_relaxed);
        if (on)
            return;

        // Switched off, the displays keep flat curves until it comes back on.
        editor.analyser.clear();
        editor.preCurve.fill (0.0f);
        editor.postCurve.fill (0.0f);
        for (auto* slot : { &editor.slotA, &editor.slotB })
        {
            // Each display holds its own copy of the curves, so clearing the editor's arrays alone
            // would leave the old picture standing.
            slot->display.preSpectrum.assign (editor.preCurve.begin(), editor.preCurve.end());
            slot->display.postSpectrum.assign (editor.postCurve.begin(), editor.postCurve.end());
            slot->display.repaint();
        }
    };

    return std::make_unique<SettingsPanel> (processor.isHeadTrimOn(), processor.getInputSource(), spectrumShown,
                                            std::move (onHeadTrim), std::move (onInput), std::move (onSpectrum),
                                            zoomSteps());
}

SettingsPanel::ZoomSteps TarnwellAudioProcessorEditor::zoomSteps()
{
    // The window's height on screen, halves to even as the framework scales it.
    const auto presentHeight = (int) std::nearbyint (getHeight() * effectiveZoom);
    // The flags compare whole heights. At zoom 1.5 the 585 window gives 877.5, which rounds to the
    // even 878.
    const auto flags = tarnwell::zoomStepFlags (lowWindow, presentHeight, availableArea (workArea()), fullScreen);

    SettingsPanel::ZoomSteps steps;
    steps.current = flags.current;
    steps.fits = flags.fits;
    steps.low = lowWindow;

    const juce::Component::SafePointer<TarnwellAudioProcessorEditor> safe (this);
    steps.onZoom = [safe] (double zoom)
    {
        if (safe != nullptr)
            safe->applyZoom (zoom);
    };
    steps.onWindow = [safe] (bool low)
    {
        if (safe == nullptr)
            return;
        auto& editor = *safe;
        storePreference (editor.processor, "windowLow", low);
        // The preference is stored before this test, so it is written even when the window already
        // has the chosen shape.
        if (low == editor.lowWindow)
            return;
        editor.lowWindow = low;
        if (editor.fullScreen)
        {
            // Full screen keeps its bounds and only lays out again. Going on to applyZoom would
            // end full screen.
            editor.resized();
            return;
        }
        // lowWindow must be set before this point, because applyZoom takes its limits from it. The
        // size set here is the unscaled layout; the zoom follows, so the low window at 1.5 becomes
        // 738 high.
        editor.setSize (tarnwell::kEditorWidth, tarnwell::baseHeightFor (low));
        editor.applyZoom (editor.userZoom);
    };
    return steps;
}

// Keeps the user's wish apart from what fits: userZoom and the preference hold the chosen zoom,
// while zoomForArea may return a smaller one for the present room. Full screen is left first.
void TarnwellAudioProcessorEditor::applyZoom (double zoom)
{
    const auto chosen = juce::jlimit (0.75, 2.0, zoom);
    if (fullScreen)
        setFullScreen (false);

    userZoom = chosen;
    // Stored as a whole percentage, so 1.25 becomes 125.
    storePreference (processor, "zoom", (int) std::nearbyint (100.0 * chosen));
    const auto limits = tarnwell::sizeLimitsFor (lowWindow);
    applyZoomInside ([limits, chosen] (tarnwell::WindowSize room) -> std::optional<double>
                     { return tarnwell::zoomForArea (limits, chosen, room); });
}
