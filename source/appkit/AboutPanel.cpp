/*
 * Fills, lays out and runs the About box of a VersionBadge. The panel's constructor turns the
 * configuration into table rows, a plain-text stamp for the clipboard and column widths, then sets
 * its size, which triggers the first full layout; resized leaves behind the areas that paint and
 * the mouse handlers use. A release check goes from runCheck through the badge's checker to
 * handleResult, which shows either a status text or a download link on the same line. showAbout
 * puts the panel in an overlay above a host component, or in an anchored box when there is no host
 * but the badge itself. Callbacks that may come late hold safe pointers, because the panel can be
 * closed before they run.
 */
#include "appkit/AboutPanel.h"

#include "appkit/AnchoredPanel.h"
#include "appkit/BrandMark.h"
#include "appkit/BuildStamp.h"
#include "appkit/ClipboardSeam.h"
#include "appkit/DesktopLauncher.h"
#include "appkit/KitTypefaces.h"
#include "appkit/Translations.h"
#include "appkit/VersionStamp.h"

#include <algorithm>
#include <cmath>

namespace quillstrand::appkit
{

namespace
{
    const juce::Colour kGrey { 0xff9a9aa4 };
    const juce::Colour kDim { 0xff6f6f79 };
    const juce::Colour kPrivacy { 0xff60606a };
    const juce::Colour kChecking { 0xff9a9aa4 };
    const juce::Colour kUpToDate { 0xff7be29a };
    const juce::Colour kCheckFailed { 0xffb0b0b8 };
    const juce::Colour kKitOrange { 0xffff8a3d };

    // The constructor's height sum, the layout and the separator lines in paint all use this, so
    // the rows and their lines move together.
    constexpr int kRowHeight = 18;
    // At the panel's 24 timer ticks a second, the "copied" message stays for about 1.1 seconds.
    constexpr int kCopiedTicks = 27;

    juce::String monospacedFace() { return juce::Font::getDefaultMonospacedFontName(); }
    juce::Font monospaced() { return juce::Font (monospacedFace(), 13.0f, juce::Font::plain); }
    juce::Font defaultFont() { return juce::Font (13.0f); }

    // The fields of one table line before it becomes labels and links.
    struct RowText
    {
        juce::String name, version, repo, commit, kind;
    };

    // The result is null without a checker or a settings callback, and the callback may return
    // null too, so callers test it before use.
    juce::PropertiesFile* settingsOf (const UpdateChecker* checker)
    {
        if (checker == nullptr || ! checker->getConfig().settingsFile)
            return nullptr;
        return checker->getConfig().settingsFile();
    }

    // Takes up to height from the top of area; what is left shrinks by as much.
    juce::Rectangle<int> takeTop (juce::Rectangle<int>& area, int height)
    {
        // Asking for 72 pixels when 50 are left gives 50 and leaves an empty area, so a panel that
        // is too small squeezes its last parts to nothing. The area's height must not be negative,
        // or the clamp's bounds would cross.
        return area.removeFromTop (std::clamp (height, 0, area.getHeight()));
    }

    // The same from the lower edge, for the footer and the notice.
    juce::Rectangle<int> takeBottom (juce::Rectangle<int>& area, int height)
    {
        return area.removeFromBottom (std::clamp (height, 0, area.getHeight()));
    }

    // A 66-pixel square at the left of a half, centred in a header of the given height;
    // a half narrower than the square pulls it left by half the difference.
    juce::Rectangle<int> headerSquare (juce::Rectangle<int> half)
    {
        auto x = half.getX();
        if (half.getWidth() < 66)
            x -= (66 - half.getWidth()) / 2;
        // In the 72-pixel header this leaves 3 pixels above and below the square.
        return { x, half.getY() + (half.getHeight() - 66) / 2, 66, 66 };
    }
} // namespace

//==============================================================================
void defaultIcon (juce::Graphics& g, float centreX, float centreY, float size)
{
    // The drawing is laid out on a grid of 40 by 40 units, so a size of 66 makes one unit 1.65
    // pixels.
    const auto u = size / 40.0f;
    const auto left = centreX - 20.0f * u;
    const auto top = centreY - 20.0f * u;
    auto circle = [&] (float diameter) {
        return juce::Rectangle<float> (diameter * u, diameter * u).withCentre ({ centreX, centreY });
    };

    const juce::Colour lilac (0xffb9a6ff);
    g.setColour (juce::Colour (0xff0b0b11));
    g.fillEllipse (circle (40.0f));
    g.setColour (juce::Colour (0xff9778ff));
    // With its stroke this ring reaches a diameter of 39 units, just inside the dark disc of 40.
    g.drawEllipse (circle (37.0f), 2.0f * u);
    g.setColour (lilac);
    g.drawEllipse (circle (24.0f), 1.6f * u);

    // Three x, y points for each chevron, counted from the grid's top left corner. The middle
    // point is the tip, and all four tips point at the centre.
    static constexpr float chevrons[4][6] = {
        { 16, 6, 20, 10, 24, 6 }, { 16, 34, 20, 30, 24, 34 }, { 6, 16, 10, 20, 6, 24 }, { 34, 16, 30, 20, 34, 24 },
    };
    const juce::PathStrokeType stroke (2.0f * u, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    for (const auto& c : chevrons)
    {
        juce::Path p;
        p.startNewSubPath (left + c[0] * u, top + c[1] * u);
        p.lineTo (left + c[2] * u, top + c[3] * u);
        p.lineTo (left + c[4] * u, top + c[5] * u);
        g.strokePath (p, stroke);
    }

    g.setColour (kKitOrange);
    g.fillEllipse (circle (7.0f));
}

//==============================================================================
void VersionBadge::Panel::Link::clicked()
{
    // Replaces the button's own click, which would open the browser by itself. Without a handler a
    // click does nothing.
    if (onOpen)
        onOpen (getURL());
}

VersionBadge::Panel::TitleHit::TitleHit()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

// The panel paints the title, not this component, and brightens it while the mouse is over here.
// So the parent has to be repainted, on leaving as well as on entering.
void VersionBadge::Panel::TitleHit::mouseEnter (const juce::MouseEvent&)
{
    if (auto* parent = getParentComponent())
        parent->repaint();
}

void VersionBadge::Panel::TitleHit::mouseExit (const juce::MouseEvent&)
{
    if (auto* parent = getParentComponent())
        parent->repaint();
}

// Acts on release, and only inside the bounds, so a press can be called off by dragging away as
// with a button.
void VersionBadge::Panel::TitleHit::mouseUp (const juce::MouseEvent& e)
{
    if (getLocalBounds().contains (e.getPosition()) && ! url.isEmpty() && onOpen)
        onOpen (url);
}

VersionBadge::Panel::BareButton::BareButton()
    : juce::Button ("close")
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

//==============================================================================
void VersionBadge::Panel::setUpLabel (const juce::String& face, juce::Component& panel, juce::Label& label,
                                      const juce::String& text, juce::Colour colour)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (face, 13.0f, juce::Font::plain));
    label.setJustificationType (juce::Justification::centredLeft);
    label.setColour (juce::Label::textColourId, colour);
    // The label's default inset would shift its text to the right of the column's start.
    label.setBorderSize ({});
    // Clicks in the table must reach the panel, which copies the build stamp.
    label.setInterceptsMouseClicks (false, false);
    panel.addAndMakeVisible (label);
}

