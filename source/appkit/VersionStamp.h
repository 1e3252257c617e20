#pragma once

#include "appkit/UpdateChecker.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace quillstrand::appkit
{

/** True when the release a check stored in the preferences is newer than the
    running version. Starts no check. */
bool newerReleaseKnown (const UpdateChecker& checker);

/** The name the about texts give the running build's format. */
juce::String buildFormatName (juce::AudioProcessor::WrapperType wrapperType);

/** The header's version text: "v1.0.2 · Standalone", the format dropped when
    the text does not fit, and a dot before it while a newer release is known.
    A click calls onClick. */
class VersionStamp : public juce::Component,
                     public juce::SettableTooltipClient,
                     private juce::Timer
{
public:
    /** checker must outlive the stamp. */
    VersionStamp (const UpdateChecker* checker, const juce::String& formatName);
    ~VersionStamp() override;

    /** Width of a text as the stamp draws it, letter spacing included. */
    float textWidth (const juce::String& text) const;
    /** The stamp's face at height 11; the default face without a typeface. */
    juce::Font font() const;

    bool isNewerKnown() const noexcept { return newerKnown; }
    const juce::String& getShortText() const noexcept { return shortText; }
    const juce::String& getFullText() const noexcept { return fullText; }

    /** The text the stamp shows at a width: the format drops out first. */
    const juce::String& shownText (int width) const;

    /** Twice a second: follows the stored release check. */
    void timerCallback() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    std::function<void()> onClick;
    juce::Typeface::Ptr typeface;
    float tracking = 0.0f;            // extra letter spacing, fraction of the font height

private:
    const UpdateChecker* checker;
    juce::String shortText;
    juce::String fullText;
    bool newerKnown = false;

public:
    juce::Colour dimColour { 0x6bffffff };
    juce::Colour textColour { 0xffd8d8d8 };
    juce::Colour dotColour { 0xffff8a3d };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VersionStamp)
};

/** "v", the release number and "+" for anything that is not a plain release
    ("1.0.2-beta.1" gives "v1.0.2+"); "v0.0.0+" for an empty version. */
juce::String versionStampText (const juce::String& version);

} // namespace quillstrand::appkit
