/*
 * Builds the strip at the top of the window and places everything in it. ProductHeader::resized
 * does the layout: it fixes the tab's width, gives the preset name what room is left, then places
 * right items, left items and the centred cells in that order, since the centred cells need the
 * edges the other two leave. Docking, a visibility change, a deleted docked component or a new
 * preferred name width all lead back to it. The tab's fill and the hairline call the same edge
 * function with the same heights, so they must be changed together.
 */
#include "appkit/ProductHeader.h"

#include <cmath>

namespace quillstrand::appkit::chrome
{
namespace
{
float smoothstep (float u)
{
    // Rises from 0 to 1 with zero slope at both ends, so the curve meets the flat lines without a
    // kink; 0.5 gives 0.5.
    return (3.0f - 2.0f * u) * u * u;
}

constexpr int rampSteps = 30;
} // namespace

// Only extends the path, so the caller must have started a sub-path. Each slope takes 42 px, 12
// flat and 30 curved: for x 0 and width 152 the way up runs from 110 to 140, then stays flat to
// 152.
void addRampedEdge (juce::Path& path, float x, float width, float yTop, float yBottom, bool rampIn)
{
    const float depth = yBottom - yTop;

    if (rampIn)
    {
        path.lineTo (x + 12.0f, yTop);
        for (int i = 1; i <= rampSteps; ++i)
        {
            const float u = (float) i / (float) rampSteps;
            path.lineTo (x + 12.0f + 30.0f * u, yTop + smoothstep (std::min (u, 1.0f)) * depth);
        }
    }
    else
    {
        path.lineTo (x, yBottom);
    }

    path.lineTo (x + width - 42.0f, yBottom);

    for (int i = 1; i <= rampSteps; ++i)
    {
        const float u = (float) i / (float) rampSteps;
        const float v = juce::jlimit (0.0f, 1.0f, 1.0f - u);
        path.lineTo (x + width - 42.0f + 30.0f * u, yTop + smoothstep (v) * depth);
    }

    path.lineTo (x + width, yTop);
}

//==============================================================================
BrandBlister::BrandBlister (float stripHeight_, float blisterHeight_, bool leadingRamp_, const ChromeTheme& theme_)
    : stripHeight (stripHeight_), blisterHeight (blisterHeight_), leadingRamp (leadingRamp_), theme (theme_)
{
    setInterceptsMouseClicks (false, true);
}

BrandBlister::~BrandBlister()
{
    if (mark != nullptr)
        mark->removeComponentListener (this);
}

void BrandBlister::setMark (BlisterMark* newMark)
{
    if (mark != nullptr)
        mark->removeComponentListener (this);
    mark = newMark;
    if (mark != nullptr)
    {
        mark->addComponentListener (this);
        addAndMakeVisible (mark);
        // The blister may already have its bounds, and then no resize would come to size the new
        // mark.
        resized();
    }
}

void BrandBlister::paint (juce::Graphics& g)
{
    juce::Path tab;
    tab.startNewSubPath (0.0f, stripHeight);
    // The bottom edge stops 1 px short of the component, the same y at which ChromeUnderline
    // strokes its line.
    addRampedEdge (tab, 0.0f, (float) getWidth(), stripHeight, (float) getHeight() - 1.0f, leadingRamp);
    tab.lineTo ((float) getWidth(), 0.0f);
    tab.lineTo (0.0f, 0.0f);
    tab.closeSubPath();
    g.setColour (theme.background);
    g.fillPath (tab);
}

void BrandBlister::resized()
{
    if (mark != nullptr)
        mark->setBounds (getLocalBounds());
}

void BrandBlister::componentBeingDeleted (juce::Component& component)
{
    if (&component == mark)
        mark = nullptr;
}

//==============================================================================
ChromeUnderline::ChromeUnderline (juce::Component& blisterToFollow, float stripHeight_, float blisterHeight_,
                                  bool leadingRamp_, const ChromeTheme& theme_)
    : blister (&blisterToFollow), stripHeight (stripHeight_), blisterHeight (blisterHeight_),
      leadingRamp (leadingRamp_), theme (theme_)
{
    setInterceptsMouseClicks (false, false);
    blister->addComponentListener (this);
}

ChromeUnderline::~ChromeUnderline()
{
    if (blister != nullptr)
        blister->removeComponentListener (this);
}

void ChromeUnderline::paint (juce::Graphics& g)
{
    if (blister == nullptr)
        return;

    const auto r = getLocalArea (blister->getParentComponent(), blister->getBounds()).toFloat();
    const float bottom = r.getY() + r.getHeight() - 1.0f;
    const float width = (float) getWidth();

    juce::Path line;
    // A tab flush with the left edge, or pushed past it, gets no vertical side: the line starts at
    // the tab's bottom, so the first segment of addRampedEdge has no length.
    if (! leadingRamp && r.getX() <= 0.0f)
    {
        line.startNewSubPath (r.getX(), bottom);
    }
    else
    {
        line.startNewSubPath (std::min (r.getX(), 0.0f), stripHeight);
        if (r.getX() > 0.0f)
            line.lineTo (r.getX(), stripHeight);
    }
    addRampedEdge (line, r.getX(), r.getWidth(), stripHeight, bottom, leadingRamp);
    line.lineTo (width, stripHeight);

    g.setColour (theme.hairline);
    g.strokePath (line, juce::PathStrokeType (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
}

void ChromeUnderline::componentMovedOrResized (juce::Component&, bool, bool)
{
    // The line's shape depends on the blister's bounds, which can change while this component's
    // own bounds stay the same.
    repaint();
}

void ChromeUnderline::componentBeingDeleted (juce::Component& component)
{
    if (&component == blister)
        blister = nullptr;
}

//==============================================================================
ProductHeader::ProductHeader (const ChromeTheme& theme_,
                              const ProductIdentity& identity,
                              BrandMark::IconPainter iconPainter,
                              int registerCount)
    : theme (resolveTheme (theme_)),
      brandMark (identity, std::move (iconPainter)),
      blister (stripHeight, blisterHeight, leadingRamp, theme),
      compareCell (registerCount, theme),
      presetCell (theme),
      underline (blister, stripHeight, blisterHeight, leadingRamp, theme),
      menuLook (theme)
{
    // The initialisers above rely on the order of the members: theme and the heights come before
    // the parts built from them, and the mark before the blister, which is destroyed first and
    // detaches its listener while the mark still exists.
    blister.setMark (&brandMark);
    // The inset is 5 px, plus the 42 px a leading ramp takes up.
    brandMark.setContentInset (leadingRamp ? 47.0f : 5.0f);
    brandMark.setColours (juce::Colour (0xffac93ff), juce::Colours::white);
    brandMark.setLogoColour (juce::Colours::white);
    brandMark.setHoverColours (juce::Colour (0xffac93ff), juce::Colour (0xffff8a3d));
    brandMark.setLayoutStyle (BrandMark::compact);

    presetCell.preferredWidthChanged = [this] { resized(); };

    addAndMakeVisible (blister);
    addAndMakeVisible (compareCell);
    addAndMakeVisible (presetCell);
    addAndMakeVisible (underline);
}

ProductHeader::~ProductHeader()
{
    // Docked components are not owned and may outlive the header.
    for (auto* slot : { &leftSlot, &rightSlots[0], &rightSlots[1], &rightSlots[2], &rightSlots[3] })
        if (slot->component != nullptr)
            slot->component->removeComponentListener (this);
}

void ProductHeader::setLeftItem (juce::Component* component, int width)
{
    dock (leftSlot, component, width);
}

void ProductHeader::setRightItem (int slot, juce::Component* component, int width)
{
    if (slot >= 0 && slot < (int) rightSlots.size())
        dock (rightSlots[(size_t) slot], component, width);
}

void ProductHeader::dock (DockSlot& slot, juce::Component* component, int width)
{
    if (slot.component != component)
    {
        if (slot.component != nullptr)
        {
            slot.component->removeComponentListener (this);
            removeChildComponent (slot.component);
        }

        slot.component = component;

        if (component != nullptr)
        {
            // Shown before listening starts, so that this change of visibility does not run
            // resized while the slot still has its old width.
            addAndMakeVisible (component);
            component->addComponentListener (this);
        }
        // A new child lands on top of the others and would cover the hairline.
        underline.toFront (false);
    }

    slot.width = width;
    resized();
}

void ProductHeader::paint (juce::Graphics& g)
{
    g.setColour (theme.background);
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, (float) getWidth(), stripHeight));
}

void ProductHeader::resized()
{
    const int registerCount = compareCell.getRegisterCount();
    const int registersWidth = 26 * registerCount;

    float blisterWidth = leadingRamp ? 84.0f : 42.0f;
    // 42 px for the way back up and 5 px on each side of the mark: a mark 100 px wide gives 152.
    if (auto* mark = blister.getMark())
        blisterWidth += 5.0f + 5.0f + (float) mark->widthForHeight ((int) blisterHeight);
    const int t = (int) std::ceil (blisterWidth);

    int e = getWidth() - 8;
    int g = e;
    for (auto& slot : rightSlots)
        if (slot.component != nullptr && slot.component->isVisible())
            g -= slot.width + 6;

    const bool leftShown = leftSlot.component != nullptr && leftSlot.component->isVisible();
    const int leftShare = leftShown ? leftSlot.width + 2 : 0;
    const int h = leftShown ? 14 : 0;
    g = g - leftShare - h - t;

    int m = std::min (presetCell.getPreferredNameWidth(), g - registersWidth - 126);
    if (m < 49)
        m = 48;

    std::vector<LayoutItem> items;
    items.push_back ({ &blister, LayoutItem::left, t, 0, false, (int) blisterHeight });
    items.push_back ({ leftSlot.component, LayoutItem::left, leftSlot.width, 2, true });
    items.push_back ({ &compareCell, LayoutItem::centre, compareCell.preferredWidth() });
    items.push_back ({ &presetCell, LayoutItem::centre, m + 48 });
    for (auto& slot : rightSlots)
        if (slot.component != nullptr)
            items.push_back ({ slot.component, LayoutItem::right, slot.width, 6, true, 0, 2, 4 });

    // setNameRoom lays out the cell but does not report back, so this cannot start another
    // resized.
    if (m != presetCell.getNameRoom())
        presetCell.setNameRoom (m);

    // Negative once the name is at its 48 px minimum and things still do not fit. With g 200 and
    // two registers, 200 - 52 - 126 is 22, so m becomes 48 and the deficit is -26; the left items
    // then start 26 px outside the header's left edge.
    const int deficit = std::min (0, g - registersWidth - m - 126);

    auto counts = [] (const LayoutItem& item)
    {
        return item.component != nullptr && (item.component->isVisible() || ! item.onlyIfVisible);
    };
    auto place = [this] (const LayoutItem& item, int x)
    {
        const int height = item.height > 0 ? item.height : (int) stripHeight;
        item.component->setBounds (x + item.insetX, item.insetY,
                                   std::max (0, item.width - 2 * item.insetX),
                                   std::max (0, height - 2 * item.insetY));
    };

    bool anyRightPlaced = false;
    // Backwards, because slot 3 belongs at the right edge and e moves inward.
    for (auto it = items.rbegin(); it != items.rend(); ++it)
    {
        if (it->alignment != LayoutItem::right || ! counts (*it))
            continue;
        place (*it, e - it->width);
        e -= it->width + it->gap;
        anyRightPlaced = true;
    }

    int cursor = deficit;
    for (auto& item : items)
    {
        if (item.alignment != LayoutItem::left || ! counts (item))
            continue;
        cursor += item.gap;
        place (item, cursor);
        cursor += item.width;
    }

    int n = 0, sum = 0;
    for (auto& item : items)
        if (item.alignment == LayoutItem::centre && counts (item))
        {
            ++n;
            sum += item.width;
        }

    const int space = e - cursor;
    int gap = 0;
    if (n >= 2)
    {
        const int lo = 14 * (n - 1) + sum;
        const int hi = 40 * (n - 1) + sum;
        // The gap aims for 14 to 40 px, but the cap below can take it lower, down to 0. With sum
        // 300, two cells, h 0 and a space of 330, span goes from 330 to 322 and the gap is 22.
        int span = std::min (hi, space);
        if (space < lo)
            span = lo;
        span = std::min (span, space - h - 8);
        gap = std::max (0, (span - sum) / (n - 1));
    }

    const int total = (n > 1 ? (n - 1) * gap : 0) + sum;
    int x = std::max (cursor + h, cursor + (space - total) / 2);
    // Comes after the left limit, so when both cannot hold, the 8 px before the right items win.
    if (anyRightPlaced)
        x = std::min (x, e - total - 8);

    for (auto& item : items)
    {
        if (item.alignment != LayoutItem::centre || ! counts (item))
            continue;
        item.component->setBounds (x, 0, item.width, (int) stripHeight);
        x += item.width + gap;
    }

    // The underline spans the whole header because the hairline leaves the strip to go round the
    // tab.
    underline.setBounds (getLocalBounds());
}

bool ProductHeader::hitTest (int x, int y)
{
    return (float) y < stripHeight || blister.getBounds().contains (x, y);
}

void ProductHeader::componentVisibilityChanged (juce::Component&)
{
    resized();
}

void ProductHeader::componentBeingDeleted (juce::Component& component)
{
    for (auto* slot : { &leftSlot, &rightSlots[0], &rightSlots[1], &rightSlots[2], &rightSlots[3] })
        if (slot->component == &component)
            slot->component = nullptr;
    resized();
}

} // namespace quillstrand::appkit::chrome