void VersionBadge::Panel::setUpLink (const juce::String& face, Panel& panel, Link& link,
                                     const juce::String& text, const juce::String& address)
{
    link.setButtonText (text);
    link.setURL (juce::URL (address));
    link.setFont (juce::Font (face, 13.0f, juce::Font::plain), false, juce::Justification::centredLeft);
    link.setColour (juce::HyperlinkButton::textColourId, panel.config.linkColour);
    link.changeWidthToFitText();
    // launch is read at the click, not copied here, so a later change of it reaches the links
    // already made.
    link.onOpen = [&panel] (const juce::URL& url) {
        if (panel.launch)
            panel.launch (url);
    };
    panel.addAndMakeVisible (link);
}

juce::Font VersionBadge::Panel::titleFont (float height) const
{
    if (titleTypeface != nullptr)
        return juce::Font (titleTypeface).withHeight (height);
    return brandFont (height);
}

// A text that still equals the built-in default is replaced by the site template, with the
// endpoint's host filled in, when the checker has a product id; otherwise the default is
// translated. Any other configured text is returned as it stands, without translation.
juce::String VersionBadge::Panel::privacyText (const juce::String& configured, const char* codeHostingDefault,
                                               const char* siteTemplate, const UpdateChecker& checker)
{
    const auto isDefault = configured == juce::String (codeHostingDefault);
    if (isDefault && checker.getConfig().productId.isNotEmpty())
        return formatText (translateText (siteTemplate), { { "site", checker.endpointHost() } });
    if (isDefault)
        return translateText (codeHostingDefault);
    return configured;
}

