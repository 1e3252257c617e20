#pragma once

#include "appkit/BlisterMark.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace quillstrand::appkit
{

// The product's constant identity: who makes it, what it is called, where it lives.
struct ProductIdentity
{
    std::string_view brand;     // maker's brand name
    std::string_view product;   // product display name
    std::string_view slug;
    std::string_view pageUrl;   // the product page (https)
    std::string_view productId;
    std::string_view appName;
    std::string_view extra;     // not used by the kit
    uint32_t accent = 0xff7c4dff;
};

/** A name as the kit shows it: every ASCII apostrophe becomes a right single quotation mark. */
juce::String typographicName (std::string_view utf8Name);

namespace chrome
{

// The maker's signature in the header's tab: logo, brand name over product
// name (scaled so both lines come out about equally wide) and, in the full
// style, the product's icon. A click opens the product page.
class BrandMark : public BlisterMark
{
public:
    using IconPainter = std::function<void (juce::Graphics&, juce::Rectangle<float>, bool hovered)>;

    enum LayoutStyle
    {
        full = 0,    // logo, two lines, icon
        compact = 1  // logo and two lines
    };

    struct Layout
    {
        juce::Rectangle<float> logo, icon;
        float textX = 0.0f;
        float textY = 5.0f;
        float brandSize = 0.0f;   // font height of the brand line
        float productSize = 0.0f; // font height of the product line
        float rawRatio = 0.0f;    // brand width / product width at equal size
        float ratio = 0.0f;       // rawRatio clamped to [0.9, maxLineRatio]
        int clamp = 0;            // 0 none, 1 raised to 0.9, 2 lowered to maxLineRatio
        float brandWidth = 0.0f, productWidth = 0.0f;
        float brandBaseline = 0.0f, productBaseline = 0.0f;
        bool valid = false;
    };

    // Width, height above the baseline and depth below it, at font size 100.
    struct LineMetrics
    {
        float width = 0.0f, ascent = 0.0f, descent = 0.0f;
    };

    BrandMark (const ProductIdentity& identity, IconPainter iconPainter);

    void setContentInset (float inset);
    void setColours (juce::Colour brand, juce::Colour product);
    void setLogoColour (juce::Colour colour);
    void setLayoutStyle (int style);
    void setHoverColours (std::optional<juce::Colour> brand, std::optional<juce::Colour> product);

    Layout computeLayout (float height) const;
    int widthForHeight (int height) const override;

    // The logo drawn in one colour (white is the artwork as made). Shared and
    // cached for the life of the process; never null.
    static const juce::Drawable* logo (juce::Colour colour);

    const juce::String& getBrandLine() const noexcept { return brandLine; }
    const juce::String& getProductLine() const noexcept { return productLine; }
    bool isHovered() const noexcept { return hovered; }

    std::function<void (const juce::URL&)> openPage;
    float maxLineRatio = 1.6f;

    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    void measure();
    juce::Colour lineColour (juce::Colour normal, const std::optional<juce::Colour>& hover) const;

    std::optional<float> contentInset;
    juce::Colour brandColour { juce::Colours::white };
    juce::Colour productColour { juce::Colours::white };
    juce::String brandLine, productLine, pageUrl;
    IconPainter iconPainter;
    LineMetrics brandMetrics, productMetrics;
    juce::Colour logoColour { juce::Colours::white };
    int layoutStyle = full;
    std::optional<juce::Colour> brandHoverColour, productHoverColour;
    float letterAscent = 0.0f, letterDescent = 0.0f; // per pixel of font size
    bool hovered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrandMark)
};

} // namespace chrome
} // namespace quillstrand::appkit
