#include "appkit/DialogLook.h"

#include "appkit/Palette.h"

#include <algorithm>

namespace quillstrand::appkit
{

namespace
{
// The alert window's own layout: the width it keeps free left of the text where the alert
// has an icon, and where the text's first line (the title) begins.
constexpr int kIconColumn = 80;
constexpr int kTextTop = 30;
// Space kept between the icon and the buttons or fields below it.
constexpr int kGapAboveControls = 8;

juce::Path iconShape (juce::MessageBoxIconType type, juce::Rectangle<float> area)
{
    juce::Path shape;
    juce::String mark;
    auto markArea = area;
    if (type == juce::MessageBoxIconType::WarningIcon)
    {
        shape.addTriangle (area.getCentreX(), area.getY(), area.getRight(), area.getBottom(), area.getX(), area.getBottom());
        shape = shape.createPathWithRoundedCorners (area.getWidth() * 0.1f);
        mark = "!";
        // The mark sits low, where the triangle is wide enough for it.
        markArea = area.withTrimmedTop (area.getHeight() * 0.3f).withTrimmedBottom (area.getHeight() * 0.04f);
    }
    else
    {
        shape.addEllipse (area);
        mark = type == juce::MessageBoxIconType::InfoIcon ? "i" : "?";
    }

    // The mark is cut out of the shape: the box shows through it.
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (juce::Font (markArea.getHeight() * 0.8f, juce::Font::bold), mark, markArea.getX(), markArea.getY(),
                          markArea.getWidth(), markArea.getHeight(), juce::Justification::centred, 1);
    glyphs.createPath (shape);
    shape.setUsingNonZeroWinding (false);
    return shape;
}
} // namespace

juce::Rectangle<int> DialogLook::iconArea (const juce::AlertWindow& alert)
{
    if (alert.getAlertType() == juce::MessageBoxIconType::NoIcon)
        return {};

    // The icon ends above the first button or field. The label that reads the text to screen
    // readers lies over the whole box, unseen, and does not count.
    auto bottom = alert.getHeight() - 1;
    for (const auto* child : alert.getChildren())
        if (child->isVisible() && dynamic_cast<const juce::Label*> (child) == nullptr)
            bottom = std::min (bottom, child->getY());

    const auto side = std::min (kIconSize, bottom - kGapAboveControls - kTextTop);
    if (side <= 0)
        return {};
    return { 1 + (kIconColumn - side) / 2, kTextTop, side, side };
}

void DialogLook::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&,
                               juce::TextLayout& textLayout)
{
    constexpr float corner = 4.0f;
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRoundedRectangle (alert.getLocalBounds().toFloat(), corner, 2.0f);

    const auto inside = alert.getLocalBounds().reduced (1);
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (inside.toFloat(), corner);

    const auto type = alert.getAlertType();
    if (const auto icon = iconArea (alert); ! icon.isEmpty())
    {
        g.setColour (type == juce::MessageBoxIconType::WarningIcon ? tarnwell::palette::kOrange : tarnwell::palette::kViolet);
        g.fillPath (iconShape (type, icon.toFloat()));
    }

    // The text lies where the alert window measured it: right of the icon's column, if any.
    const auto textLeft = inside.getX() + (type == juce::MessageBoxIconType::NoIcon ? 0 : kIconColumn);
    const juce::Rectangle<int> text (textLeft, kTextTop, inside.getRight() - textLeft,
                                     inside.getHeight() - getAlertWindowButtonHeight() - 20);
    textLayout.draw (g, text.toFloat());
}

void DialogLook::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& background,
                                       bool highlighted, bool down)
{
    juce::LookAndFeel_V4::drawButtonBackground (g, button, background, highlighted, down);
    if (! button.hasKeyboardFocus (false))
        return;

    // Inside the button's edge, which the window clips, with the framework's corner.
    constexpr float ringWidth = 2.0f, corner = 6.0f;
    g.setColour (tarnwell::palette::kViolet);
    g.drawRoundedRectangle (button.getLocalBounds().toFloat().reduced (ringWidth / 2.0f), corner, ringWidth);
}

} // namespace quillstrand::appkit