//==============================================================================
VersionBadge::Panel::Panel (VersionBadge& owner, Config configToUse, const juce::String& formatName,
                            juce::Typeface::Ptr typeface)
    : badge (&owner),
      config (std::move (configToUse)),
      titleTypeface (std::move (typeface))
{
    // The badge needs a checker before a panel is made: its configuration is read throughout this
    // constructor.
    jassert (owner.checker != nullptr);
    const auto& checkerConfig = owner.checker->getConfig();
    const auto currentVersion = checkerConfig.currentVersion;

    // The page to open when a check gives no address of its own. Without a product id it is the
    // repository's latest release, or its whole list of releases when tags carry a prefix. With
    // one it is the download page, or the endpoint base if no page is set.
    if (checkerConfig.productId.isEmpty())
        releasesUrl = juce::String (kCodeHostingWebBase) + checkerConfig.repo
                    + (checkerConfig.tagPrefix.isEmpty() ? "/releases/latest" : "/releases");
    else
        releasesUrl = checkerConfig.downloadPage.isNotEmpty() ? checkerConfig.downloadPage : checkerConfig.endpointBase;

    // Passing true keeps the query parameters in the address.
    launch = [] (const juce::URL& url) { return launcher::openWebAddress (url.toString (true)); };

    // The table: the product, the core library when there is one, then the configured rows.
    std::vector<RowText> texts;
    // The product must stay first, since index 0 is treated apart below. With a product id its
    // repository is left empty, which turns its version and commit into plain labels.
    texts.push_back ({ config.productName, currentVersion,
                       checkerConfig.productId.isEmpty() ? checkerConfig.repo : juce::String(), {}, {} });
    if (config.coreVersion.isNotEmpty())
        texts.push_back ({ config.coreLabel.trimEnd(), config.coreVersion, config.coreRepo, {}, {} });
    for (const auto& row : config.rows)
        texts.push_back ({ row.name, row.version, row.repo, row.commit, row.kind });

    std::vector<BuildStamp> stamps;
    // stamps runs parallel to texts: the same index means the same row from here on.
    for (size_t i = 0; i < texts.size(); ++i)
    {
        auto stamp = parseBuildStamp (texts[i].version);
        if (i == 0)
        {
            // Cuts the build suffix off the product's version. If 1.2.0-5-gabc1234 is shown, the
            // cut gives 1.2.0 and plainRelease becomes false; a bare 1.2.0 leaves it true. When
            // the cut part is no release version the whole text is kept. showUpdateLink picks its
            // wording by plainRelease.
            const auto shown = displayVersion (currentVersion);
            const auto cut = shown.upToFirstOccurrenceOf ("-", false, false).upToFirstOccurrenceOf ("+", false, false);
            stamp.version = isReleaseVersion (cut) ? cut : shown;
            plainRelease = stamp.version == shown;
            if (config.dirty)
                stamp.kind = "dirty";
            // The added g gives the commit the form that git describe uses; it is taken off again
            // where the link is built.
            if (config.commit.isNotEmpty())
                stamp.commit = "g" + config.commit;
            stamp.date = formatBuildTime (config.buildTime);
        }
        else
        {
            // Configured values win over those parsed from the version text, but an empty one
            // leaves the parsed value alone.
            if (texts[i].commit.isNotEmpty())
                stamp.commit = texts[i].commit;
            if (texts[i].kind.isNotEmpty())
                stamp.kind = texts[i].kind;
        }
        stamps.push_back (stamp);
    }

    // Character columns of the plain-text stamp; a column nobody fills takes none.
    int nameChars = 0, versionChars = 0, kindChars = 0, commitChars = 0;
    // Two characters more than the longest entry, so neighbouring columns never touch: a longest
    // name of 8 makes a column of 10.
    for (size_t i = 0; i < texts.size(); ++i)
    {
        nameChars = std::max (nameChars, texts[i].name.length() + 2);
        versionChars = std::max (versionChars, stamps[i].version.length() + 2);
        if (stamps[i].kind.isNotEmpty())
            kindChars = std::max (kindChars, stamps[i].kind.length() + 2);
        if (stamps[i].commit.isNotEmpty())
            commitChars = std::max (commitChars, stamps[i].commit.length() + 2);
    }

    const auto face = monospacedFace();
    const auto commitLinkColour = kDim.brighter (0.35f);
    juce::StringArray lines;
    for (size_t i = 0; i < texts.size(); ++i)
    {
        const auto& text = texts[i];
        const auto& stamp = stamps[i];
        auto* row = rows.add (new Row());

        setUpLabel (face, *this, row->name, text.name, i == 0 ? config.textColour : kGrey);

        // A link needs both a repository and a text to show. The choice is stored because resized
        // has to place whichever of the two components was added here.
        row->versionIsLink = text.repo.isNotEmpty() && stamp.version.isNotEmpty();
        if (row->versionIsLink)
            setUpLink (face, *this, row->versionLink, stamp.version,
                       juce::String (kCodeHostingWebBase) + text.repo + "/releases/tag/" + stamp.version);
        else
            setUpLabel (face, *this, row->version, stamp.version, kGrey);

        setUpLabel (face, *this, row->kind, stamp.kind, kDim);

        row->commitIsLink = text.repo.isNotEmpty() && stamp.commit.isNotEmpty();
        if (row->commitIsLink)
        {
            // Hexadecimal digits end at f, so a leading g can only be the marker: gabc1234 links
            // to commit abc1234.
            const auto hash = stamp.commit.startsWith ("g") ? stamp.commit.substring (1) : stamp.commit;
            setUpLink (face, *this, row->commitLink, stamp.commit,
                       juce::String (kCodeHostingWebBase) + text.repo + "/commit/" + hash);
            // Has to follow setUpLink, which gives the link the common link colour.
            row->commitLink.setColour (juce::HyperlinkButton::textColourId, commitLinkColour);
        }
        else
        {
            setUpLabel (face, *this, row->commit, stamp.commit, kDim);
        }

        setUpLabel (face, *this, row->date, stamp.date, kDim);

        auto line = text.name.paddedRight (' ', nameChars) + stamp.version.paddedRight (' ', versionChars);
        if (kindChars > 0)
            line += stamp.kind.paddedRight (' ', kindChars);
        if (commitChars > 0)
            line += stamp.commit.paddedRight (' ', commitChars);
        // Drops the padding left at the end of a line without a date.
        lines.add ((line + stamp.date).trimEnd());
    }

    // Pixel columns: name, version, kind, commit, date.
    const auto mono = monospaced();
    int offset = 0;
    // Each column starts 24 pixels after the widest text of the one before. Widest texts of 60 and
    // 40 put the first two columns at 0 and 84.
    for (int c = 0; c < 5; ++c)
    {
        int widest = 0;
        for (size_t i = 0; i < texts.size(); ++i)
        {
            const juce::String* cell[] = { &texts[i].name, &stamps[i].version, &stamps[i].kind, &stamps[i].commit, &stamps[i].date };
            // The cast drops a fraction of a pixel, which the 10 pixels added below make up for.
            widest = std::max (widest, (int) measureTextWidth (*cell[c], mono));
        }
        columnX[(size_t) c] = offset;
        // A column with no text gets no width and no gap, so the next one starts at the same
        // place.
        columnWidth[(size_t) c] = widest > 0 ? widest + 10 : 0;
        if (widest > 0)
            offset += widest + 24;
    }
    // Takes off the gap after the last column but keeps its 10 spare pixels. The columns of 60 and
    // 40 end with an offset of 148 and a table width of 134.
    tableWidth = std::max (0, offset - 14);

    // The lines under the table.
    setUpLabel (face, *this, distributionLabel, config.distribution, kGrey);
    // Without an address the link is never added to the panel. Its parent then tells the stamp
    // below and resized whether it is there.
    if (config.productPageUrl.isNotEmpty())
    {
        // Only the shown text loses the query and a closing slash; the link still opens the full
        // address.
        auto shown = config.productPageUrl.upToFirstOccurrenceOf ("?", false, false);
        if (shown.endsWith ("/"))
            shown = shown.dropLastCharacters (1);
        setUpLink (face, *this, pageLink, shown, config.productPageUrl);
    }
    // The separator is a middle dot in UTF-8 and has to be decoded as such, since a plain char
    // literal is taken as ASCII.
    auto format = formatName + juce::String::fromUTF8 (" \xc2\xb7 ") + config.platform + " " + config.arch;
    if (config.builtBy.isNotEmpty())
        format += juce::String::fromUTF8 (" \xc2\xb7 ") + config.builtBy;
    setUpLabel (face, *this, formatLabel, format, kGrey);

    // The stamp takes these texts from the components, so what is copied matches what the panel
    // shows.
    lines.add (distributionLabel.getText());
    lines.add (formatLabel.getText());
    if (pageLink.getParentComponent() == this)
        lines.add (pageLink.getButtonText());
    buildStampText = lines.joinIntoString ("\n");

    // Header: the brand mark when the product has an identity, else icon, title and byline.
    if (config.identity.has_value())
    {
        // The painter is copied into the callback, which therefore does not reach back into the
        // panel's configuration.
        auto painter = config.iconPainter;
        brandMark = std::make_unique<chrome::BrandMark> (
            *config.identity,
            [painter] (juce::Graphics& g, juce::Rectangle<float> area, bool) {
                if (painter)
                    painter (g, area.getCentreX(), area.getCentreY(), area.getWidth());
                else
                    defaultIcon (g, area.getCentreX(), area.getCentreY(), area.getWidth());
            });
        brandMark->setColours (config.brandColour, config.productColour);
        brandMark->setHoverColours (config.brandColour, config.productHoverColour.value_or (kKitOrange));
        brandMark->setLayoutStyle (chrome::BrandMark::full);
        brandMark->openPage = [safe = juce::Component::SafePointer<Panel> (this)] (const juce::URL& url) {
            if (safe != nullptr && safe->launch)
                safe->launch (url);
        };
        addAndMakeVisible (*brandMark);
    }
    else
    {
        bylineLink.setButtonText (config.byline);
        bylineLink.setURL (juce::URL (config.makerSiteUrl.isNotEmpty() ? config.makerSiteUrl : config.productPageUrl));
        // Only a first font: resized sets it again once it has fitted titleSize to the space.
        bylineLink.setFont (titleFont (titleSize), false, juce::Justification::centredLeft);
        bylineLink.setColour (juce::HyperlinkButton::textColourId, config.linkColour);
        bylineLink.onOpen = [this] (const juce::URL& url) {
            if (launch)
                launch (url);
        };
        addAndMakeVisible (bylineLink);

        titleHit.url = juce::URL (config.productPageUrl);
        titleHit.onOpen = bylineLink.onOpen;
        addAndMakeVisible (titleHit);
    }

    // A focused control that turns itself off or hides ("Check for updates" while it checks)
    // hands the keyboard focus to its parent. The panel takes it, so that Escape still reaches
    // the overlay; a panel that wanted none would let the focus go to no one, and the keys
    // to the window below.
    setWantsKeyboardFocus (true);

    // The release check.
    checkButton.setButtonText (translateText ("Check for updates"));
    checkButton.onClick = [this] { runCheck(); };
    addAndMakeVisible (checkButton);

    auto* settings = settingsOf (owner.checker);
    autoCheckToggle.setButtonText (translateText ("Automatically, once a day"));
    // Without a settings file the toggle shows off. With a file that lacks the key it shows on.
    autoCheckToggle.setToggleState (settings != nullptr && settings->getBoolValue (checkerConfig.keyAutoCheck, true),
                                    juce::dontSendNotification);
    autoCheckToggle.setColour (juce::ToggleButton::textColourId, kGrey);
    autoCheckToggle.setColour (juce::ToggleButton::tickColourId, config.linkColour);
    autoCheckToggle.setColour (juce::ToggleButton::tickDisabledColourId, kGrey.withAlpha (0.5f));
    // The checker is looked up through the badge again, since the badge may be gone by the time of
    // a click. The choice is written to disk at once.
    autoCheckToggle.onClick = [this] {
        if (badge == nullptr)
            return;
        if (auto* file = settingsOf (badge->checker))
        {
            file->setValue (badge->checker->getConfig().keyAutoCheck, autoCheckToggle.getToggleState());
            file->saveIfNeeded();
        }
    };
    addAndMakeVisible (autoCheckToggle);

    statusLabel.setFont (defaultFont());
    statusLabel.setJustificationType (juce::Justification::centredLeft);
    statusLabel.setColour (juce::Label::textColourId, kGrey);
    addAndMakeVisible (statusLabel);

    updateLink.setButtonText (translateText ("Download"));
    updateLink.setFont (defaultFont().boldened(), false, juce::Justification::centredLeft);
    updateLink.setColour (juce::HyperlinkButton::textColourId, config.updateColour);
    updateLink.onOpen = [this] (const juce::URL& url) {
        if (launch)
            launch (url);
    };
    // Added but hidden until showUpdateLink has an address for it.
    addChildComponent (updateLink);

    closeButton.onClick = [this] {
        if (onClose)
            onClose();
    };
    closeButton.setTooltip (translateText ("Close"));
    // Stays hidden in the anchored box. showAbout makes it visible and sets onClose.
    addChildComponent (closeButton);

    if (config.notice.isNotEmpty())
    {
        noticeLabel.setText (config.notice, juce::dontSendNotification);
        noticeLabel.setFont (defaultFont());
        noticeLabel.setJustificationType (juce::Justification::topLeft);
        noticeLabel.setColour (juce::Label::textColourId, kDim);
        // Forbids squeezing the letters, so that the text wraps as the measurement further down
        // expects.
        noticeLabel.setMinimumHorizontalScale (1.0f);
        noticeLabel.setBorderSize ({});
        addAndMakeVisible (noticeLabel);
    }

    privacyLabel.setText (privacyText (config.privacyNote, kCodeHostingPrivacyNote, kSitePrivacyNote, *owner.checker),
                          juce::dontSendNotification);
    const auto details = privacyText (config.privacyDetails, kCodeHostingPrivacyDetails, kSitePrivacyDetails, *owner.checker);
    privacyLabel.setTooltip (details);
    privacyLabel.setFont (defaultFont());
    privacyLabel.setColour (juce::Label::textColourId, kPrivacy);
    addAndMakeVisible (privacyLabel);
    autoCheckToggle.setTooltip (details);

    // A release already known is offered at once, without waiting for a check. This lays out a
    // panel that has no size yet, which the clamped areas allow; setSize below does it again with
    // the real size.
    if (newerReleaseKnown (*owner.checker))
        showUpdateLink (settings != nullptr ? settings->getValue (checkerConfig.keyLastSeen) : juce::String(),
                        juce::URL (releasesUrl));

    startTimerHz (24);

    const auto contentWidth = std::max (512, tableWidth);
    if (config.notice.isNotEmpty())
    {
        juce::AttributedString attributed;
        attributed.append (config.notice, defaultFont());
        attributed.setJustification (juce::Justification::topLeft);
        juce::TextLayout layout;
        // The panel becomes contentWidth + 48 wide and resized takes 28 off, so this is the width
        // the notice really gets. Another width could break the lines differently and cut off the
        // end.
        layout.createLayout (attributed, (float) (contentWidth + 20));
        // One extra line of text as reserve, and 18 pixels of space that resized takes off above
        // the notice.
        noticeHeight = (int) std::ceil (layout.getHeight() + defaultFont().getHeight()) + 18;
    }
    // Must come after the columns and the notice height, because setSize runs resized. The fixed
    // steps there add up to 256 pixels, so 274 leaves 18 spare; three rows without a notice give
    // 328. A new line in resized needs its height added here.
    setSize (contentWidth + 48, kRowHeight * rows.size() + 274 + noticeHeight);

    // The footer shows the address under the mouse instead of a tooltip.
    for (auto* child : getChildren())
    {
        // A hyperlink button puts its address into its tooltip, so it is cleared here. The loop
        // has to run after all links are added, hidden ones included, or the footer would not hear
        // of them.
        if (auto* link = dynamic_cast<juce::HyperlinkButton*> (child))
        {
            link->setTooltip ({});
            link->addMouseListener (this, false);
        }
    }
    if (brandMark != nullptr)
        brandMark->addMouseListener (this, false);
    else
        titleHit.addMouseListener (this, false);
}

