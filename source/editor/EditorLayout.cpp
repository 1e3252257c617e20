// Layout and painting, the window's zoom and size, and full screen.

#include "desktop/DesktopWorkArea.h"
#include "desktop/WindowManagerFullScreen.h"
#include "desktop/WindowPlacement.h"
#include "editor/EditorShared.h"
#include "editor/TarnwellAudioProcessorEditor.h"
#include "processor/TarnwellAudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <utility>

using namespace tarnwell::editorshared;
using tarnwell::WindowSize;

namespace
{
constexpr int kHeaderHeight = 50;

// The knobs of each effect block, left to right (reverb shows decay before mix).
const std::vector<int> kBlockKnobs[3] = { { 0 }, { 1, 2 }, { 4, 3 } };

// The tempo field is as wide as its text at the fastest tempo, in its own label's font.
int tempoFieldWidth (TempoField& field)
{
    for (auto* child : field.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return std::max (62, textWidth (field.getTextFromValue (240.0), label->getLookAndFeel().getLabelFont (*label))
                                     + label->getBorderSize().getLeftAndRight());
    return 62;
}

void fillBand (juce::Graphics& g, juce::Rectangle<int> area, juce::uint32 top, juce::uint32 bottom)
{
    if (area.isEmpty())
        return;
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (top), (float) area.getY(),
                                                       juce::Colour (bottom), (float) area.getBottom()));
    g.fillRect (area);
}

// Outlines sit on the half pixel so that a 1-pixel line covers whole pixels.
juce::Rectangle<float> outlineArea (juce::Rectangle<int> area)
{
    return { (float) area.getX() + 0.5f, (float) area.getY() + 0.5f,
             (float) std::max (0, area.getWidth() - 1), (float) std::max (0, area.getHeight() - 1) };
}

void paintFrame (juce::Graphics& g, juce::Rectangle<int> frame, juce::Colour accent, float fillAlpha, float lineAlpha)
{
    if (frame.isEmpty())
        return;
    g.setColour (accent.withAlpha (fillAlpha));
    g.fillRoundedRectangle (frame.toFloat(), 6.0f);
    g.setColour (accent.withAlpha (lineAlpha));
    g.drawRoundedRectangle (outlineArea (frame), 6.0f, 1.0f);
}
} // namespace

void TarnwellAudioProcessorEditor::resized()
{
    const auto bounds = getLocalBounds();
    const auto x = bounds.getX();
    const auto width = bounds.getWidth();
    const auto headerHeight = std::min (kHeaderHeight, bounds.getHeight());
    header.setBounds (x, bounds.getY(), width, headerHeight);

    const auto top = bounds.getY() + headerHeight;
    auto rest = bounds.getHeight() - headerHeight;
    const auto cutFromBottom = [&] (int height)
    {
        const auto taken = std::min (height, rest);
        rest -= taken;
        return juce::Rectangle<int> (x, top + rest, width, taken);
    };

    loopRailShown = ! processor.guitarLoops.isEmpty() || ! processor.bassLoops.isEmpty();
    loopRail = loopRailShown ? cutFromBottom (40) : juce::Rectangle<int>();
    if (loopRailShown)
        layOutLoopRail (loopRail);

    fxRow = fxToggle.getToggleState() ? cutFromBottom (64) : juce::Rectangle<int>();
    fxBlockFrames = {};
    if (fxToggle.getToggleState())
        layOutFxRow (fxRow);

    ampRow = powerAmpToggle.getToggleState() ? cutFromBottom (64) : juce::Rectangle<int>();
    ampFrame = {};
    if (powerAmpToggle.getToggleState())
        layOutAmpRow (ampRow);

    mixRail = twoIrsShown ? cutFromBottom (46) : juce::Rectangle<int>();
    if (twoIrsShown)
        layOutMixRail (mixRail);

    const auto h = rest;
    const auto leftW = std::min (width, 58);
    const auto rightW = std::min (width - leftW, 58);
    leftColumn = { x, top, leftW, h };
    rightColumn = { x + width - rightW, top, rightW, h };

    const auto meterHeight = std::max (0, h - 27);
    inputFader.setBounds (x + 4, top + 6, std::max (0, leftW - 8), std::max (0, h - 12));
    const auto inputMeterW = std::min (26, inputFader.getWidth());
    inputMeter.setBounds (inputFader.getRight() - inputMeterW, top + 6, inputMeterW, meterHeight);
    outputFader.setBounds (x + width - rightW + 4, top + 6, std::max (0, rightW - 8), std::max (0, h - 12));
    outputMeter.setBounds (outputFader.getX(), top + 6, std::min (26, outputFader.getWidth()), meterHeight);

    const auto middleX = x + leftW;
    const auto middle = width - leftW - rightW;
    if (twoIrsShown)
    {
        const auto leftHalf = std::min (middle, middle / 2);
        slotA.setBounds (middleX, top, leftHalf, h);
        slotB.setBounds (middleX + leftHalf, top, middle - leftHalf, h);
    }
    else
    {
        slotA.setBounds (middleX, top, middle, h);
        slotB.setBounds (middleX + middle / 2, top, std::max (0, middle / 2), h);
    }
}

