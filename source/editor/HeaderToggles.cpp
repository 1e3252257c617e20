/*
 * Draws the small on/off switches of the header and sets their texts and tooltips. paintButton
 * owns the shared look: it asks the virtual faceWidth for a width, centres a face of that size,
 * fills and outlines it by state, then hands the same rectangle to the virtual paintFace for the
 * content. A text face measures its string, while the bypass face keeps the near-square default
 * and strokes a symbol.
 */
#include "editor/HeaderToggles.h"

#include "appkit/FocusMark.h"

#include <algorithm>
#include <cmath>

namespace tarnwell::ui
{
void HeaderToggle::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const bool on = getToggleState();
    // A margin of 2 at the sides and 3 above and below; the clamps keep a tiny button from giving
    // a negative size.
    const juce::Rectangle<float> inner (2.0f, 3.0f, std::max (0.0f, (float) getWidth() - 4.0f),
                                        std::max (0.0f, (float) getHeight() - 6.0f));
    // A face never outgrows its button. With the default faceWidth, a button 30 high has an inner
    // height of 24 and a face 26 wide, or less if the button is narrower.
    const float width = std::min (faceWidth (inner.getHeight()), inner.getWidth());
    const auto face = inner.withSizeKeepingCentre (width, inner.getHeight());

    juce::Colour outline;
    if (on)
    {
        g.setColour (accentColour.withAlpha (down ? 0.32f : 0.2f));
        g.fillRoundedRectangle (face, 4.0f);
        outline = accentColour;
    }
    else
    {
        outline = highlighted ? textColour.withAlpha (0.55f) : dimColour.withAlpha (0.35f);
    }

    g.setColour (outline);
    // The half-pixel inset keeps the 1-pixel stroke inside the face instead of straddling its
    // edge.
    g.drawRoundedRectangle ({ face.getX() + 0.5f, face.getY() + 0.5f, std::max (0.0f, face.getWidth() - 1.0f),
                              std::max (0.0f, face.getHeight() - 1.0f) },
                            4.0f, 1.0f);

    paintFace (g, face, highlighted || on ? textColour : dimColour, on);
    quillstrand::appkit::drawFocusMark (g, *this, face);
}

float HeaderToggle::faceWidth (float height)
{
    return height + 2.0f;
}

//==============================================================================
TextToggle::TextToggle (const juce::String& title, const juce::String& text)
    : faceText (text)
{
    setButtonText (text);
    // The title is what assistive technology announces, so it can be fuller than the short text on
    // the face.
    setTitle (title);
}

juce::Font TextToggle::faceFont() const
{
    if (typeface != nullptr)
        return juce::Font (typeface).withHeight (11.0f).withExtraKerningFactor (0.06f);
    return juce::Font (11.0f, juce::Font::bold);
}

float TextToggle::faceWidth (float height)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (faceFont(), faceText, 0.0f, 0.0f);
    const float textWidth = std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth());
    // The widest of three needs wins: text 21.3 wide rounds up to 22 and needs 32, a height of 24
    // asks for 26, and a minFaceWidth of 36 would override both.
    return std::max ({ textWidth + 10.0f, minFaceWidth, height + 2.0f });
}

void TextToggle::paintFace (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, bool)
{
    g.setFont (faceFont());
    g.setColour (colour);
    g.drawText (faceText, area, juce::Justification::centred, false);
}

//==============================================================================
PowerAmpButton::PowerAmpButton()
    : TextToggle ("Power amp", "POW")
{
    setTooltip ("POW: the tube power amp in front of the cab. On, its controls show under the cab and it adds "
                "31 samples of latency; off, none.");
}

FxButton::FxButton()
    : TextToggle ("FX", "FX")
{
    setTooltip ("FX: a chorus, a delay and a reverb before the power amp and the cab (PRE) or after them (POST). "
                "On, their row shows under the cab; no latency.");
}

SplitButton::SplitButton()
    : TextToggle ("Two IRs", "2IR")
{
    setTooltip (juce::String (juce::CharPointer_UTF8 (
        "2IR: two IRs \xe2\x80\x94 the window split into I and II, with the MIX rail under them")));
}

BypassButton::BypassButton()
{
    setButtonText ("Bypass");
    setTitle ("Bypass");
    setTooltip ("Bypass: the input passes untouched, at the plug-in's latency (the host's bypass is this one)");
}

void BypassButton::paintFace (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, bool)
{
    const auto c = area.getCentre();
    const float r = area.getHeight() * 0.26f;

    juce::Path symbol;
    // Angles run clockwise from the top, so starting and ending 0.7 radians away from it leaves a
    // gap there for the stem.
    symbol.addCentredArc (c.x, c.y, r, r, 0.0f, 0.7f, juce::MathConstants<float>::twoPi - 0.7f, true);
    symbol.startNewSubPath (c.x, c.y - 1.15f * r);
    symbol.lineTo (c.x, c.y - 0.15f * r);

    g.setColour (colour);
    g.strokePath (symbol, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace tarnwell::ui