// No tick may arrive while the members are being destroyed.
VersionBadge::Panel::~Panel()
{
    stopTimer();
}

//==============================================================================
void VersionBadge::Panel::runCheck()
{
    // Keeps a second check from starting while one runs; handleResult enables the button again.
    // Without a checker no result would come, and it stays off.
    checkButton.setEnabled (false);
    if (badge == nullptr || badge->checker == nullptr)
        return;

    statusLabel.setColour (juce::Label::textColourId, kChecking);
    statusLabel.setText (translateText ("Checking for updates"), juce::dontSendNotification);
    // The link and the status text share one line, so one must be hidden before the other is
    // shown.
    updateLink.setVisible (false);
    statusLabel.setVisible (true);
    resized();

    // The answer can come after the panel was closed, and is then dropped.
    badge->checker->checkNow ([safe = juce::Component::SafePointer<Panel> (this)] (const UpdateChecker::Result& result) {
        if (safe != nullptr)
            safe->handleResult (result);
    });
}

void VersionBadge::Panel::handleResult (const UpdateChecker::Result& result)
{
    checkButton.setEnabled (true);
    if (badge != nullptr)
        badge->repaint();

    if (result.ok && result.updateAvailable)
    {
        // A result without an address of its own leads to the general releases page.
        showUpdateLink (result.latest, juce::URL (result.url.isNotEmpty() ? result.url : releasesUrl));
        return;
    }

    if (result.ok)
    {
        // Forgets the earlier release, so that a later failed check does not bring its link back.
        knownLatest.clear();
        statusLabel.setColour (juce::Label::textColourId, kUpToDate);
        statusLabel.setText (translateText ("Up to date"), juce::dontSendNotification);
    }
    else if (knownLatest.isNotEmpty())
    {
        // A failed check does not hide a release this panel already showed.
        showUpdateLink (knownLatest, knownLatestUrl);
        return;
    }
    else
    {
        statusLabel.setColour (juce::Label::textColourId, kCheckFailed);
        statusLabel.setText (translateText ("Could not check (offline?)"), juce::dontSendNotification);
    }

    statusLabel.setVisible (true);
    resized();
}