void TarnwellAudioProcessorEditor::layOutLoopRail (juce::Rectangle<int> rail)
{
    const auto x = rail.getX();
    const auto usable = std::min (std::max (rail.getWidth() - 12, 12), 230) - 12;
    const auto height = std::max (0, rail.getHeight() - 14);
    const auto playWidth = std::min (usable, height + 10);
    const auto gap = std::min (usable - playWidth, 4);
    loopPlayButton.setBounds (x + 18, rail.getY() + 7, playWidth, height);
    loopChooser.setBounds (x + 18 + playWidth + gap, rail.getY() + 7, usable - playWidth - gap, height);
}

void TarnwellAudioProcessorEditor::layOutFxRow (juce::Rectangle<int> row)
{
    const auto rowY = row.getY();
    const auto rowH = row.getHeight();
    const auto cx = row.getX() + 12;
    const auto cy = rowY + 4;
    const auto innerW = std::max (0, row.getWidth() - 24);
    const auto innerH = std::max (0, rowH - 8);

    // Widths of the texts as they are drawn decide how the spare width is shared.
    const auto tempoW = tempoFieldWidth (tempoField);
    const auto postW = textWidth ("POST", lookAndFeel.getTextButtonFont (postButton, 26));
    std::array<int, 3> capW {};
    for (size_t b = 0; b < 3; ++b)
        capW[b] = textWidth (effectSwitches[b].getButtonText(), captionFont());
    std::array<int, 5> labelW {};
    for (size_t k = 0; k < 5; ++k)
    {
        const auto& caption = effectCaptions[k];
        const auto border = caption.getBorderSize();
        labelW[k] = textWidth (caption.getText(), caption.getFont()) + border.getLeft() + border.getRight() + 6;
    }

    const std::array<std::vector<std::pair<juce::Component*, int>>, 3> extras {
        std::vector<std::pair<juce::Component*, int>> {},
        std::vector<std::pair<juce::Component*, int>> { { &noteBox, 88 }, { &tempoField, tempoW } },
        std::vector<std::pair<juce::Component*, int>> { { &reverbModeBox, 94 } },
    };

    auto need = capW[0] + capW[1] + capW[2] + tempoW + postW + 290;
    for (const auto w : labelW)
        need += w;
    const auto spare = innerW - need;
    const auto knob = spare >= 180 ? std::min (innerH, spare / 5) : 36;
    const auto extra = std::max (0, spare - 5 * knob);
    const auto blockGap = extra / 3 + 6;

    const auto colW = std::min (innerW, postW + 12);
    const auto ch = std::max (0, rowH - 6);
    if (ch >= 4)
    {
        const auto buttonH = (ch - 4) / 2;
        preButton.setBounds (cx, rowY + 3, colW, buttonH);
        postButton.setBounds (cx, rowY + 3 + ch - buttonH, colW, buttonH);
    }
    else
    {
        preButton.setBounds (cx, rowY + 3, colW, 0);
        postButton.setBounds (cx, rowY + 3, colW, 0);
    }

    auto cursor = cx + colW;
    auto rem = innerW - colW;
    const auto elementY = cy + (innerH - 26) / 2;
    for (size_t b = 0; b < 3; ++b)
    {
        const auto gap = std::min (rem, blockGap);
        const auto blockX = cursor + gap;
        auto content = capW[b] + 21;
        for (const auto& [component, width] : extras[b])
            content += width + 5;
        for (const auto k : kBlockKnobs[b])
            content += labelW[(size_t) k] + knob;
        const auto blockW = std::min (rem - gap, content);
        fxBlockFrames[b] = { blockX, rowY + 3, blockW, std::max (0, rowH - 6) };

        auto at = blockX + 6;
        auto avail = std::max (0, blockW - 12);
        const auto place = [&] (juce::Component& component, int natural, int height, int y)
        {
            const auto w = std::min (avail, natural);
            component.setBounds (at + (w - natural) / 2, y, natural, height);
            at += w;
            avail -= w;
        };
        const auto skip = [&] (int width)
        {
            const auto w = std::min (avail, width);
            at += w;
            avail -= w;
        };

        place (effectSwitches[b], capW[b] + 4, 26, elementY);
        skip (5);
        for (const auto& [component, width] : extras[b])
        {
            place (*component, width, 26, elementY);
            skip (5);
        }
        for (const auto k : kBlockKnobs[b])
        {
            const auto lw = std::min (avail, labelW[(size_t) k]);
            effectCaptions[(size_t) k].setBounds (at, cy, std::max (0, lw - 4), innerH);
            at += lw;
            avail -= lw;
            const auto kw = std::min (avail, knob);
            effectKnobs[(size_t) k].setBounds (at, cy, kw, innerH);
            at += kw;
            avail -= kw;
        }

        cursor = blockX + blockW;
        rem -= gap + blockW;
    }
}

