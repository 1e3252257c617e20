#pragma once

#include "appkit/ProductHeader.h"

#include <array>
#include <functional>

namespace tarnwell::ui
{
/** The product's identity as the kit's brand mark and about panel show it. */
quillstrand::appkit::ProductIdentity productIdentity();

/** The header's row of five items: the DSP-load badge, "POW", "FX", "2IR" and bypass,
    left to right with 10-pixel gaps. The items are not owned. */
class ToolbarRun : public juce::Component
{
public:
    /** Takes the items (any may be null) and sizes them: the badge gets badgeWidth, the
        text toggles one common width that fits the widest text, other items 26. */
    void setItems (std::array<juce::Component*, 5> newItems, int badgeWidth);

    /** The five items' widths added up (gaps not included). */
    int totalItemWidth() const noexcept;

    const std::array<juce::Component*, 5>& getItems() const noexcept { return items; }
    const std::array<int, 5>& getWidths() const noexcept { return widths; }

    void resized() override;

private:
    std::array<juce::Component*, 5> items {};
    std::array<int, 5> widths { 26, 26, 26, 26, 26 };
};

/** The strip at the top of the editor: the kit's product header in the product's
    colours, its cells' gestures turned into the seven callbacks below, and the
    toolbar run that the editor docks into it. Below the strip only the brand tab
    takes clicks; the rest reaches the editor. */
class Header : public juce::Component
{
public:
    explicit Header (int registerCount);
    ~Header() override;

    // Set by the editor; an empty one makes its gesture do nothing.
    std::function<void (int)> onSelect;
    std::function<void (int from, int to)> onCopy;
    std::function<void()> onUndo;
    std::function<void()> onRedo;
    std::function<void (int)> onRegisterMenu;
    std::function<void (juce::Component& anchor)> onPresetMenu;
    std::function<void (const quillstrand::appkit::presetmenu::Step&)> onStep;

    /** The colours and type the product gives the kit's chrome. */
    static quillstrand::appkit::chrome::ChromeTheme chromeTheme();

    ToolbarRun& getToolbarRun() noexcept { return toolbar; }
    quillstrand::appkit::chrome::ProductHeader& getProductHeader() noexcept { return productHeader; }

    void resized() override;
    bool hitTest (int x, int y) override;

private:
    ToolbarRun toolbar;
    quillstrand::appkit::chrome::ProductHeader productHeader;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Header)
};
} // namespace tarnwell::ui