// Shows the link in place of the status text, and remembers version and address so that
// handleResult can show them again after a failed check.
void VersionBadge::Panel::showUpdateLink (const juce::String& latest, const juce::URL& address)
{
    statusLabel.setVisible (false);
    // A build with a suffix, such as 1.2.0-5-gabc1234, is no plain release, so the text names the
    // latest release without calling it an update.
    const auto* pattern = plainRelease ? "Update available: v{version}, download" : "Latest release: v{version}, download";
    updateLink.setButtonText (formatText (translateText (pattern), { { "version", latest } }));
    knownLatest = latest;
    knownLatestUrl = address;
    updateLink.setURL (address);
    // Setting the address has just filled the tooltip again.
    updateLink.setTooltip ({});
    updateLink.setVisible (true);
    resized();
}

//==============================================================================
juce::String VersionBadge::Panel::hintFor (juce::Component* component) const
{
    // Gives the address for the footer. An empty result means the component has none, and nothing
    // is drawn.
    if (auto* link = dynamic_cast<juce::HyperlinkButton*> (component))
        return link->getURL().toString (true);
    if (component == &titleHit)
        return titleHit.url.toString (true);
    // Without an identity brandMark is null, and a null component would match it, hence the first
    // test. The page address is passed with its length, so it needs no terminating zero.
    if (component != nullptr && component == brandMark.get() && config.identity.has_value())
        return juce::String::fromUTF8 (config.identity->pageUrl.data(), (int) config.identity->pageUrl.size());
    return {};
}