void TarnwellAudioProcessorEditor::layOutAmpRow (juce::Rectangle<int> row)
{
    ampFrame = { row.getX() + 12, row.getY() + 3, std::max (0, row.getWidth() - 24), std::max (0, row.getHeight() - 6) };
    auto cursor = row.getX() + 16;
    auto avail = std::max (0, row.getWidth() - 32);
    const auto y0 = row.getY() + 4;
    const auto ih = std::max (0, row.getHeight() - 8);

    const auto take = [&] (int width)
    {
        const auto w = std::min (avail, width);
        const auto x = cursor;
        cursor += w;
        avail -= w;
        return std::pair { x, w };
    };

    const auto [displayX, displayW] = take (52);
    tubeDisplay.setBounds (displayX, y0, displayW, ih);
    take (12);

    // Tube and class buttons share one vertical placement within the display's height.
    const auto a = std::max (0, ih - 4);
    const auto b = std::min (28, a - 12);
    const auto buttonTop = (float) a / 2.0f + 2.0f - (float) b / 2.0f;
    const auto buttonY = y0 + (int) std::floor (buttonTop);
    const auto buttonH = std::max (0, (int) std::ceil (buttonTop + (float) std::max (0, b + 3)) - (int) std::floor (buttonTop));

    for (auto& button : tubeButtons)
    {
        const auto [bx, bw] = take (52);
        button.setBounds (bx, buttonY, bw, buttonH);
        take (3);
    }
    take (10);
    for (auto& button : classButtons)
    {
        const auto [bx, bw] = take (44);
        button.setBounds (bx, buttonY, bw, buttonH);
        take (3);
    }
    take (14);

    const auto slotWidth = std::min (avail, avail / 4);
    for (size_t i = 0; i < 4; ++i)
    {
        const auto [slotX, q] = take (slotWidth);
        const auto side = std::min (q, ih);
        ampKnobs[i].setBounds (slotX + q - side, y0, side, ih);
        ampCaptions[i].setBounds (slotX, y0, std::max (0, q - side - 4), ih);
    }
}

void TarnwellAudioProcessorEditor::layOutMixRail (juce::Rectangle<int> rail)
{
    const auto width = rail.getWidth();
    const auto g = std::min (width, 12);
    const auto lw = std::min (width - g, 146);
    mixCaption.setBounds (rail.getX() + g + 10, rail.getY(), std::max (0, lw - 20), rail.getHeight());
    mixSlider.setBounds (rail.getX() + g + lw + 24, rail.getY() + 12, std::max (0, width - g - lw - 48),
                         std::max (0, rail.getHeight() - 24));
    mixSlider.setMouseDragSensitivity (std::max (1, mixSlider.getWidth() - 62));
}

void TarnwellAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The background moves only with the layout, the switches and the mix curve: between
    // those, repaints of the meters and displays copy it from the cache.
    auto inputs = std::make_tuple (rawSwitchOn (processor, "bypass"),
                                   std::array<bool, 3> { effectSwitches[0].getToggleState(), effectSwitches[1].getToggleState(),
                                                         effectSwitches[2].getToggleState() },
                                   mixSlider.isVisible(), mixSlider.isEnabled(), mixSlider.getBounds(), processor.curvePoints,
                                   std::array<juce::Rectangle<int>, 11> { mixRail, loopRail, ampRow, ampFrame, fxRow, leftColumn,
                                                                          rightColumn, fxBlockFrames[0], fxBlockFrames[1],
                                                                          fxBlockFrames[2], getLocalBounds() });
    if (inputs != backgroundInputs)
    {
        backgroundInputs = std::move (inputs);
        backgroundCache.invalidate();
    }
    // A waveform display begins with an opaque fill of its whole area: where that lands on
    // whole pixels (no zoom in between, nothing translucent above it) what lies beneath it
    // here is covered before it is seen, so it is not copied. Its edges blend at a zoom.
    juce::Graphics::ScopedSaveState state (g);
    if (g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f && ! isTransformed())
    {
        for (auto* slot : { &slotA, &slotB })
        {
            auto& display = slot->display;
            auto plain = display.isShowing() && ! display.isTransformed();
            for (const juce::Component* c = &display; c != nullptr && c != this; c = c->getParentComponent())
                plain = plain && c->getAlpha() == 1.0f && c->getComponentEffect() == nullptr && ! c->isTransformed();
            if (plain)
                g.excludeClipRegion (getLocalArea (&display, display.getLocalBounds()));
        }
    }
    backgroundCache.draw (g, *this, [this] (juce::Graphics& layer) { paintBackground (layer); });
}

void TarnwellAudioProcessorEditor::paintBackground (juce::Graphics& g)
{
    fillBand (g, { 0, 0, getWidth(), getHeight() }, 0xff141418, 0xff0b0b0d);
    fillBand (g, mixRail, 0xff24242b, 0xff17171c);
    fillBand (g, loopRail, 0xff24242b, 0xff17171c);

    const auto k = rawSwitchOn (processor, "bypass") ? kDimmedAlpha : 1.0f;
    if (! ampRow.isEmpty())
    {
        fillBand (g, ampRow, 0xff1f1f26, 0xff141419);
        paintFrame (g, ampFrame, juce::Colour (kAmber), 0.07f * k, 0.75f * k);
    }
    if (! fxRow.isEmpty())
    {
        fillBand (g, fxRow, 0xff1f1f26, 0xff141419);
        for (size_t b = 0; b < 3; ++b)
        {
            const auto on = effectSwitches[b].getToggleState();
            paintFrame (g, fxBlockFrames[b], juce::Colour (kEffectSwitches[b].colour),
                        (on ? 0.07f : 0.03f) * k, (on ? 0.75f : 0.25f) * k);
        }
    }

    for (const auto& column : { leftColumn, rightColumn })
    {
        const juce::Rectangle<int> panel (column.getX() + 2, column.getY() + 2,
                                          std::max (0, column.getWidth() - 4), std::max (0, column.getHeight() - 4));
        if (panel.isEmpty())
            continue;
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff1e1e24), (float) panel.getY(),
                                                           juce::Colour (0xff131317), (float) panel.getBottom()));
        g.fillRoundedRectangle (panel.toFloat(), 6.0f);
        g.setColour (juce::Colour (0x18ffffff));
        g.drawRoundedRectangle (outlineArea (panel), 6.0f, 1.0f);
    }

    if (mixSlider.isVisible())
        paintMixTrack (g);
}

