/*
 * Draws a button as text alone, with no face or frame. Painting takes its label from displayText,
 * which shortens it to the width the prefix leaves when elide is set, then centres either the
 * label or the prefix, gap and label as one group. The widths it compares and places by come from
 * textWidth, which uses the same font and tracking as the drawing.
 */
#include "appkit/FlatItem.h"

namespace quillstrand::appkit::chrome
{

FlatItem::FlatItem (const ChromeTheme& theme_)
    : theme (theme_)
{
}

juce::Font FlatItem::makeFont() const
{
    // Letter spacing comes from drawTrackedText, not from the font's kerning.
    return themeFont (theme.typeface, fontHeight);
}

float FlatItem::textWidth (const juce::String& text) const
{
    return trackedTextWidth (text, makeFont(), theme.tracking);
}

float FlatItem::prefixRoom() const
{
    // The gap, 5.4 pixels at the default height of 12, must equal the one in paintButton, or
    // elided text would not fit beside the prefix.
    return prefix.isEmpty() ? 0.0f : textWidth (prefix) + fontHeight * 0.45f;
}

juce::String FlatItem::displayText() const
{
    auto text = getButtonText();
    if (! elide)
        return text;

    const float room = (float) getWidth() - prefixRoom();
    if (textWidth (text) <= room)
        return text;

    // Trailing spaces go with each dropped character, so none stands before the dots. Where not
    // even the dots fit, the result is still "...".
    while (text.isNotEmpty() && textWidth (text + "...") > room)
        text = text.dropLastCharacters (1).trimEnd();

    return text + "...";
}

void FlatItem::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto colour = (highlighted ? theme.text : theme.textDim).withAlpha (isEnabled() ? 1.0f : 0.4f);
    const auto font = makeFont();
    const auto bounds = getLocalBounds().toFloat();
    const auto text = displayText();

    if (prefix.isEmpty())
    {
        g.setColour (colour);
        drawTrackedText (g, text, font, juce::Justification::centred, bounds, theme.tracking);
        return;
    }

    const float pw = textWidth (prefix);
    const float tw = textWidth (text);
    const float gap = fontHeight * 0.45f;
    // With pw 20, gap 5.4 and tw 40 in a width of 100, the group is 65.4 wide and starts at 17.3.
    const float x0 = bounds.getCentreX() - (pw + gap + tw) / 2.0f;

    g.setColour (colour.withMultipliedAlpha (0.5f));
    drawTrackedText (g, prefix, font, juce::Justification::left, { x0, bounds.getY(), pw + 1.0f, bounds.getHeight() }, theme.tracking);
    g.setColour (colour);
    drawTrackedText (g, text, font, juce::Justification::left, { x0 + pw + gap, bounds.getY(), tw + 1.0f, bounds.getHeight() }, theme.tracking);
}

} // namespace quillstrand::appkit::chrome