// Also receives the events of the links and the header, as the constructor registered the panel
// with them; eventComponent tells which one it was.
void VersionBadge::Panel::mouseEnter (const juce::MouseEvent& e)
{
    hovered = e.eventComponent;
    const auto hint = hintFor (e.eventComponent);
    if (hint != hoverHint)
    {
        hoverHint = hint;
        repaint (footerArea);
    }
}

// Only the component entered last may clear the hint. If the next link reports its enter before
// this one reports its exit, the new hint has to stay.
void VersionBadge::Panel::mouseExit (const juce::MouseEvent& e)
{
    if (e.eventComponent != hovered)
        return;
    hoverHint.clear();
    hovered = nullptr;
    repaint (footerArea);
}

void VersionBadge::Panel::mouseDown (const juce::MouseEvent& e)
{
    // Presses on the links reach here too (the panel listens to them); only the
    // panel's own presses count.
    if (e.eventComponent != this || ! tableArea.contains (e.getPosition()))
        return;

    // A plain press copies at once; a right click or a press with Ctrl opens the menu instead.
    if (! e.mods.isPopupMenu() && ! e.mods.isCtrlDown())
    {
        copyBuildStamp();
        return;
    }

    juce::PopupMenu menu;
    menu.addItem (1, translateText ("Copy build stamp"), true, false);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ e.getScreenX(), e.getScreenY(), 1, 1 }),
                        [safe = juce::Component::SafePointer<Panel> (this)] (int result) {
                            if (result == 1 && safe != nullptr)
                                safe->copyBuildStamp();
                        });
}

// Copying again while the message shows starts its time anew.
void VersionBadge::Panel::copyBuildStamp()
{
    copyTextToClipboard (buildStampText);
    copiedShown = true;
    copiedTicks = kCopiedTicks;
    repaint();
}

void VersionBadge::Panel::timerCallback()
{
    // The timer runs for the panel's whole life, but repaints only on the tick that ends the
    // message.
    if (copiedTicks <= 0)
        return;
    if (--copiedTicks == 0)
    {
        copiedShown = false;
        repaint();
    }
}

//==============================================================================
void VersionBadge::Panel::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();
    // Kept at zero or more, because takeTop and takeBottom need an area that is not negative.
    auto content = juce::Rectangle<int> (14, 12, std::max (0, width - 28), std::max (0, height - 24));
    const auto contentWidth = content.getWidth();

    // Moved 6 pixels down into the lower margin. At a height of 328 the content ends at 316, the
    // footer covers 304 to 322 and the body ends at 292.
    footerArea = takeBottom (content, 18).translated (0, 6);
    takeBottom (content, 6);
    auto body = content;

    const auto closeWidth = std::min (26, width - 16);
    closeArea = { width - 8 - closeWidth, 8, closeWidth, std::min (26, height - 16) };
    closeButton.setBounds (closeArea);

    // Header: icon and title on the left half, logo and byline on the right.
    headerArea = takeTop (body, 72);
    // With an odd width the right half gets the extra pixel.
    const auto leftHalf = headerArea.withWidth (contentWidth / 2);
    const auto rightHalf = headerArea.withTrimmedLeft (contentWidth / 2);
    iconArea = headerSquare (leftHalf);
    logoArea = headerSquare (rightHalf);

    // How one half is shared out, with the square served first. A half of 280 pixels gives 66, 10
    // and 204; one of 70 gives 66, 4 and 0.
    struct TextRoom { int square, gap, room; };
    auto roomIn = [] (const juce::Rectangle<int>& half) {
        const auto square = std::min (66, half.getWidth());
        const auto rest = std::max (0, half.getWidth() - square);
        const auto gap = std::min (10, rest);
        return TextRoom { square, gap, rest - gap };
    };
    const auto left = roomIn (leftHalf);
    const auto right = roomIn (rightHalf);

    const auto measureFont = titleFont (36.0f);
    // Measures once at 36 and scales in proportion: a text 291 wide with a room of 204 gives 36 *
    // 194 / 291 = 24. The lower bounds keep the size above zero in a tiny room and avoid a
    // division by zero for an empty text.
    auto fittingSize = [&measureFont] (const juce::String& text, int room) {
        return 36.0f * (float) (std::max (room, 11) - 10) / std::max (measureTextWidth (text, measureFont), 1.0f);
    };
    // Title and byline share the smaller of their two sizes, within fixed bounds. At the lower
    // bound a long name can still be wider than its room.
    titleSize = std::clamp (std::min (fittingSize (config.productName, left.room), fittingSize (config.byline, right.room)),
                            15.84f, 44.64f);
    titleX = leftHalf.getX() + left.square + left.gap;

    bylineLink.setFont (titleFont (titleSize), false, juce::Justification::centredLeft);
    const auto bylineHeight = (int) titleSize + 10;
    bylineLink.setBounds (rightHalf.getX() + right.square + right.gap,
                          headerArea.getY() + (headerArea.getHeight() - bylineHeight) / 2,
                          right.room, bylineHeight);
    // Covers the icon too, so a click on either opens the product page. With a brand mark neither
    // this nor the byline is a child of the panel, and their bounds have no effect.
    titleHit.setBounds (leftHalf);

    if (brandMark != nullptr)
    {
        const auto room = headerArea.getWidth() - closeWidth;
        int markHeight = 24;
        // Takes the greatest height from 77 down to 25 whose width fits beside the close button.
        // If none fits, 24 is used even when it is too wide.
        for (int n = 77; n >= 25; --n)
        {
            if (brandMark->widthForHeight (n) <= room)
            {
                markHeight = n;
                break;
            }
        }
        const auto markWidth = brandMark->widthForHeight (markHeight);
        // Centred, but moved left where it would run under the close button. The header's left
        // edge wins when both cannot be met.
        const auto x = std::max (headerArea.getX(), std::min (headerArea.getRight() - closeWidth - markWidth,
                                                               headerArea.getCentreX() - markWidth / 2));
        // 47 is the brand mark's own left inset while its content inset is unset.
        brandMark->setBounds (x - 47, headerArea.getCentreY() - markHeight / 2, markWidth + 47, markHeight);
    }

    // The component table.
    takeTop (body, 8);
    const auto tableTop = body.getY();
    takeTop (body, 5);
    // paint draws the separator lines from here.
    firstRowY = body.getY();
    for (auto* row : rows)
    {
        const auto line = takeTop (body, kRowHeight);
        // Picks the link or the label for version and commit by the flags set in the constructor;
        // the other one was never added to the panel.
        juce::Component* cells[] = { &row->name,
                                     row->versionIsLink ? static_cast<juce::Component*> (&row->versionLink) : &row->version,
                                     &row->kind,
                                     row->commitIsLink ? static_cast<juce::Component*> (&row->commitLink) : &row->commit,
                                     &row->date };
        // The 24 pixels on the left, and as many on the right, are the 48 the constructor adds to
        // the content's width.
        for (size_t c = 0; c < 5; ++c)
            cells[c]->setBounds (24 + columnX[c], line.getY(), std::max (0, columnWidth[c]), line.getHeight());
    }
    takeTop (body, 5);
    // Also the area where a press copies the stamp. It includes the 5 pixels above and below the
    // rows.
    tableArea = { 8, tableTop, width - 16, body.getY() - tableTop };

    takeTop (body, 6);
    auto pageLine = takeTop (body, 18);
    // The page link takes what it needs from the right and the distribution text gets the rest, or
    // the whole line when there is no link.
    if (pageLink.getParentComponent() == this)
    {
        const auto linkWidth = std::min (contentWidth, (int) measureTextWidth (pageLink.getButtonText(), monospaced()) + 10);
        pageLink.setBounds (pageLine.removeFromRight (linkWidth));
    }
    distributionLabel.setBounds (pageLine);
    formatLabel.setBounds (takeTop (body, 18));

    takeTop (body, 8);
    auto buttons = takeTop (body, 26);
    checkButton.setBounds (buttons.removeFromLeft (std::min (220, contentWidth)));
    buttons.removeFromLeft (std::min (14, buttons.getWidth()));
    autoCheckToggle.setBounds (buttons);

    takeTop (body, 2);
    privacyLabel.setBounds (takeTop (body, 18));
    takeTop (body, 2);
    const auto statusLine = takeTop (body, 20);
    // Both get the same place, as only one of them is meant to show at a time.
    updateLink.setBounds (statusLine);
    statusLabel.setBounds (statusLine);

    if (noticeLabel.isVisible())
    {
        // Taken from the bottom, so the spare pixels of the panel's height lie above the notice.
        auto share = takeBottom (body, noticeHeight);
        share.removeFromTop (std::min (18, share.getHeight()));
        noticeLabel.setBounds (share);
    }
}

