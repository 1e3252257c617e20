/*
 * Draws the running version above the format name and turns a click into an about panel. The
 * constructor settles the product name and the tooltip once, while paint reads the version and the
 * stored release check from the shared checker each time, so a newer release shows at the next
 * repaint. Without a checker the version passed on is an empty string and no update dot is drawn.
 */
#include "appkit/VersionBadge.h"

#include "appkit/AboutPanel.h"

#include "appkit/BuildStamp.h"
#include "appkit/Translations.h"
#include "appkit/VersionStamp.h"

namespace quillstrand::appkit
{

VersionBadge::VersionBadge (UpdateChecker* checkerToUse, Config configToUse, const juce::String& format)
    : checker (checkerToUse),
      config (std::move (configToUse)),
      formatName (format)
{
    // A name given in the config wins over the identity's. This comes before the tooltip, which
    // uses the result.
    if (config.identity.has_value() && config.productName.isEmpty())
        config.productName = typographicName (config.identity->product);

    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    const auto version = checker != nullptr ? checker->getConfig().currentVersion : juce::String();
    setTooltip (formatText (translateText ("{product} {version} ({format}). Click for updates"),
                            { { "product", config.productName },
                              { "version", displayVersion (version) },
                              { "format", formatName } }));
}

void VersionBadge::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto newer = checker != nullptr && newerReleaseKnown (*checker);
    const auto topHeight = 0.56f * bounds.getHeight();
    const auto version = displayVersion (checker != nullptr ? checker->getConfig().currentVersion : juce::String());

    const juce::Font versionFont (14.0f, juce::Font::bold);
    g.setFont (versionFont);
    g.setColour (newer ? config.linkColour : juce::Colour (0xff8a8a92));
    g.drawText (version, bounds.withHeight (topHeight), juce::Justification::centredLeft, false);

    g.setFont (juce::Font (10.0f, juce::Font::bold));
    g.setColour (config.accentColour.withAlpha (0.9f));
    g.drawText (formatName, bounds.withTrimmedTop (topHeight), juce::Justification::centredLeft, false);

    if (newer)
    {
        // The dot is 6 wide and centred 7 past the text, which leaves 4 free between them: a text
        // 40 wide puts it from 44 to 50.
        g.setColour (config.updateColour);
        const auto centre = juce::Point<float> (bounds.getX() + measureTextWidth (version, versionFont) + 7.0f,
                                                bounds.getY() + topHeight * 0.5f);
        g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (centre));
    }
}

void VersionBadge::mouseUp (const juce::MouseEvent& event)
{
    // A press dragged off the badge before its release opens nothing.
    if (getLocalBounds().contains (event.getPosition()))
        showPanel();
}

} // namespace quillstrand::appkit