void TarnwellAudioProcessorEditor::paintMixTrack (juce::Graphics& g)
{
    const auto s = mixSlider.getBounds().toFloat();
    const auto trackWidth = std::max (0.0f, s.getWidth() - 62.0f);
    const auto trackY = s.getY() + (s.getHeight() - 5.0f) / 2.0f;
    const juce::Rectangle<float> track (s.getX(), trackY, trackWidth, 5.0f);
    const auto enabled = mixSlider.isEnabled();

    if (enabled)
        g.setGradientFill (juce::ColourGradient::horizontal (juce::Colour (0xff7c4dff), track.getX(),
                                                             juce::Colour (0xffff8822), track.getRight()));
    else
        g.setColour (juce::Colour (0x40c0c0c8));
    g.fillRoundedRectangle (track, 2.5f);

    const auto centreX = s.getX() + trackWidth / 2.0f;
    g.setColour (juce::Colour (0x88ffffff));
    g.fillRect (centreX - 0.5f, trackY - 4.0f, 1.0f, 13.0f);
    g.setFont (juce::Font (8.0f, juce::Font::bold));
    g.drawText ("0", juce::Rectangle<float> (centreX - 6.0f, trackY - 14.0f, 12.0f, 9.0f), juce::Justification::centred, false);

    const auto& curve = processor.curvePoints;
    if (! enabled || curve.empty())
        return;

    // Where mixing the two slots cancels (red) or adds (green), under the track.
    const auto columns = std::max (1, (int) trackWidth);
    const auto last = (int) curve.size() - 1;
    for (int i = 0; i < columns; ++i)
    {
        const auto index = columns == 1 ? 0 : std::clamp ((int) std::lround ((double) i / (columns - 1) * last), 0, last);
        const auto v = curve[(size_t) index];
        if (v < -0.5)
            g.setColour (juce::Colour (0xffff5a52).withAlpha ((float) (0.1 + (std::min (12.0, -v) - 0.5) * 0.75 / 11.5)));
        else if (v > 0.5)
            g.setColour (juce::Colour (0xff69d18f).withAlpha ((float) (0.1 + (std::min (3.0, v) - 0.5) * 0.59999996 / 2.5)));
        else
            continue;
        g.fillRect (s.getX() + (float) i, trackY + 10.0f, 1.0f, 4.0f);
    }
}

void TarnwellAudioProcessorEditor::parentHierarchyChanged()
{
    if (! processor.isStandalone)
        return;
    auto* window = findParentComponentOfClass<juce::DocumentWindow>();
    if (window != nullptr)
        window->setName (utf8 ("Morrowgate Halvorne"));
    watchWindow (window);
}

void TarnwellAudioProcessorEditor::watchWindow (juce::Component* window)
{
    if (window == watchedWindow.getComponent())
        return;
    if (auto* old = watchedWindow.getComponent())
        old->removeComponentListener (this);
    titleBarDrag.follow (dynamic_cast<juce::ResizableWindow*> (window));
    paintImageKeeper.follow (window);
    windowName.follow (window);
    if (sizeHold != nullptr)
        sizeHold->forget();
    watchedWindow = window;
    if (window == nullptr)
        return;
    window->addComponentListener (this);
    titleBarDrag.onUserMoves = [this] { boundsRecheck.userMoves(); };
    if (sizeHold == nullptr)
    {
        sizeHold = std::make_unique<quillstrand::desktop::WindowSizeHold>();
        // What the window is told, in order, as it was told: the framework's own bounds
        // follow the window's requests at once and read the server afresh when news comes.
        sizeHold->onConfigured = [this] (juce::Rectangle<int> told)
        {
            toldWindowBounds = told;
            lastToldMs = juce::Time::getMillisecondCounter();
            recheckWindowBounds();
        };
    }
    // Held from now on: the framework may make the window a new native window before it
    // moves it again, and show it then.
    tellWindowManagerTheSize();
}

void TarnwellAudioProcessorEditor::componentBeingDeleted (juce::Component& window)
{
    if (&window == watchedWindow.getComponent())
        watchWindow (nullptr);
}

void TarnwellAudioProcessorEditor::componentVisibilityChanged (juce::Component& window)
{
    if (&window == watchedWindow.getComponent() && window.isVisible())
    {
        // The framework asks again for the bounds it knows when it first paints a new
        // window. Painted now, before the window manager has it, that is the place the
        // window is shown at, not one it was told while the window manager framed it.
        if (auto* peer = window.getPeer())
            peer->performAnyPendingRepaintsNow();
        tellWindowManagerTheSize();
        if (! fullScreen)
            boundsRecheck.shown (heldWindowBounds (window), quillstrand::desktop::windowManagerRuns());
    }
}