void VersionBadge::Panel::paint (juce::Graphics& g)
{
    // Only in the overlay does the panel paint its own background and frame. The rectangle is
    // drawn in by a pixel so that the outline is not clipped.
    if (inOverlay)
    {
        const auto frame = getLocalBounds().toFloat().reduced (1.0f);
        g.setColour (config.backgroundColour);
        g.fillRoundedRectangle (frame, 8.0f);
        g.setColour (config.accentColour.withAlpha (0.35f));
        g.drawRoundedRectangle (frame, 8.0f, 1.0f);
    }

    // A brand mark is a child and draws the whole header by itself.
    if (brandMark == nullptr)
    {
        const auto centreY = (float) (headerArea.getY() + headerArea.getHeight() / 2);
        const auto iconCentreX = (float) iconArea.getX() + (float) iconArea.getWidth() * 0.5f;
        if (config.iconPainter)
            config.iconPainter (g, iconCentreX, centreY, (float) iconArea.getHeight());
        else
            defaultIcon (g, iconCentreX, centreY, (float) iconArea.getHeight());

        const auto font = titleFont (titleSize);
        g.setFont (font);
        g.setColour (titleHit.isMouseOver() ? config.textColour.brighter (0.35f) : config.textColour);
        // Centres the letters by their height: with an ascent of 27 and a descent of 9, the
        // baseline lies 9 pixels below the middle.
        const auto baseline = juce::roundToInt ((float) headerArea.getCentreY() + (font.getAscent() - font.getDescent()) * 0.5f);
        g.drawSingleLineText (config.productName, titleX, baseline, juce::Justification::left);

        if (! logoArea.isEmpty())
        {
            const auto logoCentre = juce::Point<float> ((float) logoArea.getCentreX(), centreY);
            const auto size = (float) logoArea.getHeight();
            if (config.logoPainter)
                config.logoPainter (g, logoCentre.x, logoCentre.y, size);
            else if (auto* logo = chrome::BrandMark::logo (juce::Colours::white))
                logo->drawWithin (g, juce::Rectangle<float> (size * 0.94f, size * 0.94f).withCentre (logoCentre),
                                  juce::RectanglePlacement::centred, 1.0f);
        }
    }

    if (closeButton.isVisible())
    {
        // A 26-pixel button leaves a cross of 10.4 pixels.
        const auto cross = closeArea.toFloat().reduced ((float) closeArea.getWidth() * 0.3f);
        g.setColour (config.textColour.withAlpha (closeButton.isMouseOver() ? 1.0f : 0.55f));
        g.drawLine ({ cross.getTopLeft(), cross.getBottomRight() }, 1.6f);
        g.drawLine ({ cross.getTopRight(), cross.getBottomLeft() }, 1.6f);
    }

    g.setColour (juce::Colours::black.withAlpha (0.22f));
    g.fillRoundedRectangle (tableArea.toFloat(), 5.0f);
    // Lines go between rows only, so three rows get two of them, 18 and 36 pixels below the first
    // row's top.
    if (rows.size() >= 2)
    {
        g.setColour (config.accentColour.withAlpha (0.16f));
        for (int i = 1; i < rows.size(); ++i)
            g.drawHorizontalLine (firstRowY + kRowHeight * i, (float) tableArea.getX() + 6.0f, (float) tableArea.getRight() - 6.0f);
    }
    g.setColour (config.accentColour.withAlpha (0.28f));
    g.drawRoundedRectangle (tableArea.toFloat(), 5.0f, 1.0f);

    if (copiedShown)
    {
        g.setColour (config.updateColour);
        g.setFont (defaultFont());
        g.drawText (translateText ("copied"), tableArea.reduced (10, 4), juce::Justification::bottomRight, false);
    }

    if (hoverHint.isNotEmpty())
    {
        g.setColour (config.textColour.withAlpha (0.62f));
        g.setFont (monospaced());
        // An address too long for the footer ends in an ellipsis.
        g.drawText (hoverHint, footerArea, juce::Justification::centredLeft, true);
    }
}

