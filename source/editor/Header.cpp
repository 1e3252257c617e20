/*
 * Builds the editor's top strip around the kit's product header and lays out the toolbar items
 * beside each other. Gestures in the header's cells pass through small lambdas to the callbacks
 * the editor sets. The toolbar run works out its item widths once in setItems, and its layout then
 * reads them on every resize.
 */
#include "editor/Header.h"

#include "appkit/ProductUpdateChecker.h"
#include "editor/HeaderToggles.h"
#include "editor/ProductIcon.h"

#include <algorithm>
#include <cmath>

namespace tarnwell::ui
{
// The values are matched by position, so their order must follow the kit's type. The last is an
// opaque colour equal to kViolet in EditorShared.h, but nothing links the two.
quillstrand::appkit::ProductIdentity productIdentity()
{
    return { "Morrowgate", "Halvorne", "halvorne", tarnwell::kDownloadPage, "morrowgate-halvorne", "halvorne", "",
             0xff7c4dff };
}

//==============================================================================
void ToolbarRun::setItems (std::array<juce::Component*, 5> newItems, int badgeWidth)
{
    items = newItems;

    // The common width starts at 26 and grows to the widest toggle's face, rounded up, plus 4. A
    // widest face of 30.3 gives 31 + 4 = 35.
    int common = 26;
    for (auto* item : items)
        if (auto* toggle = dynamic_cast<TextToggle*> (item))
            common = std::max (common, (int) std::ceil (toggle->faceWidth (20.0f)) + 4);

    // The first place takes the badge width whatever item stands there; the loop below starts at 1
    // for that reason.
    widths[0] = badgeWidth;
    for (size_t i = 1; i < items.size(); ++i)
        widths[i] = dynamic_cast<TextToggle*> (items[i]) != nullptr ? common : 26;

    for (auto* item : items)
    {
        if (auto* toggle = dynamic_cast<TextToggle*> (item))
        {
            // The 4 pixels added above come off again, so all toggles draw faces of one width, 31
            // in a common width of 35.
            toggle->minFaceWidth = (float) (common - 4);
            toggle->repaint();
        }
        if (item != nullptr)
            addAndMakeVisible (item);
    }
    // Changing the items does not change this component's bounds, so the layout has to be run by
    // hand.
    resized();
}

// Someone reserving room for the whole row must add the four gaps, 40 pixels, to this sum.
int ToolbarRun::totalItemWidth() const noexcept
{
    int total = 0;
    for (const int w : widths)
        total += w;
    return total;
}

void ToolbarRun::resized()
{
    // Widths of 40, 35, 35, 35 and 26 put the items at 0, 50, 95, 140 and 185, and the row ends at
    // 211.
    int x = 0;
    for (size_t i = 0; i < items.size(); ++i)
    {
        if (items[i] != nullptr)
            items[i]->setBounds (x, 0, widths[i], getHeight());
        x += widths[i] + 10; // a missing item keeps its place
    }
}

//==============================================================================
quillstrand::appkit::chrome::ChromeTheme Header::chromeTheme()
{
    // Two colours are see-through white: the hairline at about 10 % and the dim text at about 55
    // %.
    quillstrand::appkit::chrome::ChromeTheme theme;
    theme.background = juce::Colour (0xff1d1d23);
    theme.hairline = juce::Colour (0x1affffff);
    theme.accent = juce::Colour (0xff9778ff);
    theme.attention = juce::Colour (0xffff8822);
    theme.text = juce::Colour (0xffd8d8d8);
    theme.textDim = juce::Colour (0x8cffffff);
    theme.typeface = nullptr; // the kit's brand typeface
    theme.tracking = 0.0f;
    return theme;
}

// The theme comes from a static function, so it can be used while the members are still being
// built. The icon is sized by the shorter side of its area, which keeps it inside an oblong one.
Header::Header (int registerCount)
    : productHeader (chromeTheme(), productIdentity(),
                     [] (juce::Graphics& g, juce::Rectangle<float> area, bool hovered) {
                         tarnwell::about::drawProductIcon (g, hovered, area.getCentreX(), area.getCentreY(),
                                                           std::min (area.getWidth(), area.getHeight()));
                     },
                     registerCount)
{
    setInterceptsMouseClicks (true, true);
    productHeader.getBrandMark().setTitle ("Halvorne");
    addAndMakeVisible (productHeader);

    auto& cell = productHeader.getCompareCell();
    // Each lambda tests its callback when the gesture happens, not here, so the editor can set or
    // replace callbacks after construction.
    cell.select = [this] (int index) { if (onSelect) onSelect (index); };
    cell.copy = [this] (int from, int to) { if (onCopy) onCopy (from, to); };
    cell.undo = [this] { if (onUndo) onUndo(); };
    cell.redo = [this] { if (onRedo) onRedo(); };
    cell.menu = [this] (int index) { if (onRegisterMenu) onRegisterMenu (index); };

    const juce::String dot (juce::CharPointer_UTF8 ("\xc2\xb7"));
    // Letters and keys run together from the index: register 0 reads "Snapshot A" with key 1.
    for (int i = 0; i < cell.getRegisterCount(); ++i)
        cell.getRegister (i).setTooltip ("Snapshot " + juce::String::charToString ((juce::juce_wchar) ('A' + i))
                                         + "  (key " + juce::String (i + 1) + ")   " + dot
                                         + "  right-click: copy / paste   " + dot + "  drag onto another to copy");

    auto& presets = productHeader.getPresetCell();
    presets.menu = [this] (juce::Component& anchor) { if (onPresetMenu) onPresetMenu (anchor); };
    presets.step = [this] (const quillstrand::appkit::presetmenu::Step& step) { if (onStep) onStep (step); };
    presets.getNameItem().setTooltip ("The preset: click for Default, the factory's, yours, save, export and import");
    presets.getPreviousArrow().setTooltip ("The previous preset");
    presets.getNextArrow().setTooltip ("The next preset");
}

Header::~Header() = default;

// The product header covers the whole component, also below the strip, which is why hitTest has to
// narrow what takes clicks.
void Header::resized()
{
    productHeader.setBounds (getLocalBounds());
}

// Returning false lets the click go to whatever lies behind the header. The point is converted
// first because the product header tests in its own coordinates.
bool Header::hitTest (int x, int y)
{
    // The product header knows its strip and its tab.
    const auto p = productHeader.getLocalPoint (this, juce::Point<int> (x, y));
    return productHeader.hitTest (p.x, p.y);
}
} // namespace tarnwell::ui