void TarnwellAudioProcessorEditor::componentMovedOrResized (juce::Component& component, bool, bool)
{
    auto* window = watchedWindow.getComponent();
    if (&component != window)
        return;

    // The window is fitted to its display and placed inside the work area while it is
    // still hidden, each time it is sized or placed: a window manager handed a window
    // larger than the screen sizes it its own way (Metacity even makes it full screen),
    // and its answer arrives after ours. (Showing it maps it at once, before any listener
    // hears of it.)
    if (! window->isVisible() && ! fullScreen && ! placingHiddenWindow)
    {
        const juce::ScopedValueSetter<bool> placing (placingHiddenWindow, true);
        if (const auto area = workArea(); area != fittedWorkArea)
        {
            fittedWorkArea = area;
            fitToScreen();
        }
        quillstrand::desktop::centreNewWindowInWorkArea (*window);
        keepWindowOnScreen();
    }
    tellWindowManagerTheSize();
}

void TarnwellAudioProcessorEditor::recheckWindowBounds()
{
    auto* window = watchedWindow.getComponent();
    if (window == nullptr || ! window->isVisible() || fullScreen || ! processor.isStandalone || ! toldWindowBounds)
        return;

    if (quillstrand::desktop::windowManagerSizesWindow (*window))
    {
        // Maximised or full screen by the window manager: its size. Leaving that state, a
        // window manager may give the window its bounds back a moment after the state
        // changes: it is looked at again for a short while after the last news.
        constexpr juce::uint32 lookAgainMs = 250, lookForMs = 2000;
        if (juce::Time::getMillisecondCounter() - lastToldMs < lookForMs)
            juce::Timer::callAfterDelay ((int) lookAgainMs,
                                         [editor = juce::Component::SafePointer<TarnwellAudioProcessorEditor> (this)]
                                         {
                                             if (editor != nullptr)
                                                 editor->recheckWindowBounds();
                                         });
        return;
    }

    // Compared with the frame the window manager draws now: a window manager that frames a
    // new window and then takes the frame away moves the window inside it, not the frame.
    // Each told bounds is weighed once.
    const auto frame = quillstrand::desktop::currentWindowManagerFrame (*window);
    const auto told = frame.addedTo (*std::exchange (toldWindowBounds, std::nullopt));
    const auto held = heldWindowBounds (*window);
    if (const auto ask = boundsRecheck.answer (told, { held.getWidth(), held.getHeight() }))
        window->setBounds (frame.subtractedFrom (*ask));
}

juce::Rectangle<int> TarnwellAudioProcessorEditor::heldWindowBounds (const juce::Component& window) const
{
    // The size the editor gives the window at the place the window stands, with the frame
    // the window manager draws now.
    const auto frame = quillstrand::desktop::currentWindowManagerFrame (window);
    const auto own = quillstrand::desktop::windowManagerFrame (window).subtractedFrom (standaloneWindowBounds());
    return frame.addedTo (own.withPosition (window.getPosition()));
}

void TarnwellAudioProcessorEditor::tellWindowManagerTheSize()
{
    auto* window = watchedWindow.getComponent();
    if (window == nullptr || sizeHold == nullptr || ! window->isOnDesktop())
        return;
    if (fullScreen)
    {
        sizeHold->hold (*window, std::nullopt);
        return;
    }
    // The size the editor gives the window, not whatever size was last reported for it.
    sizeHold->hold (*window, quillstrand::desktop::windowManagerFrame (*window).subtractedFrom (standaloneWindowBounds()));
}

//==============================================================================
// Window size, zoom and full screen.

void TarnwellAudioProcessorEditor::setScaleFactor (float newScale)
{
    hostScale = newScale > 0.0f ? newScale : 1.0f;
    applyEffectiveZoom();
}

void TarnwellAudioProcessorEditor::applyEffectiveZoom()
{
    juce::AudioProcessorEditor::setScaleFactor (tarnwell::scaleForZoom (effectiveZoom * hostScale));
    keepWindowOnScreen();
}

void TarnwellAudioProcessorEditor::keepWindowOnScreen()
{
    // The wrapper's window grows from its top-left corner; full screen places itself.
    if (! processor.isStandalone || fullScreen)
        return;
    if (auto* window = topLevelWindow())
    {
        quillstrand::desktop::keepWindowInsideDisplay (*window, standaloneWindowBounds());
        // Moved or resized, the window waits for the window manager's answer.
        if (window->isVisible())
            boundsRecheck.requested (heldWindowBounds (*window));
    }
}

