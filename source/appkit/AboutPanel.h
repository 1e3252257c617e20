#pragma once

#include "appkit/Translations.h"
#include "appkit/VersionBadge.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace quillstrand::appkit
{

/** The privacy note and its long form when the release check asks the code-hosting
    service; a product that keeps them gets the wording for its own endpoint. */
inline constexpr const char* kCodeHostingPrivacyNote = kCodeHostPrivacyNote;
inline constexpr const char* kCodeHostingPrivacyDetails = kCodeHostPrivacyDetails;

/** The kit's emblem, drawn on a 40-unit grid centred on the point; size is the grid's side. */
void defaultIcon (juce::Graphics& g, float centreX, float centreY, float size);

/** The about panel: the product, a table of its components with their versions and
    build stamps, the build's platform, the release check and the product's links.
    A click in the table copies the table as plain text. Message thread only. */
class VersionBadge::Panel : public juce::Component,
                            public juce::Timer
{
public:
    /** A link whose click goes through the panel's launcher instead of the framework's. */
    class Link : public juce::HyperlinkButton
    {
    public:
        std::function<void (const juce::URL&)> onOpen;

    protected:
        void clicked() override;
    };

    /** One table line; for version and commit either the label or the link is shown. */
    struct Row
    {
        juce::Label name, version, kind, commit, date;
        Link versionLink, commitLink;
        bool versionIsLink = false, commitIsLink = false;
    };

    /** The title area of a header without a brand mark: a click opens the product page. */
    class TitleHit : public juce::Component,
                     public juce::SettableTooltipClient
    {
    public:
        TitleHit();
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent& e) override;

        juce::URL url;
        std::function<void (const juce::URL&)> onOpen;
    };

    /** A button the panel paints itself (the close cross). */
    class BareButton : public juce::Button
    {
    public:
        BareButton();
        void paintButton (juce::Graphics&, bool, bool) override {}
    };

    Panel (VersionBadge& badge, Config config, const juce::String& formatName, juce::Typeface::Ptr titleTypeface);
    ~Panel() override;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** "Check for updates": runs the badge's release check and shows its answer. */
    void runCheck();
    /** Shows the update link for a release (the version without "v") in place of the status line. */
    void showUpdateLink (const juce::String& latest, const juce::URL& address);
    /** The privacy wording to show: the maker-site template when the checker asks the
        maker's endpoint, the translated default, or a product's own text as it is. */
    static juce::String privacyText (const juce::String& configured, const char* codeHostingDefault,
                                     const char* siteTemplate, const UpdateChecker& checker);

    /** 24 Hz: counts the "copied" mark down. */
    void timerCallback() override;

    juce::Font titleFont (float height) const;
    static void setUpLabel (const juce::String& face, juce::Component& panel, juce::Label& label,
                            const juce::String& text, juce::Colour colour);
    static void setUpLink (const juce::String& face, Panel& panel, Link& link,
                           const juce::String& text, const juce::String& address);

    // Members, in the order they are built.
    juce::Component::SafePointer<VersionBadge> badge;
    Config config;
    juce::String releasesUrl;
    juce::String knownLatest;
    juce::URL knownLatestUrl;
    juce::Typeface::Ptr titleTypeface;
    juce::String buildStampText;
    juce::Rectangle<int> tableArea;
    int noticeHeight = 0;
    bool copiedShown = false;
    int copiedTicks = 0;
    int firstRowY = 0;
    juce::Rectangle<int> headerArea, iconArea, logoArea;
    int titleX = 0;
    float titleSize = 34.0f;
    juce::OwnedArray<Row> rows;
    std::array<int, 5> columnX {}, columnWidth {};
    int tableWidth = 0;
    TitleHit titleHit;
    std::unique_ptr<chrome::BrandMark> brandMark;
    juce::Label statusLabel, privacyLabel, distributionLabel, formatLabel, noticeLabel;
    Link bylineLink, updateLink, pageLink;
    BareButton closeButton;
    juce::Rectangle<int> closeArea;
    std::function<void()> onClose;
    bool inOverlay = false;
    bool plainRelease = true;
    juce::String hoverHint;
    juce::Component* hovered = nullptr;
    juce::Rectangle<int> footerArea;
    juce::ToggleButton autoCheckToggle;
    juce::TextButton checkButton;
    /** Opens an address; by default through the desktop launcher (https only). */
    std::function<bool (const juce::URL&)> launch;

private:
    void copyBuildStamp();
    void handleResult (const UpdateChecker::Result& result);
    juce::String hintFor (juce::Component* component) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Panel)
};

/** A dimming layer over a host that shows one about panel in its middle. */
class VersionBadge::AboutOverlay : public juce::Component,
                                   private juce::ComponentListener
{
public:
    AboutOverlay (std::unique_ptr<Panel> panel, juce::Component* host);
    ~AboutOverlay() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void childBoundsChanged (juce::Component*) override;

    std::unique_ptr<Panel> panel;
    juce::Component::SafePointer<juce::Component> host;   // the host may go before the badge
    std::function<void()> onClose;

private:
    void componentMovedOrResized (juce::Component&, bool, bool) override;
    void centrePanel();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutOverlay)
};

} // namespace quillstrand::appkit
