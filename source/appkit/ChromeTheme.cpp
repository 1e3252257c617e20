/*
 * Supplies the chrome's fonts and lays out, measures and draws single lines of letter-spaced text.
 * Measuring and drawing both start from the same glyph layout at the origin, then add the spacing
 * as a fraction of the font height.
 */
#include "appkit/ChromeTheme.h"

#include "appkit/KitTypefaces.h"

namespace quillstrand::appkit
{
namespace chrome
{

ChromeTheme resolveTheme (ChromeTheme theme)
{
    // The brand typeface brings its own tracking, so a tracking value set without a typeface is
    // replaced.
    if (theme.typeface == nullptr)
    {
        theme.typeface = brandTypeface();
        theme.tracking = 0.06f;
    }
    return theme;
}

juce::Font themeFont (const juce::Typeface::Ptr& typeface, float height)
{
    return typeface != nullptr ? juce::Font (typeface).withHeight (height) : juce::Font (height);
}

} // namespace chrome

namespace
{
juce::GlyphArrangement lineOfText (const juce::String& text, const juce::Font& font)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs;
}
} // namespace

float trackedTextWidth (const juce::String& text, const juce::Font& font, float tracking)
{
    const auto glyphs = lineOfText (text, font);
    const int count = glyphs.getNumGlyphs();
    const float width = glyphs.getBoundingBox (0, -1, true).getWidth();
    // Only gaps between glyphs count: five glyphs at height 20 and tracking 0.06 add 4 * 1.2 =
    // 4.8.
    return count < 2 ? width : width + (float) (count - 1) * font.getHeight() * tracking;
}

void drawTrackedText (juce::Graphics& g,
                      const juce::String& text,
                      const juce::Font& font,
                      juce::Justification justification,
                      juce::Rectangle<float> area,
                      float tracking)
{
    if (text.isEmpty())
        return;

    g.setFont (font);
    auto glyphs = lineOfText (text, font);

    const float spacing = std::max (tracking, 0.0f) * font.getHeight();
    for (int i = 1; i < glyphs.getNumGlyphs(); ++i)
        glyphs.moveRangeOfGlyphs (i, 1, (float) i * spacing, 0.0f);

    // Measured after the glyphs are spread, so right and centre placement include the spacing.
    const auto run = glyphs.getBoundingBox (0, -1, true);

    float x = area.getCentreX() - run.getWidth() / 2.0f;
    if (justification.testFlags (juce::Justification::right))
        x = area.getRight() - run.getWidth();
    else if (justification.testFlags (juce::Justification::left))
        x = area.getX();

    // Centres the ascent-to-descent band: ascent 15 and descent 5 put the baseline 5 below the
    // centre.
    const float baseline = area.getCentreY() + (font.getAscent() - font.getDescent()) / 2.0f;
    glyphs.moveRangeOfGlyphs (0, -1, x - run.getX(), baseline);
    glyphs.draw (g);
}

} // namespace quillstrand::appkit