const juce::Displays::Display* TarnwellAudioProcessorEditor::displayShowingThis() const
{
    // The standalone's window counts while it is still hidden: it is fitted before it shows.
    if (! isShowing() && standaloneWindow() == nullptr)
        return nullptr;
    return juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds());
}

const juce::Component* TarnwellAudioProcessorEditor::standaloneWindow() const
{
    const auto* window = getTopLevelComponent();
    return processor.isStandalone && window != this && window != nullptr && window->isOnDesktop() ? window : nullptr;
}

juce::Rectangle<int> TarnwellAudioProcessorEditor::standaloneWindowBounds() const
{
    const auto* top = standaloneWindow();
    const auto* window = dynamic_cast<const juce::ResizableWindow*> (top);
    const auto* content = getParentComponent();
    if (window == nullptr || window->getContentComponent() != content || fullScreen)
        return top != nullptr ? quillstrand::desktop::boundsWithFrame (*top) : juce::Rectangle<int>();

    // The window fits its content, and the content the editor's zoomed area below what it
    // shows above it (the "input muted" bar). Worked out so, the size never follows one the
    // window manager reported late.
    auto above = 0;
    for (const auto* child : content->getChildren())
        if (child != this && child->isVisible())
            above = std::max (above, child->getBottom());
    const auto area = content->getLocalArea (this, getLocalBounds());
    // (The framework's accessor of the border is not const; it only reads.)
    const auto border = const_cast<juce::ResizableWindow*> (window)->getContentComponentBorder();
    const auto inner = window->getScreenBounds().withSize (border.getLeftAndRight() + area.getWidth(),
                                                           border.getTopAndBottom() + above + area.getHeight());
    return quillstrand::desktop::windowManagerFrame (*window).addedTo (inner);
}

tarnwell::WindowSize TarnwellAudioProcessorEditor::windowChrome() const
{
    // The standalone's window is measured: its title bar, the "input muted" bar, a window
    // manager's frame. A host's window is not ours to measure: room is kept for its title bar.
    if (standaloneWindow() == nullptr)
        return { 0, 40 };
    const auto outer = standaloneWindowBounds();
    const auto editor = getScreenBounds();
    return { outer.getWidth() - editor.getWidth(), outer.getHeight() - editor.getHeight() };
}

tarnwell::WindowSize TarnwellAudioProcessorEditor::windowOverrun (juce::Rectangle<int> area) const
{
    if (standaloneWindow() == nullptr)
        return {};
    const auto outer = standaloneWindowBounds();
    return { std::max (0, outer.getWidth() - area.getWidth()), std::max (0, outer.getHeight() - area.getHeight()) };
}

juce::Rectangle<int> TarnwellAudioProcessorEditor::workArea() const
{
    const auto* display = displayShowingThis();
    return display != nullptr ? quillstrand::desktop::workAreaOf (*display) : juce::Rectangle<int>();
}

tarnwell::WindowSize TarnwellAudioProcessorEditor::availableArea (juce::Rectangle<int> area) const
{
    if (area.isEmpty())
        return {};
    return tarnwell::roomForEditor ({ area.getWidth(), area.getHeight() }, windowChrome(), hostScale);
}

void TarnwellAudioProcessorEditor::applyZoomInside (const std::function<std::optional<double> (tarnwell::WindowSize)>& zoomForRoom)
{
    const auto area = workArea();
    auto room = availableArea (area);
    if (area.isEmpty() || room.width < 1 || room.height < 1)
    {
        if (const auto zoom = zoomForRoom ({}))
        {
            effectiveZoom = *zoom;
            applyEffectiveZoom();
        }
        return;
    }

    // Measured once applied: where the framework's rounding of the zoomed editor (below a
    // bar of the window it may land a pixel further down) still leaves the window past the
    // display, the room shrinks by the overrun and the zoom is fitted again.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        if (const auto zoom = zoomForRoom (room); zoom && (attempt == 0 || *zoom < effectiveZoom))
        {
            effectiveZoom = *zoom;
            applyEffectiveZoom();
        }
        else if (attempt > 0)
        {
            return;
        }

        const auto overrun = windowOverrun (area);
        if (overrun.width == 0 && overrun.height == 0)
            return;
        room.width -= (int) std::ceil (overrun.width / hostScale);
        room.height -= (int) std::ceil (overrun.height / hostScale);
    }
}