//==============================================================================
VersionBadge::AboutOverlay::AboutOverlay (std::unique_ptr<Panel> panelToShow, juce::Component* hostToCover)
    : panel (std::move (panelToShow)),
      host (hostToCover)
{
    addAndMakeVisible (*panel);
    setWantsKeyboardFocus (true);
    if (host != nullptr)
    {
        setBounds (host->getLocalBounds());
        // Lets the overlay follow the host's size from here on.
        host->addComponentListener (this);
    }
}

VersionBadge::AboutOverlay::~AboutOverlay()
{
    // The host can live on after the overlay and must not keep a listener that is gone.
    if (host != nullptr)
        host->removeComponentListener (this);
    // Cleared first, so that nothing can ask for closing while the panel is taken down.
    onClose = nullptr;
    panel.reset();
}

// Reached only by presses beside the panel, since a press on the panel goes to the panel or its
// children.
void VersionBadge::AboutOverlay::mouseDown (const juce::MouseEvent&)
{
    if (onClose)
        onClose();
}

void VersionBadge::AboutOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.22f));
}

// Takes Escape without modifiers, even when no handler is set. Other keys return false and travel
// on to the parent.
bool VersionBadge::AboutOverlay::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() != juce::KeyPress::escapeKey || key.getModifiers().isAnyModifierKeyDown())
        return false;
    if (onClose)
        onClose();
    return true;
}

void VersionBadge::AboutOverlay::resized()
{
    centrePanel();
}

// Runs when the panel changes its size. Centring moves the panel and so calls this once more, but
// a move to the same place changes nothing and the chain ends.
void VersionBadge::AboutOverlay::childBoundsChanged (juce::Component*)
{
    centrePanel();
}

void VersionBadge::AboutOverlay::componentMovedOrResized (juce::Component&, bool, bool)
{
    if (host != nullptr)
        setBounds (host->getLocalBounds());
}

void VersionBadge::AboutOverlay::centrePanel()
{
    // A panel larger than the overlay gets a negative position and sticks out equally on both
    // sides.
    if (panel != nullptr)
        panel->setTopLeftPosition ((getWidth() - panel->getWidth()) / 2, (getHeight() - panel->getHeight()) / 2);
}

//==============================================================================
VersionBadge::~VersionBadge()
{
    // The overlay goes while the rest of the badge still exists, as its panel points back to the
    // badge.
    overlay.reset();
}

std::unique_ptr<VersionBadge::Panel> VersionBadge::makePanel()
{
    return std::make_unique<Panel> (*this, config, formatName, titleTypeface);
}

void VersionBadge::showAbout (juce::Component* host)
{
    if (host == nullptr)
        host = getTopLevelComponent();
    // A badge that is itself the top-level component has nothing to cover, so it uses the anchored
    // box.
    if (host == nullptr || host == this)
    {
        showPanel();
        return;
    }

    // The new overlay is complete before the old one is destroyed.
    auto shown = std::make_unique<AboutOverlay> (makePanel(), host);
    overlay.reset();
    overlay = std::move (shown);

    // Closing is always deferred: the close button's own handler must not delete it.
    auto close = [safeBadge = juce::Component::SafePointer<VersionBadge> (this),
                  safeOverlay = juce::Component::SafePointer<AboutOverlay> (overlay.get())]
    {
        juce::MessageManager::callAsync ([safeBadge, safeOverlay] {
            // Tested when the call runs, not when it is queued. If showAbout has opened another
            // overlay in the meantime, that one must not be closed in place of the old.
            if (safeBadge != nullptr && safeOverlay != nullptr && safeBadge->overlay.get() == safeOverlay.getComponent())
                safeBadge->overlay.reset();
        });
    };
    // The close button, Escape and a press beside the panel all end in the same deferred call.
    overlay->panel->onClose = close;
    overlay->panel->inOverlay = true;
    overlay->panel->closeButton.setVisible (true);
    overlay->onClose = close;
    // As a child of the host the overlay would take the host's look, so it is given the badge's.
    overlay->setLookAndFeel (&getLookAndFeel());

    host->addAndMakeVisible (*overlay);
    overlay->toFront (true);
    // Focus can only be taken by a component on screen, so this follows the adding and is skipped
    // while the host is hidden.
    if (overlay->isShowing())
        overlay->grabKeyboardFocus();
}

void VersionBadge::showPanel()
{
    // The box takes over the panel. onClose is not set here, and the panel's own close button
    // stays hidden.
    auto& box = showAnchoredPanel (*this, makePanel());
    box.setLookAndFeel (&getLookAndFeel());
}

} // namespace quillstrand::appkit
