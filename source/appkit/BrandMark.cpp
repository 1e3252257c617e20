/*
 * Draws a logo beside two lines of text, scaled to the component's height, and opens a web page on
 * a click. The constructor measures both lines once at font size 100; computeLayout() scales those
 * metrics, and paint() and widthForHeight() both go through it, so the drawn mark and the reported
 * width agree. Tinted logos are cached for the whole process behind a mutex.
 */
#include "appkit/BrandMark.h"

#include "appkit/DesktopLauncher.h"
#include "appkit/KitTypefaces.h"

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace quillstrand::appkit::chrome
{
namespace
{
// The maker's logo: a gate arch with a low moon, in white, mid grey and dark grey.
constexpr const char* logoSvg = R"svg(<svg id="morrowgate-logo" xmlns="http://www.w3.org/2000/svg" viewBox="0 0 850 865">
  <path fill="#ffffff" d="M75 865 V380 A350 350 0 0 1 775 380 V865 H635 V390 A210 210 0 0 0 215 390 V865 Z"/>
  <path fill="#444444" d="M215 865 V390 A210 210 0 0 1 635 390 V865 Z"/>
  <circle fill="#999999" cx="425" cy="470" r="72"/>
  <path fill="#999999" d="M215 650 H635 V710 H215 Z"/>
</svg>)svg";

// These must equal the fills in logoSvg exactly, because recolour() looks colours up by their full
// ARGB value; a fill missing here keeps its colour in tinted copies.
const juce::Colour logoWhite { 0xffffffff };
const juce::Colour logoGrey { 0xff999999 };
const juce::Colour logoDark { 0xff444444 };

// Measures the ink of the glyph outlines, not the font's line box. With the baseline at y = 0, the
// top of ordinary letters is negative.
juce::Rectangle<float> outlineBounds (const juce::GlyphArrangement& glyphs)
{
    juce::Path outline;
    glyphs.createPath (outline);
    return outline.getBounds();
}

juce::Rectangle<float> outlineBounds (const juce::String& text, const juce::Font& font)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return outlineBounds (glyphs);
}

// Maps each flat fill and stroke colour through the table once, so a colour
// that a replacement produces is never replaced again.
void recolour (juce::Drawable& drawable, const std::map<juce::uint32, juce::Colour>& table)
{
    auto mapped = [&table] (const juce::FillType& fill) -> std::optional<juce::FillType>
    {
        if (! fill.isColour())
            return std::nullopt;
        auto found = table.find (fill.colour.getARGB());
        if (found == table.end())
            return std::nullopt;
        return juce::FillType (found->second);
    };

    if (auto* shape = dynamic_cast<juce::DrawableShape*> (&drawable))
    {
        if (auto fill = mapped (shape->getFill()))
            shape->setFill (*fill);
        if (auto stroke = mapped (shape->getStrokeFill()))
            shape->setStrokeFill (*stroke);
    }

    for (auto* child : drawable.getChildren())
        if (auto* childDrawable = dynamic_cast<juce::Drawable*> (child))
            recolour (*childDrawable, table);
}

void drawLine (juce::Graphics& g, const juce::String& text, float size, float x, float baseline, juce::Colour colour)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (markFont (size), text, 0.0f, 0.0f);
    const auto bounds = outlineBounds (glyphs);
    g.setColour (colour);
    // Subtracting the ink's left edge makes both lines start exactly at x, whatever side bearing
    // their first letters have.
    glyphs.draw (g, juce::AffineTransform::translation (x - bounds.getX(), baseline));
}

bool finiteBelowLimit (float v)
{
    return std::isfinite (v) && std::abs (v) < 1e30f;
}
} // namespace
} // namespace quillstrand::appkit::chrome

namespace quillstrand::appkit
{
// Turns each straight apostrophe into the typographic one. The length is passed explicitly because
// a string_view need not end in a null.
juce::String typographicName (std::string_view utf8Name)
{
    return juce::String::fromUTF8 (utf8Name.data(), (int) utf8Name.size())
        .replace ("'", juce::String::fromUTF8 ("\xe2\x80\x99"));
}
} // namespace quillstrand::appkit

