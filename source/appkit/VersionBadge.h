#pragma once

#include "appkit/BrandMark.h"
#include "appkit/UpdateChecker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillstrand::appkit
{

/** The kit's version badge: the version and format on two lines, and the
    source of every about panel. A product may keep it hidden and use only
    its panel-making side. */
class VersionBadge : public juce::Component,
                     public juce::SettableTooltipClient
{
public:
    /** One further row of the about panel's version table. */
    struct LinkRow
    {
        juce::String name;
        juce::String version;  // version or build stamp text
        juce::String repo;     // "owner/name" on the code-hosting service; links the version when set
        juce::String commit;   // replaces the parsed commit when set
        juce::String kind;     // replaces the parsed kind when set
    };

    /** Draws a square picture centred at (centreX, centreY) with the given side. */
    using Painter = std::function<void (juce::Graphics&, float centreX, float centreY, float size)>;

    /** What a product tells the badge and its about panels. A plain value:
        moved into the badge, copied into every panel. */
    struct Config
    {
        juce::String productName;        // filled from the identity when empty
        juce::String byline;
        juce::String productPageUrl;
        juce::String makerSiteUrl;       // empty: the product page
        juce::String commit;
        juce::int64 buildTime = 0;       // UTC, digits YYYYMMDDhhmmss
        bool dirty = false;
        juce::String platform;
        juce::String arch;
        juce::String builtBy;
        juce::String distribution;
        std::vector<LinkRow> rows;
        juce::String coreLabel { "core " };
        juce::String coreVersion;        // empty: no core row
        juce::String coreRepo;
        Painter iconPainter;             // empty: the kit's default icon
        Painter logoPainter;             // empty: the maker's logo
        std::optional<ProductIdentity> identity;
        juce::Colour brandColour { 0xffac93ff };
        juce::Colour productColour { juce::Colours::white };
        std::optional<juce::Colour> productHoverColour;
        juce::Colour accentColour { 0xff7c4dff };
        juce::Colour linkColour { 0xff9778ff };
        juce::Colour updateColour { 0xffff8822 };
        juce::Colour textColour { 0xffd8d8d8 };
        juce::Colour backgroundColour { 0xff111119 };
        juce::String privacyNote;
        juce::String privacyDetails;
        juce::String notice;
    };

    class Panel;        // the about panel, made per showing
    class AboutOverlay; // the dimming layer that shows a panel over a host

    /** checker must outlive the badge; its about panels run their release checks on it. */
    VersionBadge (UpdateChecker* checker, Config config, const juce::String& formatName);

    // The destructor and the three showing operations live with the about
    // panel, where the overlay is a complete type.
    ~VersionBadge() override;

    /** Shows a new about panel in an overlay over host (the badge's top-level
        component when null). */
    void showAbout (juce::Component* host);
    /** Shows a new about panel in a call-out at the badge. */
    void showPanel();
    /** A new about panel made from this badge. */
    std::unique_ptr<Panel> makePanel();

    const Config& getConfig() const noexcept { return config; }
    const juce::String& getFormatName() const noexcept { return formatName; }
    /** The open about overlay, or null. */
    AboutOverlay* getOverlay() const noexcept { return overlay.get(); }

    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

private:
    UpdateChecker* checker;
    Config config;
    juce::String formatName;
    juce::Typeface::Ptr titleTypeface;  // left empty: panels use their own title face
    std::unique_ptr<AboutOverlay> overlay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VersionBadge)
};

} // namespace quillstrand::appkit
