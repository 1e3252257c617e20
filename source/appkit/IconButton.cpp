/*
 * Paints a glyph button's face from vector shapes. drawIconButton works in a fixed order: box or
 * hover patch first, then the glyph, whose points lie on a 24 x 24 grid with y running down and
 * are mapped into the inset bounds by one transform. drawGlyph either strokes a path assembled
 * from polylines or fills a ready shape. paintButton reads the button's public fields at each
 * paint, so a change to one shows only after a repaint.
 */
#include "appkit/IconButton.h"

#include "appkit/FocusMark.h"

#include <cmath>
#include <initializer_list>

namespace quillstrand::appkit
{
namespace
{
using Points = std::initializer_list<juce::Point<float>>;

// The list must hold at least one point, since the first is read unchecked. The subpath stays
// open, so successive calls on one path give separate lines.
void addPolyline (juce::Path& path, Points points)
{
    auto it = points.begin();
    path.startNewSubPath (*it);
    for (++it; it != points.end(); ++it)
        path.lineTo (*it);
}

void addTray (juce::Path& path)
{
    addPolyline (path, { { 5, 14 }, { 5, 21 }, { 19, 21 }, { 19, 14 } });
}

void addDisk (juce::Path& path)
{
    addPolyline (path, { { 4, 4 }, { 15, 4 }, { 20, 9 }, { 20, 20 }, { 4, 20 } });
    // Closes the outline while it is still the current subpath; the three-sided line added next
    // stays open, its ends lying on the top edge.
    path.closeSubPath();
    addPolyline (path, { { 8, 4 }, { 8, 8.5f }, { 14, 8.5f }, { 14, 4 } });
}

// Sixteen corners alternate between radius 10.5 and 8 to make eight teeth: k = 0 gives (22.5, 12),
// k = 1 about (19.4, 15.1).
juce::Path cog()
{
    juce::Path path;
    for (int k = 0; k < 16; ++k)
    {
        const double angle = k * juce::MathConstants<double>::pi / 8.0; // 22.5 degrees, towards +y
        const double radius = (k % 2 == 0) ? 10.5 : 8.0;
        const juce::Point<float> p { (float) (12.0 + radius * std::cos (angle)), (float) (12.0 + radius * std::sin (angle)) };
        if (k == 0)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
    }
    path.closeSubPath();
    path.addEllipse (12.0f - 3.7f, 12.0f - 3.7f, 7.4f, 7.4f);
    // Even-odd filling leaves the inner circle empty, whichever way the two outlines run.
    path.setUsingNonZeroWinding (false);
    return path;
}

// Stroked outline of a glyph on the 24 x 24 grid (glyphs 2, 3 and 4 are drawn apart).
juce::Path strokedGlyph (int kind)
{
    juce::Path path;
    switch (kind)
    {
        case 0:
            addTray (path);
            addPolyline (path, { { 12, 16 }, { 12, 4 } });
            addPolyline (path, { { 8, 8 }, { 12, 4 }, { 16, 8 } });
            break;
        case 5:
            addPolyline (path, { { 4, 7 }, { 20, 7 } });
            addPolyline (path, { { 9.5f, 7 }, { 9.5f, 4.5f }, { 14.5f, 4.5f }, { 14.5f, 7 } });
            addPolyline (path, { { 6.5f, 7 }, { 7.6f, 21 }, { 16.4f, 21 }, { 17.5f, 7 } });
            for (float x : { 10.0f, 12.0f, 14.0f })
                addPolyline (path, { { x, 10 }, { x, 18 } });
            break;
        case 6:
            addDisk (path);
            addPolyline (path, { { 7, 20 }, { 7, 13 }, { 17, 13 }, { 17, 20 } });
            break;
        case 7:
            addDisk (path);
            addPolyline (path, { { 12, 12.5f }, { 12, 18.5f } });
            addPolyline (path, { { 9, 15.5f }, { 15, 15.5f } });
            break;
        case 8:
            addPolyline (path, { { 4, 8.5f }, { 4, 4 }, { 8.5f, 4 } });
            addPolyline (path, { { 4, 15.5f }, { 4, 20 }, { 8.5f, 20 } });
            addPolyline (path, { { 20, 8.5f }, { 20, 4 }, { 15.5f, 4 } });
            addPolyline (path, { { 20, 15.5f }, { 20, 20 }, { 15.5f, 20 } });
            break;
        case 9:
            addPolyline (path, { { 8.5f, 4 }, { 8.5f, 8.5f }, { 4, 8.5f } });
            addPolyline (path, { { 8.5f, 20 }, { 8.5f, 15.5f }, { 4, 15.5f } });
            addPolyline (path, { { 15.5f, 4 }, { 15.5f, 8.5f }, { 20, 8.5f } });
            addPolyline (path, { { 15.5f, 20 }, { 15.5f, 15.5f }, { 20, 15.5f } });
            break;
        default: // 1, and any number without a glyph of its own
            addTray (path);
            addPolyline (path, { { 12, 4 }, { 12, 16 } });
            addPolyline (path, { { 8, 12 }, { 12, 16 }, { 16, 12 } });
            break;
    }
    return path;
}

void drawGlyph (juce::Graphics& g, int kind, const juce::AffineTransform& toArea)
{
    // The width is applied after the transform, so lines stay 2 units thick in the button's
    // coordinates whatever the glyph's scale.
    const juce::PathStrokeType stroke (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    if (kind == 4)
    {
        g.fillPath (cog(), toArea);
        return;
    }

    if (kind == 2 || kind == 3)
    {
        // The arc runs clockwise from 60 to 345 degrees, measured from the top, and the triangle
        // covers its end, pointing clockwise. This is the shape for 3; the caller's transform
        // mirrors it for 2.
        juce::Path arc;
        arc.addCentredArc (12.0f, 12.0f, 6.6f, 6.6f, 0.0f, 1.0471976f, 6.0213857f, true);
        juce::Path head;
        head.addTriangle (13.479348f, 4.770787f, 8.615543f, 9.801035f, 6.752044f, 2.846370f);
        g.strokePath (arc, stroke, toArea);
        g.fillPath (head, toArea);
        return;
    }

    g.strokePath (strokedGlyph (kind), stroke, toArea);
}

juce::Rectangle<float> shrunk (juce::Rectangle<float> r, float by)
{
    return { r.getX() + by, r.getY() + by, std::max (0.0f, r.getWidth() - 2.0f * by), std::max (0.0f, r.getHeight() - 2.0f * by) };
}
} // namespace

void drawIconButton (juce::Graphics& g, juce::Rectangle<float> bounds, int kind,
                     juce::Colour colour, juce::Colour boxColour, bool boxed,
                     bool enabled, bool highlighted, bool down)
{
    // A button held down but not highlighted gets the fainter patch, alpha 20 of 255 against 30.
    const juce::Colour hoverFill (highlighted ? 0x1effffffu : 0x14ffffffu);

    if (boxed)
    {
        // Set in by half a unit, the 1-unit frame line covers whole pixels at scale 1 instead of
        // straddling two, given whole-number bounds.
        const juce::Rectangle<float> box { bounds.getX() + 0.5f, bounds.getY() + 0.5f,
                                           std::max (0.0f, bounds.getWidth() - 1.0f), std::max (0.0f, bounds.getHeight() - 1.0f) };
        g.setColour (boxColour);
        g.fillRoundedRectangle (box, 4.0f);
        if (highlighted || down)
        {
            g.setColour (hoverFill);
            g.fillRoundedRectangle (box, 4.0f);
        }
        g.setColour (colour.withAlpha (enabled ? 0.85f : 0.4f));
        g.drawRoundedRectangle (box, 4.0f, 1.0f);
    }
    else if (highlighted || down)
    {
        g.setColour (hoverFill);
        g.fillRoundedRectangle (shrunk (bounds, 1.0f), 4.0f);
    }

    // A 30 x 30 button leaves 13.2 units for a boxed glyph (30 - 2 x 8.4) and 18 for a bare one.
    const float inset = std::min (bounds.getWidth(), bounds.getHeight()) * (boxed ? 0.28f : 0.2f);
    const auto area = shrunk (bounds, inset);

    auto toArea = juce::RectanglePlacement (juce::RectanglePlacement::centred)
                      .getTransformToFit ({ 0.0f, 0.0f, 24.0f, 24.0f }, area);
    // The flip, x to 24 - x, happens on the grid before the fit, so the glyph stays within the
    // same area.
    if (kind == 2)
        toArea = juce::AffineTransform (-1.0f, 0.0f, 24.0f, 0.0f, 1.0f, 0.0f).followedBy (toArea);

    // Disabled wins over highlighted. The factor scales the ink's own alpha, whereas the frame
    // above has its alpha replaced.
    g.setColour (colour.withMultipliedAlpha (! enabled ? 0.35f : highlighted ? 1.0f : 0.82f));
    drawGlyph (g, kind, toArea);
}

IconButton::IconButton (int kind_)
    : juce::Button ("icon"), kind (kind_)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

IconButton::~IconButton() = default;

void IconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    drawIconButton (g, getLocalBounds().toFloat(), kind, colour, boxColour, boxed, isEnabled(), highlighted, down);
    drawFocusMark (g, *this, getLocalBounds().toFloat());
}

} // namespace quillstrand::appkit
