#pragma once

#include "appkit/BrandMark.h"
#include "appkit/CompareCell.h"
#include "appkit/MenuLook.h"
#include "appkit/PresetSlotCell.h"

#include <array>

namespace quillstrand::appkit::chrome
{

// Appends the lower outline of the header's tab to a path: down (eased when
// rampIn) to yBottom, along, and back up a 30 px eased slope ending at x + width.
void addRampedEdge (juce::Path& path, float x, float width, float yTop, float yBottom, bool rampIn);

// The tab that hangs below the strip's left end and holds the brand mark.
class BrandBlister : public juce::Component,
                     private juce::ComponentListener
{
public:
    BrandBlister (float stripHeight, float blisterHeight, bool leadingRamp, const ChromeTheme& theme);
    ~BrandBlister() override;

    void setMark (BlisterMark* newMark);
    BlisterMark* getMark() const noexcept { return mark; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void componentBeingDeleted (juce::Component& component) override;

    float stripHeight, blisterHeight;
    bool leadingRamp;
    ChromeTheme theme;
    BlisterMark* mark = nullptr;
};

// The hairline along the strip's lower edge that dips around the tab.
class ChromeUnderline : public juce::Component,
                        private juce::ComponentListener
{
public:
    ChromeUnderline (juce::Component& blisterToFollow, float stripHeight, float blisterHeight, bool leadingRamp, const ChromeTheme& theme);
    ~ChromeUnderline() override;

    void paint (juce::Graphics& g) override;

private:
    void componentMovedOrResized (juce::Component&, bool, bool) override;
    void componentBeingDeleted (juce::Component& component) override;

    juce::Component* blister;
    float stripHeight, blisterHeight;
    bool leadingRamp;
    ChromeTheme theme;
};

// The strip across the top of the window: brand tab on the left, register and
// preset cells centred, and up to five components the product docks in (one
// left, four right). Clicks below the strip fall through, except on the tab.
class ProductHeader : public juce::Component,
                      private juce::ComponentListener
{
public:
    ProductHeader (const ChromeTheme& theme,
                   const ProductIdentity& identity,
                   BrandMark::IconPainter iconPainter,
                   int registerCount);
    ~ProductHeader() override;

    // Docks a component (not owned; nullptr empties the slot). Right slot 0 is
    // innermost, 3 at the right edge.
    void setLeftItem (juce::Component* component, int width);
    void setRightItem (int slot, juce::Component* component, int width);

    MenuLook& getMenuLook() noexcept { return menuLook; }
    CompareCell& getCompareCell() noexcept { return compareCell; }
    PresetSlotCell& getPresetCell() noexcept { return presetCell; }
    BrandMark& getBrandMark() noexcept { return brandMark; }
    BrandBlister& getBlister() noexcept { return blister; }
    const ChromeTheme& getTheme() const noexcept { return theme; } // resolved
    float getStripHeight() const noexcept { return stripHeight; }

    struct LayoutItem
    {
        enum Alignment { centre = 0, right = 1, left = 2 };

        juce::Component* component = nullptr;
        int alignment = centre;
        int width = 0;
        int gap = 0;
        bool onlyIfVisible = false;
        int height = 0; // 0: the strip height
        int insetX = 0;
        int insetY = 0;
    };

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool hitTest (int x, int y) override;

private:
    struct DockSlot
    {
        juce::Component* component = nullptr;
        int width = 0;
    };

    void dock (DockSlot& slot, juce::Component* component, int width);
    void componentVisibilityChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component& component) override;

    ChromeTheme theme;
    float stripHeight = 34.0f;
    float blisterHeight = 50.0f;
    bool leadingRamp = false;
    BrandMark brandMark;
    BrandBlister blister;
    CompareCell compareCell;
    PresetSlotCell presetCell;
    ChromeUnderline underline;
    MenuLook menuLook;
    DockSlot leftSlot;
    std::array<DockSlot, 4> rightSlots;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProductHeader)
};

} // namespace quillstrand::appkit::chrome