void TarnwellAudioProcessorEditor::fitToScreen()
{
    fitted = true;
    if (fullScreen)
        return;
    const auto limits = tarnwell::sizeLimitsFor (lowWindow);
    applyZoomInside ([this, limits] (tarnwell::WindowSize room) -> std::optional<double>
                     {
                         if (room.width < 1)
                             return std::nullopt;
                         return tarnwell::screenFitZoom (limits, userZoom, room);
                     });
}

juce::Component* TarnwellAudioProcessorEditor::topLevelWindow()
{
    auto* top = getTopLevelComponent();
    return top != this && top != nullptr && top->isOnDesktop() ? top : nullptr;
}

void TarnwellAudioProcessorEditor::setFullScreen (bool on)
{
    if (! processor.isStandalone || on == fullScreen)
        return;

    auto& desktop = juce::Desktop::getInstance();
    if (on)
    {
        auto* window = topLevelWindow();
        if (window == nullptr)
            return;
        const auto* display = desktop.getDisplays().getDisplayForRect (window->getScreenBounds());
        if (display == nullptr)
            return;

        savedWindowPosition = window->getPosition();
        const auto editorOnScreen = getScreenBounds();
        auto* content = window;
        if (auto* documentWindow = dynamic_cast<juce::ResizableWindow*> (window))
            if (auto* c = documentWindow->getContentComponent())
                content = c;
        const auto contentOnScreen = content->getScreenBounds();
        const auto total = display->totalArea;

        // Full screen the window keeps its content (the "input muted" bar above the
        // editor) and drops its title bar and border.
        const auto base = tarnwell::baseHeightFor (lowWindow);
        const tarnwell::WindowSize room { total.getWidth() - (contentOnScreen.getWidth() - editorOnScreen.getWidth()),
                                          total.getHeight() - (contentOnScreen.getHeight() - editorOnScreen.getHeight()) };
        effectiveZoom = tarnwell::fullScreenZoom (room, base, hostScale);
        fullScreen = true;
        // Full screen the editor's layout stretches to the display, and the window manager
        // must be free to size the window.
        keptSize.setHeld (false);
        applyEffectiveZoom();
        desktop.setKioskModeComponent (window, false);

        // The window stretches the editor's layout to fill the display, rounded to the
        // nearest unit: where that (or the editor's place below the "input muted" bar) takes
        // the window a pixel past the display, the layout comes in by that much.
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            const auto overrun = windowOverrun (total);
            if (overrun.width == 0 && overrun.height == 0)
                break;
            const auto scale = effectiveZoom * hostScale;
            setSize (getWidth() - (int) std::ceil (overrun.width / scale), getHeight() - (int) std::ceil (overrun.height / scale));
        }
        tellWindowManagerTheSize();
        quillstrand::desktop::setWindowManagerFullScreen (*window, true);
    }
    else
    {
        fullScreen = false;
        keptSize.setHeld (true);
        auto* kiosk = desktop.getKioskModeComponent();
        auto* window = getTopLevelComponent();
        if (kiosk == window || kiosk == nullptr)
        {
            if (window != nullptr && window != this)
                quillstrand::desktop::setWindowManagerFullScreen (*window, false);
            desktop.setKioskModeComponent (nullptr);
        }
        effectiveZoom = userZoom;
        applyEffectiveZoom();
        setSize (tarnwell::kEditorWidth, tarnwell::baseHeightFor (lowWindow));
        fitToScreen();
        if (window != nullptr && window != this)
            window->setTopLeftPosition (savedWindowPosition);
        keepWindowOnScreen();
        tellWindowManagerTheSize();
        // The window manager answers the end of full screen with its own memory of the
        // window's bounds first.
        if (window != nullptr && window != this && window->isVisible())
            boundsRecheck.shown (heldWindowBounds (*window), quillstrand::desktop::windowManagerRuns());
    }
    dockFullScreenButton();
}

void TarnwellAudioProcessorEditor::dockFullScreenButton()
{
    if (! processor.isStandalone)
        return;
    auto* wanted = fullScreen ? static_cast<juce::Component*> (&leaveFullScreenButton)
                              : static_cast<juce::Component*> (&fullScreenButton);
    dockedButton = wanted;
    header.getProductHeader().setRightItem (2, wanted, 30);
}
