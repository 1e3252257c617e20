/*
 * Makes the version texts and draws them as a right-aligned stamp with an update dot. The
 * constructor builds the short and the full text once; after that a timer polls the preferences
 * for the newer-release state. That state drives the tooltip, the dot and the room left for the
 * text, so the format can drop out when the dot appears, even at an unchanged width.
 */
#include "appkit/VersionStamp.h"

#include "appkit/ChromeTheme.h"

#include <algorithm>

namespace quillstrand::appkit
{

namespace
{
    constexpr float kStampHeight = 11.0f;
    // paint starts the 6 pixel dot 9 before the text, which leaves a gap of 3 after it and 4 spare
    // in front.
    constexpr int kDotRoom = 13; // the dot and its gap before the text

    juce::String stampTooltip (bool newer)
    {
        return newer ? "A newer release is available. Click for version and updates"
                     : "Version, build stamp and updates";
    }
} // namespace

// Without a settings callback, a file or a stored value the last seen version stays empty, which
// counts as no newer release.
bool newerReleaseKnown (const UpdateChecker& checker)
{
    const auto& config = checker.getConfig();
    juce::String lastSeen;
    if (config.settingsFile)
        if (auto* file = config.settingsFile())
            lastSeen = file->getValue (config.keyLastSeen, {});

    return lastSeen.isNotEmpty() && isNewerVersion (config.currentVersion, lastSeen);
}

juce::String buildFormatName (juce::AudioProcessor::WrapperType wrapperType)
{
    switch (wrapperType)
    {
        case juce::AudioProcessor::wrapperType_Undefined:   return "CLAP";
        case juce::AudioProcessor::wrapperType_VST3:        return "VST3";
        case juce::AudioProcessor::wrapperType_AudioUnit:   return "AU";
        case juce::AudioProcessor::wrapperType_AudioUnitv3: return "AUv3";
        case juce::AudioProcessor::wrapperType_Standalone:  return "Standalone";
        default: break;
    }
    return juce::AudioProcessor::getWrapperTypeDescription (wrapperType);
}

juce::String versionStampText (const juce::String& version)
{
    const auto trimmed = version.trim();
    auto number = trimmed;
    if (number.startsWithChar ('v') || number.startsWithChar ('V'))
        number = number.substring (1);
    number = number.upToFirstOccurrenceOf ("-", false, false);

    // The release test takes the trimmed text, not the number: "V2.1.0-rc1" has been cut to
    // "2.1.0" by now, and the suffix that earns the "+" is gone from it.
    return "v" + (number.isEmpty() ? juce::String ("0.0.0") : number)
         + (isReleaseVersion (trimmed) ? "" : "+");
}

//==============================================================================
VersionStamp::VersionStamp (const UpdateChecker* c, const juce::String& formatName)
    : checker (c)
{
    shortText = versionStampText (checker != nullptr ? checker->getConfig().currentVersion : juce::String());
    fullText = shortText + juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")) + formatName;

    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    newerKnown = checker != nullptr && newerReleaseKnown (*checker);
    setTooltip (stampTooltip (newerKnown));
    startTimerHz (2);
}

VersionStamp::~VersionStamp()
{
    stopTimer();
}

juce::Font VersionStamp::font() const
{
    return chrome::themeFont (typeface, kStampHeight);
}

float VersionStamp::textWidth (const juce::String& text) const
{
    return trackedTextWidth (text, font(), tracking);
}

// Returns a reference to a member, valid only while the stamp lives. The short text is the last
// resort and is returned even when it does not fit.
const juce::String& VersionStamp::shownText (int width) const
{
    const auto room = newerKnown ? width - kDotRoom : width;
    return (float) room >= textWidth (fullText) ? fullText : shortText;
}

void VersionStamp::paint (juce::Graphics& g)
{
    auto x = 0;
    auto w = getWidth();
    const auto h = getHeight();
    const auto& shown = shownText (w);

    if (newerKnown)
    {
        // The text ends at the right edge; the dot sits just before it.
        const auto m = std::clamp (w - juce::roundToInt (textWidth (shown)), 0, w);
        g.setColour (dotColour);
        // A width of 100 and a text of 60 give m = 40, so the dot spans 31 to 37.
        g.fillEllipse ((float) (x + m - 9), (float) (h / 2 - 3), 6.0f, 6.0f);
        x += m;
        w -= m;
    }

    g.setColour (isMouseOver (false) ? textColour : dimColour);
    drawTrackedText (g, shown, font(), juce::Justification::centredRight,
                     juce::Rectangle<int> (x, 0, w, h).toFloat(), tracking);
}

void VersionStamp::timerCallback()
{
    const auto now = checker != nullptr && newerReleaseKnown (*checker);
    // Leaving here while nothing changed spares the parent a new layout at every tick.
    if (now == newerKnown)
        return;

    newerKnown = now;
    setTooltip (stampTooltip (newerKnown));
    // The dot changes the width the stamp needs. The parent's own size has not changed, so its
    // layout has to be asked for directly.
    if (auto* parent = getParentComponent())
        parent->resized();
    repaint();
}

// paint picks the text colour from the hover state, so entering and leaving both need a repaint.
void VersionStamp::mouseEnter (const juce::MouseEvent&) { repaint(); }
void VersionStamp::mouseExit (const juce::MouseEvent&) { repaint(); }

void VersionStamp::mouseUp (const juce::MouseEvent& event)
{
    if (onClick != nullptr && getLocalBounds().contains (event.getPosition()))
        onClick();
}

} // namespace quillstrand::appkit
