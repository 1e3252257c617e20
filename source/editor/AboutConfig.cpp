#include "editor/AboutConfig.h"

#include "appkit/AboutPanel.h"
#include "appkit/BuildStamp.h"
#include "editor/Header.h"
#include "editor/ProductIcon.h"
#include "processor/TarnwellAudioProcessor.h"

namespace tarnwell::about
{

namespace
{
    // The maker's site and the product page live on the reserved ".example"
    // domain until the maker publishes real ones.
    constexpr const char* kMakerSite = "https://morrowgate.example";
    constexpr const char* kProductPage = "https://morrowgate.example/halvorne";

    // The framework's version text is "JUCE v7.0.5": keep what follows the first space.
    juce::String frameworkVersion()
    {
        return juce::SystemStats::getJUCEVersion().fromFirstOccurrenceOf (" ", false, false);
    }
} // namespace

quillstrand::appkit::VersionBadge::Config badgeConfig()
{
    quillstrand::appkit::VersionBadge::Config config;
    config.byline = "by Morrowgate";
    config.productPageUrl = juce::String (kProductPage) + "?utm_source=halvorne&utm_medium=plugin";
    config.makerSiteUrl = kMakerSite;
    config.commit = quillstrand::appkit::thisBuild().commit;
    config.buildTime = quillstrand::appkit::thisBuild().time;
    config.dirty = false;
    config.platform = "Linux";
    config.arch = "x86-64";
    config.builtBy = "Morrowgate";
    config.distribution = "Free software under GPL-3.0.";
    config.rows = {
        { "quillstrand-core", tarnwell::kProductVersion, {}, {}, {} }, // the kit ships with the product
        { "JUCE", frameworkVersion(), {}, {}, {} },
    };
    config.iconPainter = [] (juce::Graphics& g, float centreX, float centreY, float size)
    {
        drawProductIcon (g, false, centreX, centreY, size);
    };
    config.identity = tarnwell::ui::productIdentity();
    config.brandColour = juce::Colour (0xffac93ff);
    config.productColour = juce::Colours::white;
    config.accentColour = juce::Colour (0xff7c4dff);
    config.linkColour = juce::Colour (0xff9778ff);
    config.updateColour = juce::Colour (0xffff8822);
    config.textColour = juce::Colour (0xffd8d8d8);
    config.backgroundColour = juce::Colour (0xff111119);
    config.privacyNote = quillstrand::appkit::kCodeHostingPrivacyNote;
    config.privacyDetails = quillstrand::appkit::kCodeHostingPrivacyDetails;
    return config;
}

} // namespace tarnwell::about