namespace quillstrand::appkit::chrome
{
BrandMark::BrandMark (const ProductIdentity& identity, IconPainter painter)
    : brandLine (typographicName (identity.brand)),
      productLine (typographicName (identity.product)),
      pageUrl (juce::String::fromUTF8 (identity.pageUrl.data(), (int) identity.pageUrl.size())),
      iconPainter (std::move (painter))
{
    openPage = [] (const juce::URL& url) { launcher::openWebAddress (url.toString (true)); };
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    measure();
}

void BrandMark::measure()
{
    // Size 100 is only a reference: computeLayout() divides by 100 and multiplies by the real
    // size, so a new height needs no new measuring.
    const auto font = markFont (100.0f);

    auto lineMetrics = [&font] (const juce::String& text)
    {
        // Ascent is stored as a positive height above the baseline; descent is held at zero for
        // text whose ink ends above it.
        const auto b = outlineBounds (text, font);
        return LineMetrics { b.getWidth(), -b.getY(), std::max (0.0f, b.getBottom()) };
    };

    brandMetrics = lineMetrics (brandLine);
    productMetrics = lineMetrics (productLine);
    // Unlike the line metrics, these two are per unit of font size. They come from sample letters
    // rather than the names, so the brand line's size does not depend on which letters a name has.
    letterAscent = -outlineBounds (juce::String::fromUTF8 ("Hbdfhklt\xe2\x80\x99"), font).getY() / 100.0f;
    letterDescent = outlineBounds ("gjpqy", font).getBottom() / 100.0f;
}

void BrandMark::setContentInset (float inset)
{
    contentInset = inset;
    repaint();
}

void BrandMark::setColours (juce::Colour brand, juce::Colour product)
{
    if (brand == brandColour && product == productColour)
        return;
    brandColour = brand;
    productColour = product;
    repaint();
}

void BrandMark::setLogoColour (juce::Colour colour)
{
    if (colour == logoColour)
        return;
    logoColour = colour;
    repaint();
}

// The style also changes what widthForHeight() returns, but the bounds stay as they are: whoever
// sized the mark from it has to ask again.
void BrandMark::setLayoutStyle (int style)
{
    if (style == layoutStyle)
        return;
    layoutStyle = style;
    repaint();
}

void BrandMark::setHoverColours (std::optional<juce::Colour> brand, std::optional<juce::Colour> product)
{
    brandHoverColour = brand;
    productHoverColour = product;
    repaint();
}

// Fits both lines into the height less 11 pixels. Each early return leaves the layout without its
// valid flag, which callers must test before using the rest.
BrandMark::Layout BrandMark::computeLayout (float height) const
{
    Layout layout;
    const float avail = height - 11.0f;
    const float a = letterAscent, d = letterDescent, maxRatio = maxLineRatio;
    const float w1 = brandMetrics.width, a1 = brandMetrics.ascent;
    const float w2 = productMetrics.width, a2 = productMetrics.ascent, d2 = productMetrics.descent;
    const float inset = contentInset.value_or (47.0f);

    for (float v : { avail, a, d, maxRatio, w1, w2, a1, a2, d2, inset })
        if (! finiteBelowLimit (v))
            return layout;

    // Written as a negated conjunction so that a failed condition, such as an empty name with zero
    // width, ends here before the divisions below.
    if (! (avail > 0.0f && a > 0.0f && d >= 0.0f && maxRatio >= 0.9f && w1 > 0.0f && w2 > 0.0f
           && a1 > 0.0f && a2 > 0.0f && d2 >= 0.0f))
        return layout;

    // Height of the tallest block at brand size 1: brand ascent, a gap of 0.3 and a product line
    // at the largest ratio. Dividing by it leaves room for that case, so the brand size is the
    // same for every name.
    const float unit = (a + d) * maxRatio + a + 0.3f;
    const float k = avail / unit;

    // The ratio that makes both lines equally wide, held between 0.9 and the maximum. Widths of
    // 200 and 250 give 0.8, which is raised to 0.9, so the product line ends up wider: 225 against
    // 200 at brand size 100.
    layout.rawRatio = w1 / w2;
    layout.ratio = layout.rawRatio;
    if (layout.rawRatio > maxRatio)
    {
        layout.ratio = maxRatio;
        layout.clamp = 2;
    }
    else if (layout.rawRatio < 0.9f)
    {
        layout.ratio = 0.9f;
        layout.clamp = 1;
    }

    const float k2 = k * layout.ratio;
    layout.brandSize = k;
    layout.productSize = k2;

    // Uses the names' real ink, which can be taller than the sample letters, for example with
    // accented capitals. The small factor absorbs rounding when the block fills the height
    // exactly.
    const float block = (0.3f + a1 / 100.0f) * k + (a2 + d2) / 100.0f * k2;
    if (block > avail * 1.00001f)
        return layout;

    // Centres the ink block vertically. Baselines count from the top of the available area, so
    // paint() adds the 5 pixel top margin.
    const float top = (avail - block) / 2.0f;
    layout.brandBaseline = top + a1 / 100.0f * k;
    layout.productBaseline = layout.brandBaseline + 0.3f * k + a2 / 100.0f * k2;
    layout.brandWidth = w1 * k / 100.0f;
    layout.productWidth = w2 * k2 / 100.0f;

    layout.logo = { inset, 5.0f, avail, avail };
    if (layoutStyle == compact)
    {
        layout.textX = inset + avail + 10.0f;
    }
    else
    {
        layout.textX = inset + avail + 18.0f;
        layout.icon = { layout.textX + std::max (layout.brandWidth, layout.productWidth) + 18.0f, 5.0f, avail, avail };
    }

    layout.valid = true;
    return layout;
}

// At height 51 the available side is 40: the compact style needs 50 plus the text, the full style
// 116 plus the text, for logo, icon and two gaps of 18. The content inset is not counted.
int BrandMark::widthForHeight (int height) const
{
    const float avail = (float) std::max (height - 11, 0);
    const auto layout = computeLayout ((float) height);
    const float textWidth = layout.valid ? std::max (layout.brandWidth, layout.productWidth) + 2.0f : 0.0f;

    if (layoutStyle == compact)
        return (int) std::ceil (avail + 10.0f + textWidth);
    return (int) std::ceil (2.0f * avail + 36.0f + textWidth);
}

juce::Colour BrandMark::lineColour (juce::Colour normal, const std::optional<juce::Colour>& hover) const
{
    if (! hovered)
        return normal;
    return hover.value_or (normal.brighter (0.3f));
}

void BrandMark::paint (juce::Graphics& g)
{
    const auto layout = computeLayout ((float) getHeight());
    if (! layout.valid)
        return;

    logo (logoColour)->drawWithin (g, layout.logo, juce::RectanglePlacement::centred, 1.0f);

    if (layoutStyle == full && iconPainter)
        iconPainter (g, layout.icon, hovered);

    drawLine (g, brandLine, layout.brandSize, layout.textX, 5.0f + layout.brandBaseline,
              lineColour (brandColour, brandHoverColour));
    drawLine (g, productLine, layout.productSize, layout.textX, 5.0f + layout.productBaseline,
              lineColour (productColour, productHoverColour));
}

void BrandMark::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void BrandMark::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void BrandMark::mouseUp (const juce::MouseEvent& e)
{
    // A press that is dragged off the mark and released outside opens nothing. The second test
    // matters because calling an empty std::function throws.
    if (getLocalBounds().contains (e.getPosition()) && openPage)
        openPage (juce::URL (pageUrl));
}

// The returned pointer outlives the lock: entries are never erased, and map growth moves no
// drawable. Each distinct colour adds one permanent copy.
const juce::Drawable* BrandMark::logo (juce::Colour colour)
{
    // Process-wide: built on first use and deliberately never destroyed, since
    // drawables are components and must not be torn down after the framework.
    static std::mutex lock;
    static auto& base = *new std::unique_ptr<juce::Drawable>();
    static auto& tinted = *new std::map<juce::uint32, std::unique_ptr<juce::Drawable>>();

    const std::scoped_lock guard (lock);

    if (base == nullptr)
    {
        base = juce::Drawable::createFromImageData (logoSvg, std::strlen (logoSvg));
        // An empty drawable stands in when parsing fails, so nothing is drawn, parsing is not
        // retried and createCopy() below has an object to work on.
        if (base == nullptr)
            base = std::make_unique<juce::DrawableComposite>();
    }

    // Pure white returns the logo with its own greys, which are darker in the mid tone (0.6) than
    // the 0.8 that tinting would give.
    if (colour == logoWhite)
        return base.get();

    auto& copy = tinted[colour.getARGB()];
    if (copy == nullptr)
    {
        const float r = colour.getFloatRed(), gr = colour.getFloatGreen(), b = colour.getFloatBlue(), a = colour.getFloatAlpha();
        copy = base->createCopy();
        // Keeps the three tones apart in the new colour: a red of 0.5 becomes 0.5, 0.4 and 0.225,
        // all with the same alpha.
        recolour (*copy, { { logoWhite.getARGB(), juce::Colour::fromFloatRGBA (r, gr, b, a) },
                           { logoGrey.getARGB(), juce::Colour::fromFloatRGBA (0.8f * r, 0.8f * gr, 0.8f * b, a) },
                           { logoDark.getARGB(), juce::Colour::fromFloatRGBA (0.45f * r, 0.45f * gr, 0.45f * b, a) } });
    }
    return copy.get();
}

} // namespace quillstrand::appkit::chrome
